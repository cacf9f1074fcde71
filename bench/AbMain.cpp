// lumivo-ab: two builds of liblumivo.so side by side in one process (say, main before
// and after a change). For every preset both render the same frames, alternately and
// in alternating order, so that the machine's drifting speed falls on both alike; it
// prints the speed-up per preset as the spread of per-frame ratios, and whether the two
// builds' frames are byte-identical.
//   lumivo-ab A.so B.so [--presets LIST] [--size WxH] [--workers N] [--at SECONDS]
//                       [--frames N] [--reps N]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "AbLibrary.h"
#include "BenchBackground.h"
#include "BenchClock.h"
#include "WorkerLimit.h"
#include "particles/Presets.h"

namespace lumivo::bench {
namespace {

// Spacing of the measured frames: consecutive frames lie 1/30 s apart.
constexpr double kFps = 30.0;

struct Options {
    std::string PathA, PathB;
    std::vector<int32_t> Presets;
    int32_t Width = 1920, Height = 1080;
    int32_t Workers = 2;
    double At = 10.0;    // the frames sit around this time, in seconds
    int32_t Frames = 15; // consecutive frames at 30 fps
    int32_t Reps = 3;    // interleaved renders per frame and build; the fastest counts
};

void Usage() {
    std::fprintf(stderr,
                 "usage: lumivo-ab A.so B.so [options]\n"
                 "  --presets LIST  preset names or indices, comma separated (default: all seven)\n"
                 "  --size WxH      frame size (default 1920x1080)\n"
                 "  --workers N     oneTBB workers (default 2)\n"
                 "  --at SECONDS    the frames sit around this time (default 10)\n"
                 "  --frames N      consecutive frames at 30 fps (default 15)\n"
                 "  --reps N        renders per frame and build, interleaved; the fastest counts (default 3)\n"
                 "Speed-up is A's time over B's: above 1, B is faster. Exit status 0 when every frame of B\n"
                 "is byte-identical to A's, 1 when some differ or a preset cannot be brought up, 2 on bad use.\n");
}

// Accepts a whole decimal number from 1 to limit and writes *out only on success. The end pointer
// rejects empty text and trailing characters such as "12x". A number too large for long comes back
// from strtol as LONG_MAX, which the limit then refuses.
bool ParseCount(const std::string& text, int32_t limit, int32_t* out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < 1 || value > limit) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Fills in the options over their defaults. Arguments that do not begin with "--" are collected as
// library paths and may stand anywhere among the options. On false, some fields may already have
// been changed, so the caller must not go on with *o.
bool Parse(int argc, char** argv, Options* o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
            continue;
        }
        // Each option takes a value, so one standing last on the command line is an error.
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (arg == "--presets") {
            std::stringstream list(value);
            // The names are kept in the order given, and one listed twice is measured twice. A
            // single unknown name refuses the whole command line.
            for (std::string name; std::getline(list, name, ',');) {
                const int32_t index = FindPreset(name);
                if (index < 0) return false;
                o->Presets.push_back(index);
            }
        } else if (arg == "--size") {
            char tail = 0;
            // The trailing %c catches leftovers: "1920x1080" converts two items and passes,
            // "1920x1080p" converts three and is refused. The upper bound of 16384 per side keeps
            // a frame of four bytes per pixel to at most 1 GiB.
            if (std::sscanf(value.c_str(), "%dx%d%c", &o->Width, &o->Height, &tail) != 2 || o->Width < 1 ||
                o->Height < 1 || o->Width > 16384 || o->Height > 16384)
                return false;
        } else if (arg == "--workers") {
            if (!ParseCount(value, 4096, &o->Workers)) return false;
        } else if (arg == "--at") {
            char* end = nullptr;
            o->At = std::strtod(value.c_str(), &end);
            // strtod also reads "inf" and "nan", which would make every frame time meaningless,
            // hence the isfinite test.
            if (end == value.c_str() || *end != '\0' || !std::isfinite(o->At) || o->At < 0) return false;
        } else if (arg == "--frames") {
            if (!ParseCount(value, 100000, &o->Frames)) return false;
        } else if (arg == "--reps") {
            if (!ParseCount(value, 1000, &o->Reps)) return false;
        } else {
            return false;
        }
    }
    // Exactly two paths are needed; the first is A, the baseline of the speed-up, and the second
    // is B.
    if (positional.size() != 2) return false;
    o->PathA = positional[0];
    o->PathB = positional[1];
    // An empty list stands for all presets, in index order.
    if (o->Presets.empty())
        for (int32_t p = 0; p < kPresetCount; ++p)
            o->Presets.push_back(p);
    return true;
}

