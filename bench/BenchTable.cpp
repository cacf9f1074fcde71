// Formatting of the benchmark report: a fixed-width table with the plain path's
// figures and the speed-up beside each fused one, the targets, and a JSON form.
#include "BenchTable.h"

#include <cstdio>
#include <string>

namespace lumivo::bench {
namespace {

constexpr double kJumpTargetMs = 5.0;
constexpr double kJumpTargetRatio = 10.0;
constexpr double kFarSeekTargetMs = 20.0;

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

std::string Ms(double ms) {
    return ms >= 100.0 ? Format("%.0f", ms) : ms >= 10.0 ? Format("%.1f", ms) : Format("%.2f", ms);
}

std::string Ratio(double plain, double fused) { return fused > 0.0 ? Format("%.1fx", plain / fused) : "-"; }

std::string NsPerPixel(const Row& row) {
    return row.CoveredPixels > 0 ? Format("%.1f", row.RenderMs * 1e6 / static_cast<double>(row.CoveredPixels)) : "-";
}

std::string Estimated(bool estimated, std::string figure) { return estimated ? figure.insert(0, 1, '~') : figure; }

std::string Pad(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ').append(s);
}

std::string Verdict(bool met) { return met ? "met" : "NOT met"; }

} // namespace

void PrintReport(const Report& report, std::ostream& out) {
    out << "lumivo-bench: " << report.Cores << " cores, update lanes: " << report.Isa << "\n";
    if (!report.Notes.empty()) out << report.Notes << "\n";
    out << "Times in ms. 'plain' steps tick by tick (one pass over the array per tick); x = plain / fused.\n\n";
    const char* header[] = {"preset", "size",  "wk",    "particles", "play",   "plain", "x",       "seek", "plain",
                            "x",      "3600s", "plain", "x",         "render", "ns/px", "covered", "MB"};
    const size_t widths[] = {9, 9, 3, 9, 7, 7, 6, 7, 8, 7, 7, 9, 7, 7, 6, 9, 6};
    std::string line;
    for (size_t i = 0; i < std::size(header); ++i)
        line.append(Pad(header[i], widths[i])).append(" ");
    out << line << "\n" << std::string(line.size(), '-') << "\n";
    for (const Row& r : report.Rows) {
        const std::string cells[] = {r.Preset,
                                     std::to_string(r.Width) + "x" + std::to_string(r.Height),
                                     std::to_string(r.Workers),
                                     std::to_string(r.Particles),
                                     Ms(r.PlaybackMs),
                                     Ms(r.PlaybackPlainMs),
                                     Ratio(r.PlaybackPlainMs, r.PlaybackMs),
                                     Ms(r.SeekMs),
                                     Ms(r.SeekPlainMs),
                                     Ratio(r.SeekPlainMs, r.SeekMs),
                                     Ms(r.FarSeekMs),
                                     Estimated(r.FarSeekPlainEstimated, Ms(r.FarSeekPlainMs)),
                                     Ratio(r.FarSeekPlainMs, r.FarSeekMs),
                                     Ms(r.RenderMs),
                                     NsPerPixel(r),
                                     std::to_string(r.CoveredPixels),
                                     Format("%.1f", r.PeakMegabytes)};
        line.clear();
        for (size_t i = 0; i < std::size(cells); ++i)
            line.append(Pad(cells[i], widths[i])).append(" ");
        out << line << "\n";
    }
    out << "\nplay: SeekTo + Render per frame, 30 fps over 20 s; seek: random seeks over 0..60 s; 3600s: one seek\n"
           "from a new engine (~: plain figure scaled from a shorter plain seek); render: Render alone;\n"
           "ns/px: render time per covered pixel; MB: peak resident memory the engine added.\n\n";

    out << "Targets\n";
    const JumpFigures& j = report.Jump;
    if (j.Measured) {
        const double ratio = j.FusedMs > 0 ? j.PlainMs / j.FusedMs : 0;
        const double nsPerRecordTick = j.FusedMs * 1e6 / (static_cast<double>(j.Particles) * j.Ticks);
        out << "  " << j.Ticks << "-tick forward jump of " << j.Particles << " particles, 1 worker: " << Ms(j.FusedMs)
            << " ms (" << Format("%.2f", nsPerRecordTick) << " ns per record-tick), plain " << Ms(j.PlainMs) << " ms, "
            << Format("%.1f", ratio) << "x; target under " << Ms(kJumpTargetMs) << " ms and at least "
            << Format("%.0f", kJumpTargetRatio)
            << "x: " << Verdict(j.FusedMs < kJumpTargetMs && ratio >= kJumpTargetRatio) << "\n";
    } else {
        out << "  forward jump: not measured (needs Fountain)\n";
    }
    if (report.FountainFarSeekOneWorkerMs >= 0) {
        out << "  seek to 3600 s of Fountain, 1 worker: " << Ms(report.FountainFarSeekOneWorkerMs)
            << " ms; target under " << Ms(kFarSeekTargetMs)
            << " ms: " << Verdict(report.FountainFarSeekOneWorkerMs < kFarSeekTargetMs) << "\n";
    } else {
        out << "  seek to 3600 s of Fountain: not measured (needs Fountain on 1 worker)\n";
    }
}

void WriteJson(const Report& report, std::ostream& out) {
    auto number = [](double v) { return Format("%.4f", v); };
    out << "{\n  \"cores\": " << report.Cores << ",\n  \"update_lanes\": \"" << report.Isa << "\",\n  \"rows\": [\n";
    for (size_t i = 0; i < report.Rows.size(); ++i) {
        const Row& r = report.Rows[i];
        out << "    {\"preset\": \"" << r.Preset << "\", \"width\": " << r.Width << ", \"height\": " << r.Height
            << ", \"workers\": " << r.Workers << ", \"particles\": " << r.Particles
            << ", \"playback_ms\": " << number(r.PlaybackMs) << ", \"playback_plain_ms\": " << number(r.PlaybackPlainMs)
            << ", \"seek_ms\": " << number(r.SeekMs) << ", \"seek_plain_ms\": " << number(r.SeekPlainMs)
            << ", \"seek_3600_ms\": " << number(r.FarSeekMs) << ", \"seek_3600_plain_ms\": " << number(r.FarSeekPlainMs)
            << ", \"seek_3600_plain_estimated\": " << (r.FarSeekPlainEstimated ? "true" : "false")
            << ", \"render_ms\": " << number(r.RenderMs) << ", \"covered_pixels\": " << r.CoveredPixels
            << ", \"peak_mb\": " << number(r.PeakMegabytes) << "}" << (i + 1 < report.Rows.size() ? "," : "") << "\n";
    }
    out << "  ],\n";
    const JumpFigures& j = report.Jump;
    out << "  \"jump\": {\"measured\": " << (j.Measured ? "true" : "false") << ", \"particles\": " << j.Particles
        << ", \"ticks\": " << j.Ticks << ", \"fused_ms\": " << number(j.FusedMs)
        << ", \"plain_ms\": " << number(j.PlainMs) << ", \"target_ms\": " << number(kJumpTargetMs)
        << ", \"target_ratio\": " << number(kJumpTargetRatio) << "},\n";
    out << "  \"fountain_seek_3600_one_worker_ms\": " << number(report.FountainFarSeekOneWorkerMs)
        << ",\n  \"fountain_seek_3600_target_ms\": " << number(kFarSeekTargetMs) << "\n}\n";
}

} // namespace lumivo::bench
