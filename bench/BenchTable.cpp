// Formatting of the benchmark report: a fixed-width table with the plain path's
// figures and the speed-up beside each fused one, the targets with their verdicts,
// and a JSON form of the same.
#include "BenchTable.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace lumivo::bench {
namespace {

// A forward jump has to pass both limits: under this many milliseconds and at least
// kJumpTargetRatio times as fast as the plain path.
constexpr double kJumpTargetMs = 5.0;
constexpr double kJumpTargetRatio = 10.0;
constexpr double kFarSeekTargetMs = 20.0;
constexpr double kDrawTargetNs = 8.0;       // per covered pixel and worker
constexpr double kScalingTargetShare = 0.6; // of the worker count, as render speed-up
// Playback targets apply only to rows measured with exactly this worker count and the size below.
constexpr int32_t kPlaybackWorkers = 2;
constexpr int32_t kPlaybackWidth = 1920, kPlaybackHeight = 1080;
// Factor over the pure drawing time that a playback frame may take in the per-pixel form of the
// target.
constexpr double kPerPixelAllowance = 1.5;
constexpr int32_t kLargeWidth = 3840, kLargeHeight = 2160;
constexpr double kCopyAllowance = 1.2;      // Plain's render against a plain copy of the frame in and out
constexpr double kLargeSizeAllowance = 1.1; // render time per frame pixel, against kPlaybackWidth x kPlaybackHeight

// Playback target of a preset at 1920x1080 on two workers: a frame rate, or for the
// presets whose squares fill the frame many times over, a multiple of what drawing
// their covered pixels at the drawing target takes.
struct PlaybackTarget {
    double Fps = 0; // 0: the per-pixel form
};
// Chooses the target by the preset's name. A rate of 0 selects the per-pixel form, and any name
// not listed here is held to 60 fps.
PlaybackTarget PlaybackTargetOf(const std::string& preset) {
    if (preset == "Fountain") return {30.0};
    if (preset == "Bubbles" || preset == "Burst") return {0.0};
    return {60.0};
}

// Longest time a playback frame may take, in milliseconds. At 30 fps that is 33.3 ms. In the
// per-pixel form, 10 million covered pixels on 2 workers allow 1.5 * 10,000,000 * 8 ns = 120 ms of
// work, shared by two: 60 ms. The factor 1e-6 turns nanoseconds into milliseconds.
double PlaybackTargetMs(const Row& r) {
    const PlaybackTarget t = PlaybackTargetOf(r.Preset);
    if (t.Fps > 0) return 1000.0 / t.Fps;
    return kPerPixelAllowance * r.PlaybackCovered * kDrawTargetNs * 1e-6 / r.Workers;
}

// All three must match exactly; PrintTargets and WriteJson both use this to decide which rows get
// a playback verdict.
bool IsPlaybackRow(const Row& r) {
    return r.Workers == kPlaybackWorkers && r.Width == kPlaybackWidth && r.Height == kPlaybackHeight;
}

// A fused time of 0 gives the ratio 0 instead of a division by zero, and JumpMet then fails.
double JumpRatio(const JumpFigures& j) { return j.FusedMs > 0 ? j.PlainMs / j.FusedMs : 0; }
// Both conditions count: 4 ms against 36 ms plain is fast enough but only 9x, so it is not met.
bool JumpMet(const JumpFigures& j) { return j.FusedMs < kJumpTargetMs && JumpRatio(j) >= kJumpTargetRatio; }

// Drawing is judged on the draw's own time: the render around it adds copies of the
// frame and the depth clear, which cost the same whatever the particles.
// Draw time per covered pixel (wall clock), and the same times the workers.
double NsPerPixel(double ms, int64_t covered) { return covered > 0 ? ms * 1e6 / static_cast<double>(covered) : 0; }
// Wall-clock time times workers approximates the work spent per pixel: 3 ns per pixel on 2 workers
// counts as 6 ns, which is under the target of 8.
double NsPerPixelPerWorker(const ScalingPoint& p) { return NsPerPixel(p.DrawMs, p.CoveredPixels) * p.Workers; }
// Without the test for covered pixels a draw that shaded nothing would pass, because NsPerPixel
// returns 0 for it.
bool PixelMet(const ScalingPoint& p) { return p.CoveredPixels > 0 && NsPerPixelPerWorker(p) < kDrawTargetNs; }
// Measures against the first point of the series, whatever its worker count, so the series should
// begin with the slowest, smallest count. The point must come from s, which also means s.Points is
// not empty.
double SpeedUp(const DrawScaling& s, const ScalingPoint& p) {
    return p.DrawMs > 0 ? s.Points.front().DrawMs / p.DrawMs : 0;
}
// The demand grows with the workers: 4 workers must draw at least 0.6 * 4 = 2.4 times as fast as
// the first point. A first point with one worker passes, as its speed-up is 1 against 0.6.
bool SpeedUpMet(const DrawScaling& s, const ScalingPoint& p) {
    return SpeedUp(s, p) >= kScalingTargetShare * p.Workers;
}
// Every point has to meet both the per-pixel and the speed-up target. A series without points
// counts as not met rather than met by default.
bool ScalingMet(const DrawScaling& s) {
    for (const ScalingPoint& p : s.Points)
        if (!PixelMet(p) || !SpeedUpMet(s, p)) return false;
    return !s.Points.empty();
}

// The format must hold exactly one floating-point conversion, since a double is all that is
// passed. Results are cut off at 63 characters.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

std::string Ms(double ms) {
    return ms >= 100.0 ? Format("%.0f", ms) : ms >= 10.0 ? Format("%.1f", ms) : Format("%.2f", ms);
}

// A dash stands for a ratio that cannot be formed because the fused time is zero.
std::string Ratio(double plain, double fused) { return fused > 0.0 ? Format("%.1fx", plain / fused) : "-"; }

// Puts "~" before a figure that was scaled or is less exact than the others. It goes on before
// Pad, so the mark counts towards the column's width.
std::string Estimated(bool estimated, std::string figure) { return estimated ? figure.insert(0, 1, '~') : figure; }

// Aligns to the right. Text already as wide as the column is kept whole, so it shifts the rest of
// the line instead of losing digits.
std::string Pad(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ').append(s);
}

std::string Verdict(bool met) { return met ? "met" : "NOT met"; }
std::string JsonBool(bool b) { return b ? "true" : "false"; }

// Taking both arrays by reference with the same N makes the compiler refuse a row whose number of
// cells differs from the number of widths. Each cell is followed by one space, the last one
// included.
template <size_t N> std::string Line(const std::string (&cells)[N], const size_t (&widths)[N]) {
    std::string line;
    for (size_t i = 0; i < N; ++i)
        line.append(Pad(cells[i], widths[i])).append(" ");
    return line;
}

// Prints one line per measured row, followed by the legend. The header, the widths and the cells
// below are three parallel lists: the compiler checks that their lengths agree, but not their
// order, so a new column has to go to the same place in all three.
void PrintTable(const Report& report, std::ostream& out) {
    const std::string header[] = {"preset", "size", "wk",    "particles", "play",    "plain", "x",
                                  "fps",    "seek", "plain", "x",         "3600s",   "plain", "x",
                                  "render", "draw", "ns/px", "ns/px*wk",  "covered", "MB"};
    const size_t widths[] = {9, 9, 3, 9, 7, 7, 6, 6, 7, 8, 7, 7, 9, 8, 7, 7, 6, 8, 9, 6};
    const std::string top = Line(header, widths);
    // The rule is as long as the header line, so it follows changes to the widths.
    out << top << "\n" << std::string(top.size(), '-') << "\n";
    for (const Row& r : report.Rows) {
        const std::string cells[] = {r.Preset,
                                     std::to_string(r.Width) + "x" + std::to_string(r.Height),
                                     std::to_string(r.Workers),
                                     std::to_string(r.Particles),
                                     Ms(r.PlaybackMs),
                                     Ms(r.PlaybackPlainMs),
                                     Ratio(r.PlaybackPlainMs, r.PlaybackMs),
                                     r.PlaybackMs > 0 ? Format("%.0f", 1000.0 / r.PlaybackMs) : "-",
                                     Ms(r.SeekMs),
                                     Ms(r.SeekPlainMs),
                                     Ratio(r.SeekPlainMs, r.SeekMs),
                                     Ms(r.FarSeekMs),
                                     Estimated(r.FarSeekPlainEstimated, Ms(r.FarSeekPlainMs)),
                                     Ratio(r.FarSeekPlainMs, r.FarSeekMs),
                                     Ms(r.RenderMs),
                                     Ms(r.DrawMs),
                                     Format("%.2f", NsPerPixel(r.DrawMs, r.CoveredPixels)),
                                     Format("%.1f", NsPerPixel(r.DrawMs, r.CoveredPixels) * r.Workers),
                                     std::to_string(r.CoveredPixels),
                                     Estimated(!r.PeakExact, Format("%.1f", r.PeakMegabytes))};
        out << Line(cells, widths) << "\n";
    }
    out << "\nplay: SeekTo + Render per frame, 30 fps over 20 s, and the frame rate that gives; seek: random seeks\n"
           "over 0..60 s; 3600s: one seek from a new engine (~: plain figure scaled from a shorter plain seek);\n"
           "render: Render alone of the frame at 10 s, fastest repetition; draw: the draw within it (the rest\n"
           "copies the host's frame in and out and clears depth); covered: the draw's pixels, counted once per\n"
           "square covering them; ns/px: draw time per covered pixel, ns/px*wk: the same times the workers;\n"
           "MB: peak resident memory the engine added (~: the process's peak above the start, where the\n"
           "kernel could not reset its high-water mark). The plain path differs in its stepping only:\n"
           "both paths draw with the one draw path the engine has, so 'plain' play adds the same render time.\n";
}

// Prints each target with its figures and verdict. The jump, the far seek, the drawing and the
// playback say so when they were not measured; the other sections are simply left out when they
// have no data. The verdicts are text only, and nothing is returned to the caller.
void PrintTargets(const Report& report, std::ostream& out) {
    out << "\nTargets\n";
    const JumpFigures& j = report.Jump;
    if (j.Measured) {
        // Time per particle and tick. The cast comes before the multiplication, so the product is
        // formed in double and cannot overflow an integer. For example, 4 ms for 100,000 particles
        // over 100 ticks is 4,000,000 ns / 10,000,000 = 0.4 ns.
        const double nsPerRecordTick = j.FusedMs * 1e6 / (static_cast<double>(j.Particles) * j.Ticks);
        out << "  " << j.Ticks << "-tick forward jump of " << j.Particles
            << " Fountain particles, 1 worker: " << Ms(j.FusedMs) << " ms (" << Format("%.2f", nsPerRecordTick)
            << " ns per record-tick), plain " << Ms(j.PlainMs) << " ms, " << Format("%.1f", JumpRatio(j))
            << "x; target under " << Ms(kJumpTargetMs) << " ms and at least " << Format("%.0f", kJumpTargetRatio)
            << "x: " << Verdict(JumpMet(j)) << "\n";
    } else {
        out << "  forward jump: not measured (needs Fountain)\n";
    }
    // A negative value marks a seek that was not measured.
    if (report.FountainFarSeekOneWorkerMs >= 0) {
        out << "  seek to 3600 s of Fountain, 1 worker: " << Ms(report.FountainFarSeekOneWorkerMs)
            << " ms; target under " << Ms(kFarSeekTargetMs)
            << " ms: " << Verdict(report.FountainFarSeekOneWorkerMs < kFarSeekTargetMs) << "\n";
    } else {
        out << "  seek to 3600 s of Fountain: not measured (needs Fountain on 1 worker)\n";
    }

    if (report.Scaling.empty()) {
        out << "  drawing: not measured\n";
    } else {
        // The heading names the size of the first entry alone; the JSON form gives each entry its
        // own size.
        const DrawScaling& first = report.Scaling.front();
        out << "  drawing, the frame at 10 s at " << first.Width << "x" << first.Height
            << " (render / draw ms, draw ns per covered pixel x workers, draw speed-up); target under "
            << Format("%.0f", kDrawTargetNs) << " ns per covered pixel per worker and a speed-up of at least "
            << Format("%.1f", kScalingTargetShare) << " x workers:\n";
        for (const DrawScaling& s : report.Scaling) {
            std::string line = "    " + Pad(s.Preset, 9) + ":";
            for (const ScalingPoint& p : s.Points) {
                line += " " + std::to_string(p.Workers) + " wk " + Ms(p.RenderMs) + " / " + Ms(p.DrawMs) + " ms " +
                        Format("%.1f", NsPerPixelPerWorker(p)) + " ns";
                // The point with one worker normally is the baseline, so its speed-up would say
                // nothing and is left out.
                if (p.Workers > 1) line += " " + Format("%.2fx", SpeedUp(s, p));
                line += ";";
            }
            out << line << " " << Verdict(ScalingMet(s)) << "\n";
        }
    }

    // The heading takes its key count from the first entry, which is why the list must not be
    // empty here.
    if (!report.PathSeeks.empty())
        out << "  seek to 3600 s with a " << report.PathSeeks.front().Keys
            << "-key emitter path / without (fastest of a few, in turns); target within "
            << Format("%.0f", kPathSeekTargetRatio) << "x:\n";
    for (const PathSeekFigures& p : report.PathSeeks) {
        // A ratio of 0 means there is no time without the path to compare with; the test for a
        // ratio above 0 keeps that from being reported as met.
        const double ratio = p.WithoutMs > 0 ? p.WithMs / p.WithoutMs : 0;
        out << "    " << Pad(p.Preset, 9) << ", " << p.Workers << " wk: " << Ms(p.WithMs) << " / " << Ms(p.WithoutMs)
            << " ms, " << Format("%.2fx", ratio) << ": " << Verdict(ratio > 0 && ratio <= kPathSeekTargetRatio) << "\n";
    }

    // Set by the first matching row, which also prints the heading. If it is still false after the
    // loop, the section reports that playback was not measured.
    bool any = false;
    for (const Row& r : report.Rows) {
        if (!IsPlaybackRow(r)) continue;
        if (!any)
            out << "  playback at " << kPlaybackWidth << "x" << kPlaybackHeight << " on " << kPlaybackWorkers
                << " workers:\n";
        any = true;
        const PlaybackTarget t = PlaybackTargetOf(r.Preset);
        // Always in milliseconds, even where the target is printed as a frame rate, so one
        // comparison below serves both forms.
        const double target = PlaybackTargetMs(r);
        out << "    " << Pad(r.Preset, 9) << ": " << Ms(r.PlaybackMs) << " ms per frame ("
            << Format("%.0f", r.PlaybackMs > 0 ? 1000.0 / r.PlaybackMs : 0) << " fps); target ";
        if (t.Fps > 0)
            out << Format("%.0f", t.Fps) << " fps";
        else
            out << "within " << Format("%.1f", kPerPixelAllowance) << "x of " << Format("%.0f", r.PlaybackCovered)
                << " covered pixels x " << Format("%.0f", kDrawTargetNs) << " ns / " << r.Workers << " workers ("
                << Ms(target) << " ms)";
        // A time of 0 would be under any target, so it is ruled out first.
        out << ": " << Verdict(r.PlaybackMs > 0 && r.PlaybackMs <= target) << "\n";
    }
    if (!any)
        out << "  playback: not measured (needs " << kPlaybackWidth << "x" << kPlaybackHeight << " on "
            << kPlaybackWorkers << " workers)\n";

    for (const Row& r : report.Rows) {
        // Only the preset named Plain is held against the bare copy. Skipping rows without a copy
        // time also protects the division below.
        if (r.Preset != "Plain" || !IsPlaybackRow(r) || r.CopyMs <= 0) continue;
        out << "  Plain's render at " << kPlaybackWidth << "x" << kPlaybackHeight << " on " << kPlaybackWorkers
            << " workers: " << Ms(r.RenderMs) << " ms, a plain copy of the frame in and out " << Ms(r.CopyMs) << " ms, "
            << Format("%.2fx", r.RenderMs / r.CopyMs) << "; target at most " << Format("%.1f", kCopyAllowance)
            << "x: " << Verdict(r.RenderMs <= kCopyAllowance * r.CopyMs) << "\n";
    }

    // Starts the heading flag afresh for the next section.
    any = false;
    for (const Row& large : report.Rows) {
        if (large.Width != kLargeWidth || large.Height != kLargeHeight) continue;
        // Looks for the row to compare with: same preset and same worker count, at the playback
        // size. A large row without such a partner is passed over, because the target is relative
        // and has no meaning alone.
        const auto hd = std::find_if(report.Rows.begin(), report.Rows.end(), [&](const Row& r) {
            return r.Preset == large.Preset && r.Workers == large.Workers && r.Width == kPlaybackWidth &&
                   r.Height == kPlaybackHeight;
        });
        if (hd == report.Rows.end()) continue;
        if (!any)
            out << "  cost per pixel at " << kLargeWidth << "x" << kLargeHeight << " against " << kPlaybackWidth << "x"
                << kPlaybackHeight << " (render ns per pixel of the frame, same workers); target within "
                << Format("%.1f", kLargeSizeAllowance) << "x:\n";
        any = true;
        // Here the divisor is the whole frame's pixel count, not the covered pixels. Width is
        // widened to 64 bits before the multiplication. A render of 4.15 ms at 1920x1080, which is
        // 2,073,600 pixels, costs about 2 ns per pixel, so at 3840x2160 up to 2.2 ns, or about
        // 18.2 ms, is within the target.
        const double small = NsPerPixel(hd->RenderMs, int64_t{hd->Width} * hd->Height);
        const double big = NsPerPixel(large.RenderMs, int64_t{large.Width} * large.Height);
        out << "    " << Pad(large.Preset, 9) << ": " << large.Workers << " wk " << Format("%.2f", small) << " / "
            << Format("%.2f", big) << " ns, " << (small > 0 ? Format("%.2fx", big / small) : std::string("-")) << ": "
            << Verdict(small > 0 && big <= kLargeSizeAllowance * small) << "\n";
    }
}

} // namespace