// A private scratch directory for the copies of the libraries, removed at the end.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string. If it fails, m_Path stays empty, and Main takes that as the sign of failure.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumivo-ab-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_Path = pattern;
    }
    ~ScratchDirectory() {
        // The overload with an error code is used so that a failed removal cannot throw out of the
        // destructor.
        std::error_code ignored;
        if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ignored);
    }
    const std::filesystem::path& Path() const { return m_Path; }

  private:
    std::filesystem::path m_Path;
};

// One build's engine on one preset, rendering into its own copy of the host's frame.
class Side {
  public:
    // Brings one engine up completely, so that Ready() can be asked right after construction. Both
    // sides get the same calls in the same order, which leaves the library as the only difference
    // between them.
    Side(const AbLibrary& library, int32_t preset, const Options& o) : m_Library(library) {
        // Sized once, before the engine is given the pointer. The vector must not be resized
        // afterwards, as that could move the memory the engine draws into.
        m_Frame.resize(static_cast<size_t>(o.Width) * o.Height * 4);
        m_Engine = library.CreateEngine();
        // m_Result keeps its -1 here, and Ready() is false because there is no engine.
        if (!m_Engine) return;
        // Reduces the size to its smallest whole ratio: 1920x1080 has the divisor 120 and gives
        // 16:9.
        const int32_t divisor = std::gcd(o.Width, o.Height);
        m_Engine->SetEffectType(preset);
        m_Engine->SetAspectRatio(o.Width / divisor, o.Height / divisor);
        m_Engine->SetOutputFrame(m_Frame.data(), o.Width, o.Height, 0);
        m_Result = m_Engine->Initialize();
    }
    ~Side() {
        // The engine goes back to the library that made it, so the AbLibrary must outlive the
        // Side. This runs before the members are destroyed, so the frame buffer still exists while
        // the engine is released.
        if (m_Engine) m_Library.ReleaseEngine(m_Engine);
    }
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;

    bool Ready() const { return m_Engine && m_Result == 0; }
    int32_t Result() const { return m_Result; }
    // Needs an engine; Compare calls this and TimedRender only once both sides are Ready().
    void SeekTo(double seconds) { m_Engine->SeekTo(seconds); }
    // Milliseconds of one Render over a fresh copy of the host's picture.
    double TimedRender(const std::vector<uint8_t>& background) {
        // Restores the picture before the clock starts, so that no render draws over the result of
        // the last one and the copy is not counted. The background must be at least as large as
        // the frame.
        std::memcpy(m_Frame.data(), background.data(), m_Frame.size());
        const double start = NowMs();
        m_Engine->Render();
        return NowMs() - start;
    }
    const std::vector<uint8_t>& Frame() const { return m_Frame; }

  private:
    const AbLibrary& m_Library;
    ILumivoEngine* m_Engine = nullptr;
    int32_t m_Result = -1;
    std::vector<uint8_t> m_Frame;
};

// Summary of a set of samples: the two extremes, the quartiles and the median.
struct Spread {
    double Min = 0, Q1 = 0, Median = 0, Q3 = 0, Max = 0;
};

// Quartiles by linear interpolation between the sorted values.
Spread SpreadOf(std::vector<double> values) {
    // Takes its own copy of the values because it sorts them. There must be at least one, or
    // size() - 1 would wrap around; ParseCount guarantees this by refusing a frame count below 1.
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        // With 15 values the first quartile lies at position 0.25 * 14 = 3.5, halfway between
        // values[3] and values[4].
        const double position = q * static_cast<double>(values.size() - 1);
        const size_t below = static_cast<size_t>(position);
        // Clamped so that a single value, whose position is 0, is not paired with one past the
        // end.
        const size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
    };
    return {values.front(), at(0.25), at(0.5), at(0.75), values.back()};
}

// Result of one preset. While Measured is false only Failure has meaning. The FirstDifference
// fields have meaning only when DifferingFrames is above 0.
struct PresetOutcome {
    bool Measured = false;
    std::string Failure;
    double MedianA = 0, MedianB = 0;
    Spread Ratio;
    int32_t DifferingFrames = 0;
    double FirstDifferenceAt = 0;
    size_t FirstDifferenceByte = 0;
};

// Brings up both builds on one preset, warms them up, then renders each frame Reps times on both.
// Per frame it keeps each side's fastest time and their ratio, and it compares the pictures after
// every pair of renders.
PresetOutcome Compare(const AbLibrary& a, const AbLibrary& b, int32_t preset, const Options& o,
                      const std::vector<uint8_t>& background) {
    PresetOutcome out;
    Side sideA(a, preset, o), sideB(b, preset, o);
    for (const auto& [side, name] : {std::pair<const Side*, const char*>{&sideA, "A"}, {&sideB, "B"}}) {
        // Either side failing ends the preset, since there is then nothing to compare. A is
        // checked first, so its failure is the one reported when both fail.
        if (!side->Ready()) {
            char text[96];
            std::snprintf(text, sizeof(text), "%s's bring-up failed (result 0x%08X)", name,
                          static_cast<unsigned>(side->Result()));
            out.Failure = text;
            return out;
        }
    }
    // Centres the run on o.At: 15 frames around 10 s start 7/30 s earlier, at about 9.767 s, and
    // end at about 10.233 s. Near zero the start is clamped, and the run then lies later than
    // centred.
    const double first = std::max(0.0, o.At - (o.Frames - 1) / 2.0 / kFps);
    // Textures, scratch and the simulation's first steps, untimed.
    for (Side* side : {&sideA, &sideB}) {
        side->SeekTo(first);
        side->TimedRender(background);
    }
    std::vector<double> timesA, timesB, ratios;
    for (int32_t k = 0; k < o.Frames; ++k) {
        // Computed from the index rather than by adding up steps, so rounding errors do not
        // accumulate over a long run.
        const double t = first + k / kFps;
        // One untimed seek per frame and side, to the same time. The repetitions below render
        // again without seeking.
        sideA.SeekTo(t);
        sideB.SeekTo(t);
        // Larger than any real render time, so the first repetition replaces it.
        double bestA = 1e300, bestB = 1e300;
        bool differs = false;
        for (int32_t r = 0; r < o.Reps; ++r) {
            // Swaps the order with every repetition and also from frame to frame: with three
            // repetitions frame 0 runs AB, BA, AB and frame 1 runs BA, AB, BA. Even with a single
            // repetition neither build goes first in every frame.
            if ((k + r) % 2 == 0) {
                bestA = std::min(bestA, sideA.TimedRender(background));
                bestB = std::min(bestB, sideB.TimedRender(background));
            } else {
                bestB = std::min(bestB, sideB.TimedRender(background));
                bestA = std::min(bestA, sideA.TimedRender(background));
            }
            // Both frames have the size given by the same options, so B's range is as long as A's.
            // The comparison lies outside the timed stretch.
            const auto mismatch = std::mismatch(sideA.Frame().begin(), sideA.Frame().end(), sideB.Frame().begin());
            // The flag counts a frame once, however many of its repetitions differ.
            if (mismatch.first != sideA.Frame().end() && !differs) {
                differs = true;
                // Tested before the count goes up, so only the first differing frame of the run
                // leaves its time and byte offset.
                if (out.DifferingFrames == 0) {
                    out.FirstDifferenceAt = t;
                    out.FirstDifferenceByte = static_cast<size_t>(mismatch.first - sideA.Frame().begin());
                }
                ++out.DifferingFrames;
            }
        }
        timesA.push_back(bestA);
        timesB.push_back(bestB);
        // A frame too fast for the clock to see counts as equal on both sides.
        ratios.push_back(bestB > 0 ? bestA / bestB : 1.0);
    }
    out.Measured = true;
    // The medians are taken separately from the ratios, so the printed speed-up need not equal
    // MedianA / MedianB. With A at 1, 2, 9 ms and B at 1, 4, 3 ms the ratios are 1, 0.5 and 3,
    // whose median is 1, while the medians 2 and 3 would give 0.67.
    out.MedianA = SpreadOf(timesA).Median;
    out.MedianB = SpreadOf(timesB).Median;
    out.Ratio = SpreadOf(ratios);
    return out;
}

} // namespace