// Prints the machine's data and notes first, then the table, then the targets judged from the same
// report.
void PrintReport(const Report& report, std::ostream& out) {
    out << "lumivo-bench: " << report.Cores << " cores, kernels: " << report.Isa << "\n";
    if (!report.Notes.empty()) out << report.Notes << "\n";
    const ReferenceFigures& ref = report.Reference;
    // The same render timed before and after the run lets a reader see whether the machine changed
    // speed in between.
    if (ref.Measured)
        out << "Machine speed: the reference render (" << ref.What << ") took " << Ms(ref.StartMs)
            << " ms before the run and " << Ms(ref.EndMs) << " ms after it.\n";
    out << "Times in ms. 'plain' steps tick by tick (one pass over the array per tick); x = plain / fused.\n\n";
    PrintTable(report, out);
    PrintTargets(report, out);
}

// Writes the same report for programs. Derived figures and verdicts come from the same helpers as
// the printed targets wherever one exists, so a changed target constant affects both forms.
void WriteJson(const Report& report, std::ostream& out) {
    auto number = [](double v) { return Format("%.4f", v); };
    out << "{\n  \"cores\": " << report.Cores << ",\n  \"update_lanes\": \"" << report.Isa << "\",\n  \"notes\": \""
        << report.Notes << "\",\n";
    // The key is left out altogether when there was no reference render, so a reader must treat it
    // as optional.
    if (report.Reference.Measured)
        out << "  \"reference_render_ms\": {\"before\": " << number(report.Reference.StartMs)
            << ", \"after\": " << number(report.Reference.EndMs) << "},\n";
    out << "  \"rows\": [\n";
    for (size_t i = 0; i < report.Rows.size(); ++i) {
        const Row& r = report.Rows[i];
        out << "    {\"preset\": \"" << r.Preset << "\", \"width\": " << r.Width << ", \"height\": " << r.Height
            << ", \"workers\": " << r.Workers << ", \"particles\": " << r.Particles
            << ", \"playback_ms\": " << number(r.PlaybackMs) << ", \"playback_plain_ms\": " << number(r.PlaybackPlainMs)
            << ", \"playback_covered_pixels\": " << number(r.PlaybackCovered) << ", \"seek_ms\": " << number(r.SeekMs)
            << ", \"seek_plain_ms\": " << number(r.SeekPlainMs) << ", \"seek_3600_ms\": " << number(r.FarSeekMs)
            << ", \"seek_3600_plain_ms\": " << number(r.FarSeekPlainMs)
            << ", \"seek_3600_plain_estimated\": " << JsonBool(r.FarSeekPlainEstimated)
            << ", \"render_ms\": " << number(r.RenderMs) << ", \"draw_ms\": " << number(r.DrawMs)
            << ", \"copy_ms\": " << number(r.CopyMs) << ", \"covered_pixels\": " << r.CoveredPixels
            << ", \"draw_ns_per_covered_pixel\": " << number(NsPerPixel(r.DrawMs, r.CoveredPixels))
            << ", \"peak_mb\": " << number(r.PeakMegabytes) << ", \"peak_mb_exact\": " << JsonBool(r.PeakExact);
        // Only rows at the playback size and worker count carry these two keys; other rows have no
        // playback target.
        if (IsPlaybackRow(r))
            out << ", \"playback_target_ms\": " << number(PlaybackTargetMs(r))
                << ", \"playback_target_met\": " << JsonBool(r.PlaybackMs > 0 && r.PlaybackMs <= PlaybackTargetMs(r));
        // JSON allows no comma after the last element. Comparing i + 1 with the size avoids
        // subtracting from an unsigned size.
        out << "}" << (i + 1 < report.Rows.size() ? "," : "") << "\n";
    }
    out << "  ],\n  \"draw_scaling\": [\n";
    for (size_t i = 0; i < report.Scaling.size(); ++i) {
        const DrawScaling& s = report.Scaling[i];
        out << "    {\"preset\": \"" << s.Preset << "\", \"width\": " << s.Width << ", \"height\": " << s.Height
            << ", \"met\": " << JsonBool(ScalingMet(s)) << ", \"points\": [";
        for (size_t k = 0; k < s.Points.size(); ++k) {
            const ScalingPoint& p = s.Points[k];
            // The points share one line, so here the comma goes before every element but the
            // first.
            out << (k ? ", " : "") << "{\"workers\": " << p.Workers << ", \"render_ms\": " << number(p.RenderMs)
                << ", \"draw_ms\": " << number(p.DrawMs) << ", \"covered_pixels\": " << p.CoveredPixels
                << ", \"draw_ns_per_covered_pixel_per_worker\": " << number(NsPerPixelPerWorker(p))
                << ", \"draw_speed_up\": " << number(SpeedUp(s, p)) << "}";
        }
        out << "]}" << (i + 1 < report.Scaling.size() ? "," : "") << "\n";
    }
    out << "  ],\n  \"path_seeks_3600\": [\n";
    for (size_t i = 0; i < report.PathSeeks.size(); ++i) {
        const PathSeekFigures& p = report.PathSeeks[i];
        // The limit is multiplied out instead of dividing the two times, so a missing time without
        // the path causes no division by zero.
        out << "    {\"preset\": \"" << p.Preset << "\", \"workers\": " << p.Workers << ", \"keys\": " << p.Keys
            << ", \"with_path_ms\": " << number(p.WithMs) << ", \"without_path_ms\": " << number(p.WithoutMs)
            << ", \"met\": " << JsonBool(p.WithoutMs > 0 && p.WithMs <= kPathSeekTargetRatio * p.WithoutMs) << "}"
            << (i + 1 < report.PathSeeks.size() ? "," : "") << "\n";
    }
    out << "  ],\n";
    const JumpFigures& j = report.Jump;
    // This object is written even without a measurement; readers should look at "measured" before
    // using its figures. The verdict also requires it, so defaults are never reported as met.
    out << "  \"jump\": {\"measured\": " << JsonBool(j.Measured) << ", \"particles\": " << j.Particles
        << ", \"ticks\": " << j.Ticks << ", \"fused_ms\": " << number(j.FusedMs)
        << ", \"plain_ms\": " << number(j.PlainMs) << ", \"target_ms\": " << number(kJumpTargetMs)
        << ", \"target_ratio\": " << number(kJumpTargetRatio) << ", \"met\": " << JsonBool(j.Measured && JumpMet(j))
        << "},\n";
    // An unmeasured seek is written as its negative marker value, and the lower bound in the
    // verdict keeps that value from passing as a very fast seek.
    out << "  \"fountain_seek_3600_one_worker_ms\": " << number(report.FountainFarSeekOneWorkerMs)
        << ",\n  \"fountain_seek_3600_target_ms\": " << number(kFarSeekTargetMs) << ",\n  \"fountain_seek_3600_met\": "
        << JsonBool(report.FountainFarSeekOneWorkerMs >= 0 && report.FountainFarSeekOneWorkerMs < kFarSeekTargetMs)
        << "\n}\n";
}

} // namespace lumivo::bench