// Returns 2 for anything that prevents the comparison from starting. After that the result is 1 if
// a preset failed or differed and 0 if all were identical; speed has no influence on it.
int Main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, &o)) {
        Usage();
        return 2;
    }
    // Declared before the libraries and so destroyed after them: both copies are closed before
    // their directory is removed.
    const ScratchDirectory scratch;
    if (scratch.Path().empty()) {
        std::fprintf(stderr, "lumivo-ab: cannot create a scratch directory under %s\n",
                     std::filesystem::temp_directory_path().c_str());
        return 2;
    }
    // The different tags give the copies different names within the one scratch directory.
    const AbLibrary a(o.PathA, scratch.Path(), "A"), b(o.PathB, scratch.Path(), "B");
    for (const AbLibrary* library : {&a, &b}) {
        if (!library->Ready()) {
            std::fprintf(stderr, "lumivo-ab: %s\n", library->Error().c_str());
            return 2;
        }
    }
    // Two builds from one file would otherwise be one library in memory, and the
    // comparison a comparison of a build with itself.
    if (a.Handle() == b.Handle() || a.LoadedFrom() == b.LoadedFrom()) {
        std::fprintf(stderr, "lumivo-ab: the dynamic loader gave both builds the same library (%s)\n",
                     a.LoadedFrom().c_str());
        return 2;
    }
    std::printf("lumivo-ab: A = %s\n           B = %s\n(each loaded as a private copy: %s, %s)\n", o.PathA.c_str(),
                o.PathB.c_str(), a.LoadedFrom().c_str(), b.LoadedFrom().c_str());
    std::printf("%dx%d, %d worker(s), %d frames at 30 fps around %g s; Render timed, fastest of %d interleaved\n"
                "renders per frame and build. A ms, B ms: medians over the frames. Speed-up: the median of\n"
                "the frames' ratios A ms / B ms (above 1: B is faster), with their min, quartiles and max.\n\n",
                o.Width, o.Height, o.Workers, o.Frames, o.At, o.Reps);
    std::printf("%-10s %9s %9s %9s %6s %6s %6s %6s  %s\n", "preset", "A ms", "B ms", "speed-up", "min", "q1", "q3",
                "max", "bytes");
    // Shows the heading at once, even when the output goes to a pipe or file and is buffered; each
    // row below is flushed for the same reason.
    std::fflush(stdout);

    // A named object, so it lives until Main returns and spans all the presets.
    const WorkerLimit limit(o.Workers);
    // One picture serves all presets and both builds, so every render starts from the same bytes.
    const std::vector<uint8_t> background = GradientBackground(o.Width, o.Height);
    bool allIdentical = true;
    for (int32_t preset : o.Presets) {
        const PresetOutcome r = Compare(a, b, preset, o, background);
        if (!r.Measured) {
            std::printf("%-10s %s\n", PresetName(preset), r.Failure.c_str());
            // A preset that cannot be brought up counts against the exit status, but the remaining
            // presets are still measured.
            allIdentical = false;
            continue;
        }
        std::string bytes = "identical";
        if (r.DifferingFrames > 0) {
            // Four bytes make a pixel, and rows follow each other without gaps. At a width of
            // 1920, byte 7684 is in pixel 1921, which is column 1, row 1.
            const size_t pixel = r.FirstDifferenceByte / 4;
            char text[128];
            std::snprintf(text, sizeof(text), "DIFFER in %d of %d frames, first at %.3f s, pixel (%zu, %zu)",
                          r.DifferingFrames, o.Frames, r.FirstDifferenceAt, pixel % static_cast<size_t>(o.Width),
                          pixel / static_cast<size_t>(o.Width));
            bytes = text;
            allIdentical = false;
        }
        std::printf("%-10s %9.3f %9.3f %8.3fx %6.3f %6.3f %6.3f %6.3f  %s\n", PresetName(preset), r.MedianA, r.MedianB,
                    r.Ratio.Median, r.Ratio.Min, r.Ratio.Q1, r.Ratio.Q3, r.Ratio.Max, bytes.c_str());
        std::fflush(stdout);
    }
    return allIdentical ? 0 : 1;
}

} // namespace lumivo::bench

int main(int argc, char** argv) { return lumivo::bench::Main(argc, argv); }
