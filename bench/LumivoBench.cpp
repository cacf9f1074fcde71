// lumivo-bench: the engine's figures per preset, frame size and number of workers,
// each beside the plain stepping path on the same work, plus the targets. One table on
// standard output and the same figures as JSON.
#include <tbb/info.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "BenchMemory.h"
#include "BenchTable.h"
#include "PathSeekBench.h"
#include "WorkerLimit.h"
#include "effect/TimeMapping.h"
#include "particles/Presets.h"
#include "programs/KernelIsa.h"

namespace lumivo::bench {
namespace {

// These are indices as FindPreset returns them and BenchEngine takes them. They must follow the
// order of the preset table, or the jump target and the reference would measure another preset
// under the old name.
constexpr int32_t kFountain = 1;
constexpr int32_t kJet = 2;
constexpr double kFps = 30.0;

// Frames above 1920x1080 take long enough on few workers that they run on the most only.
bool IsLarge(FrameSize size) { return int64_t{size.Width} * size.Height > int64_t{1920} * 1080; }

// Three empty lists mean "not given" and get their defaults at the end of ParseOptions. Everything
// after it can rely on at least one preset, one size and one worker count.
struct Options {
    std::vector<int32_t> Presets;
    std::vector<FrameSize> Sizes;
    std::vector<int32_t> Workers;
    std::string Json = "lumivo-bench.json";
    int32_t Frames = 600;    // 20 s at 30 fps
    int32_t RenderEvery = 1; // playback renders every k-th frame, evenly over the 20 s
    int32_t Seeks = 16;      // random seeks per engine
    int32_t Renders = 5;     // repeated renders for the render-only figures (the fastest counts)
    bool FullPlain = false;  // run the plain seek to 3600 s instead of scaling a shorter one
};

void Usage() {
    std::cout << "usage: lumivo-bench [options]\n"
                 "  --presets LIST     preset names or indices, comma separated (default: all seven)\n"
                 "  --sizes LIST       frame sizes WxH (default: 800x600,1920x1080,3840x2160)\n"
                 "  --workers LIST     worker counts, 'all' for every core (default: 1,2,all)\n"
                 "  --frames N         playback frames at 30 fps (default 600: 20 s)\n"
                 "  --render-every K   render every k-th playback frame only (default 1: all of them)\n"
                 "  --seeks N          random seeks per engine (default 16)\n"
                 "  --json FILE        where the JSON goes (default lumivo-bench.json)\n"
                 "  --full-plain       run the plain 3600 s seek in full (slow) instead of scaling\n"
                 "  --quick            fewer frames, renders and seeks, for a first look\n"
                 "Sizes above 1920x1080 run on the largest worker count only. The drawing target is\n"
                 "measured at the largest size on 1, 2, 4 and 8 workers (as the machine allows), whatever\n"
                 "--workers says.\n";
}

// Empty parts are skipped, so a list of nothing but commas adds no entries and leaves the option
// at its default.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Accepts whole numbers from 1 to 1000000 and nothing after the digits, so "12x" and "0" fail. A
// number too large for long comes back as its greatest value and fails the upper bound. The target
// is written only on success, so its old value survives a failure. The counts used as divisors
// later are never zero because of this.
bool ParsePositive(const std::string& text, int32_t* out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value <= 0 || value > 1000000) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Walks the arguments once, from left to right, and fills in the lists left empty at the end. An
// unknown name, a bad value or a missing value makes it return false.
bool ParseOptions(int argc, char** argv, Options* o) {
    const int32_t cores = static_cast<int32_t>(tbb::info::default_concurrency());
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so it may run only once the option's name
        // has matched; the && in the tests below sees to that. When nothing follows, the test
        // fails, no later branch matches, and the last else reports the error.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            Usage();
            std::exit(0);
        } else if (arg == "--presets" && value(&v)) {
            for (const std::string& name : Split(v)) {
                const int32_t index = FindPreset(name);
                if (index < 0) return false;
                o->Presets.push_back(index);
            }
        } else if (arg == "--sizes" && value(&v)) {
            for (const std::string& s : Split(v)) {
                FrameSize size;
                // The upper bound also keeps the products of width and height within 32 bits: 8192
                // * 8192 is 67108864. The sort of the rows in Main multiplies them as int32_t and
                // depends on this.
                if (std::sscanf(s.c_str(), "%dx%d", &size.Width, &size.Height) != 2 || size.Width <= 0 ||
                    size.Height <= 0 || size.Width > 8192 || size.Height > 8192)
                    return false;
                o->Sizes.push_back(size);
            }
        } else if (arg == "--workers" && value(&v)) {
            for (const std::string& w : Split(v)) {
                int32_t n = 0;
                if (w == "all")
                    n = cores;
                else if (!ParsePositive(w, &n))
                    return false;
                o->Workers.push_back(n);
            }
        } else if (arg == "--frames" && value(&v)) {
            if (!ParsePositive(v, &o->Frames)) return false;
        } else if (arg == "--render-every" && value(&v)) {
            if (!ParsePositive(v, &o->RenderEvery)) return false;
        } else if (arg == "--seeks" && value(&v)) {
            if (!ParsePositive(v, &o->Seeks)) return false;
        } else if (arg == "--json" && value(&v)) {
            o->Json = v;
        } else if (arg == "--full-plain") {
            o->FullPlain = true;
        } else if (arg == "--quick") {
            // Sets the values on the spot, so the order of options counts: "--quick --frames 300"
            // plays 300 frames, "--frames 300 --quick" plays 150.
            o->Frames = 150;
            o->RenderEvery = 10;
            o->Seeks = 6;
            o->Renders = 3;
        } else {
            return false;
        }
    }
    if (o->Presets.empty())
        for (int32_t p = 0; p < kPresetCount; ++p)
            o->Presets.push_back(p);
    if (o->Sizes.empty()) o->Sizes = {{800, 600}, {1920, 1080}, {3840, 2160}};
    if (o->Workers.empty()) o->Workers = {1, 2, cores};
    // Main takes the last entry as the largest worker count, so the list must be in ascending
    // order. The duplicates go because each entry is a full round of measurements: on 2 cores the
    // default {1, 2, 2} becomes {1, 2}.
    std::sort(o->Workers.begin(), o->Workers.end());
    o->Workers.erase(std::unique(o->Workers.begin(), o->Workers.end()), o->Workers.end());
    return true;
}

// Mean milliseconds of scattered seeks over 0..60 s, the same sequence for every engine.
double RandomSeeks(BenchEngine& engine, int32_t count) {
    // Seeded anew on each call, so the fused and the plain engine get the same times in the same
    // order and their means can be compared. The times jump forward and back, and the mean holds
    // both kinds.
    std::mt19937 random(20240601);
    std::uniform_real_distribution<double> time(0.0, 60.0);
    double total = 0;
    for (int32_t i = 0; i < count; ++i)
        total += engine.TimedSeek(time(random));
    return total / count;
}

struct SeekFigures {
    int32_t Particles = 0;
    double SeekMs = 0, SeekPlainMs = 0, FarMs = 0, FarPlainMs = 0;
    bool FarPlainEstimated = false;
};

// Measures the seeks of one preset under the worker limit the caller has set. The scattered seeks
// share one engine per path, while the far seek gets a new one each time, so that it starts at the
// beginning and not wherever the last random seek ended.
SeekFigures MeasureSeeks(int32_t preset, const Options& o) {
    SeekFigures f;
    const FrameSize small{320, 240}; // SeekTo draws nothing: the frame size plays no part
    {
        BenchEngine fused(preset, small, false), plain(preset, small, true);
        f.Particles = fused.Engine().ParticleCount();
        f.SeekMs = RandomSeeks(fused, o.Seeks);
        f.SeekPlainMs = RandomSeeks(plain, o.Seeks);
    }
    {
        BenchEngine fused(preset, small, false);
        f.FarMs = fused.TimedSeek(3600.0);
    }
    BenchEngine plain(preset, small, true);
    if (o.FullPlain) {
        f.FarPlainMs = plain.TimedSeek(3600.0);
    } else {
        // Plain stepping costs the same for every tick of a forward jump: scale a shorter one.
        const double shortSeconds = 20.0;
        const double ms = plain.TimedSeek(shortSeconds);
        // The ratio is taken in ticks, since the cost goes with the ticks stepped and not with the
        // seconds. The cast comes first so that the division keeps its fraction.
        f.FarPlainMs = ms * static_cast<double>(TickOfTime(3600.0)) / TickOfTime(shortSeconds);
        f.FarPlainEstimated = true;
    }
    return f;
}

struct FrameFigures {
    double PlaybackMs = 0, PlaybackPlainMs = 0, PlaybackCovered = 0, RenderMs = 0, DrawMs = 0, CopyMs = 0,
           PeakMegabytes = 0;
    bool PeakExact = false;
    int64_t Covered = 0;
};

constexpr double kBusyMoment = 10.0; // seconds: every preset is in full flow

// The fastest of `count` renders of the engine's current moment and the fastest of their
// draws, after one untimed render that brings textures and scratch in; beside them the
// fastest plain copy of the frame in and out, taken in turns with the renders so that
// both see the same machine.
struct RenderFigures {
    double RenderMs = 1e30, DrawMs = 1e30, CopyMs = 1e30;
};
// Expects the engine to stand at the moment to draw. The render, draw and copy minima are taken
// separately and may come from different repetitions. DrawMs is read right after the render it
// belongs to, before the next one replaces it.
RenderFigures FastestRender(BenchEngine& engine, int32_t count) {
    engine.TimedRender();
    RenderFigures fastest;
    for (int32_t i = 0; i < count; ++i) {
        fastest.RenderMs = std::min(fastest.RenderMs, engine.TimedRender());
        fastest.DrawMs = std::min(fastest.DrawMs, engine.DrawMs());
        fastest.CopyMs = std::min(fastest.CopyMs, engine.TimedCopy());
    }
    return fastest;
}

// Plays the frames on the fused path, measures the busy moment on the same engine, then steps the
// same frames on the plain path. The render totals stand outside the inner block because the plain
// figure needs them after the fused engine is gone.
FrameFigures MeasureFrames(int32_t preset, FrameSize size, const Options& o) {
    FrameFigures f;
    double renderTotal = 0, coveredTotal = 0;
    int32_t renders = 0;
    {
        // Must come before the engine, so that what the engine takes counts as memory above the
        // start. The peak is read before the block ends and before the plain engine exists, which
        // keeps that one's memory out of the figure.
        const PeakMemory memory;
        BenchEngine fused(preset, size, false);
        double seekTotal = 0;
        for (int32_t frame = 0; frame < o.Frames; ++frame) {
            seekTotal += fused.TimedSeek(frame / kFps);
            // Every frame is stepped, but only some are drawn. Frame 0 always is, so at least one
            // render is counted.
            if (frame % o.RenderEvery == 0) {
                renderTotal += fused.TimedRender();
                coveredTotal += static_cast<double>(fused.CoveredPixels());
                ++renders;
            }
        }
        // The two means have divisors of their own. With 600 frames and every 10th rendered there
        // are 60 renders, and dividing their total by 600 would make a render look ten times
        // cheaper.
        f.PlaybackMs = seekTotal / o.Frames + renderTotal / std::max(1, renders);
        f.PlaybackCovered = coveredTotal / std::max(1, renders);
        // Playback stops near 20 s by default and near 5 s with --quick, so the engine has to be
        // moved to the common moment before the render figures are taken.
        fused.TimedSeek(kBusyMoment);
        const RenderFigures render = FastestRender(fused, o.Renders);
        f.RenderMs = render.RenderMs;
        f.DrawMs = render.DrawMs;
        f.CopyMs = render.CopyMs;
        f.Covered = fused.CoveredPixels();
        f.PeakMegabytes = static_cast<double>(memory.PeakBytesAbove()) / (1024.0 * 1024.0);
        f.PeakExact = memory.Exact();
    }
    // The plain path draws the same states: only its stepping is timed anew.
    BenchEngine plain(preset, size, true);
    double seekTotal = 0;
    for (int32_t frame = 0; frame < o.Frames; ++frame)
        seekTotal += plain.TimedSeek(frame / kFps);
    f.PlaybackPlainMs = seekTotal / o.Frames + renderTotal / std::max(1, renders);
    return f;
}

// Times the jump from tick 0 over 300 ticks on both paths. It sets no worker limit itself: Main
// calls it only while the limit is one worker.
JumpFigures MeasureJump() {
    JumpFigures j;
    constexpr int32_t kTicks = 300;
    // Aims at the middle of a tick, so that a rounding error in the product cannot push the time
    // over a tick's edge and change the number of ticks stepped.
    const double t = (kTicks + 0.5) * kTickSeconds;
    auto best = [&](bool plain, int reps) {
        BenchEngine engine(kFountain, {320, 240}, plain);
        j.Particles = engine.Engine().ParticleCount();
        double fastest = 1e30;
        for (int r = 0; r < reps; ++r) {
            // Without this the second repetition would start at its own target and have no ticks
            // to step, and the minimum would be that empty seek.
            engine.Engine().Reset(); // back to tick 0, untimed
            fastest = std::min(fastest, engine.TimedSeek(t));
        }
        return fastest;
    };
    j.FusedMs = best(false, 20);
    j.PlainMs = best(true, 3);
    j.Ticks = kTicks;
    j.Measured = true;
    return j;
}

// 1, 2, 4 and 8 workers, or up to the cores there are (then their count last).
std::vector<int32_t> ScalingWorkers(int32_t cores) {
    std::vector<int32_t> workers;
    for (int32_t w = 1; w <= 8 && w <= cores; w *= 2)
        workers.push_back(w);
    // On 6 cores the loop gives 1, 2, 4 and this adds 6. On 4 cores the last entry is 4 already
    // and nothing is added. From 8 cores on the list ends at 8. At least one core is needed, or
    // back() would read an empty list.
    if (cores < 8 && workers.back() != cores) workers.push_back(cores);
    return workers;
}

// Builds a new engine for each worker count and brings it to the same busy moment, so the points
// differ in their workers and not in what is drawn. The first point is one worker, which
// DrawScaling promises to its readers.
DrawScaling MeasureDrawScaling(int32_t preset, FrameSize size, int32_t cores, const Options& o) {
    DrawScaling s;
    s.Preset = PresetName(preset);
    s.Width = size.Width;
    s.Height = size.Height;
    for (int32_t workers : ScalingWorkers(cores)) {
        const WorkerLimit limit(workers); // started before the engine: their stacks are not its memory
        BenchEngine engine(preset, size, false);
        engine.TimedSeek(kBusyMoment);
        ScalingPoint p;
        p.Workers = workers;
        const RenderFigures render = FastestRender(engine, o.Renders);
        p.RenderMs = render.RenderMs;
        p.DrawMs = render.DrawMs;
        p.CoveredPixels = engine.CoveredPixels();
        s.Points.push_back(p);
    }
    return s;
}

// One worker drawing Jet's busy frame at 800x600, fastest of the repetitions.
double ReferenceRender(const Options& o) {
    const WorkerLimit limit(1);
    BenchEngine engine(kJet, {800, 600}, false);
    engine.TimedSeek(kBusyMoment);
    // --quick lowers the repetitions to 3, but the reference keeps at least 5, since it is what
    // the other figures are judged against.
    return FastestRender(engine, std::max(o.Renders, 5)).RenderMs;
}

} // namespace

// Runs in a fixed order: reference render, all rows by worker count, draw scaling, reference
// render again, then the output. Progress goes to standard error, so standard output holds only
// the report. Returns 2 for bad options and 1 when the JSON could not be written.
int Main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        Usage();
        return 2;
    }
    Report report;
    report.Cores = static_cast<int32_t>(tbb::info::default_concurrency());
    report.Isa = programs::IsaName(programs::ActiveIsa());
    // Only a playback that differs from the default is noted. With --quick the text reads "play:
    // 150 frames (5 s), every 10th rendered; ..." and ends in "fastest of 3.". Keep quotes out of
    // it, as Report asks.
    if (o.Frames != 600 || o.RenderEvery > 1) {
        std::ostringstream note;
        note << "play: " << o.Frames << " frames (" << o.Frames / kFps << " s)";
        if (o.RenderEvery > 1)
            note << ", every " << o.RenderEvery << "th rendered; the mean render is added to the mean seek";
        note << ". Render figures: fastest of " << o.Renders << ".";
        report.Notes = note.str();
    }

    report.Reference.What = "Jet at 800x600, 1 worker";
    report.Reference.StartMs = ReferenceRender(o);

    const bool fountain = std::find(o.Presets.begin(), o.Presets.end(), kFountain) != o.Presets.end();
    for (int32_t workers : o.Workers) {
        const WorkerLimit limit(workers); // started before the engines: their stacks are not an engine's memory
        // The jump target is defined for one worker. Without a count of 1 or without Fountain in
        // the lists, Jump.Measured stays false and the far seek figure below stays at -1.
        if (workers == 1 && fountain) {
            std::cerr << "forward jump target (Fountain, 1 worker)...\n";
            report.Jump = MeasureJump();
        }
        for (int32_t preset : o.Presets) {
            std::cerr << PresetName(preset) << ", " << workers << " worker(s): seeks";
            // Measured once here and copied into the row of each size below.
            const SeekFigures seeks = MeasureSeeks(preset, o);
            if (preset == kFountain && workers == 1) report.FountainFarSeekOneWorkerMs = seeks.FarMs;
            report.PathSeeks.push_back(MeasurePathSeek(preset, workers, 3));
            for (const FrameSize& size : o.Sizes) {
                // The list is sorted, so back() is the largest count. A frame of exactly 1920x1080
                // is not large and runs on every count; 2560x1440 runs on the last one only.
                if (IsLarge(size) && workers != o.Workers.back()) continue;
                std::cerr << ", " << size.Width << "x" << size.Height;
                const FrameFigures frames = MeasureFrames(preset, size, o);
                Row row;
                row.Preset = PresetName(preset);
                row.Width = size.Width;
                row.Height = size.Height;
                row.Workers = workers;
                row.Particles = seeks.Particles;
                row.PlaybackMs = frames.PlaybackMs;
                row.PlaybackPlainMs = frames.PlaybackPlainMs;
                row.SeekMs = seeks.SeekMs;
                row.SeekPlainMs = seeks.SeekPlainMs;
                row.FarSeekMs = seeks.FarMs;
                row.FarSeekPlainMs = seeks.FarPlainMs;
                row.FarSeekPlainEstimated = seeks.FarPlainEstimated;
                row.RenderMs = frames.RenderMs;
                row.DrawMs = frames.DrawMs;
                row.CopyMs = frames.CopyMs;
                row.CoveredPixels = frames.Covered;
                row.PlaybackCovered = frames.PlaybackCovered;
                row.PeakMegabytes = frames.PeakMegabytes;
                row.PeakExact = frames.PeakExact;
                report.Rows.push_back(row);
            }
            std::cerr << "\n";
        }
    }
    // The list is never empty after ParseOptions, so the iterator can be dereferenced. Of two
    // sizes with equal area the first one given is taken.
    const FrameSize largest = *std::max_element(o.Sizes.begin(), o.Sizes.end(), [](FrameSize a, FrameSize b) {
        return int64_t{a.Width} * a.Height < int64_t{b.Width} * b.Height;
    });
    // The limits of the loop above have ended by now, and MeasureDrawScaling sets its own for each
    // point, independent of --workers.
    for (int32_t preset : o.Presets) {
        std::cerr << PresetName(preset) << ": drawing on 1 to " << std::min(report.Cores, 8) << " workers\n";
        report.Scaling.push_back(MeasureDrawScaling(preset, largest, report.Cores, o));
    }
    // Has to be the last measurement, so that the two reference times enclose the whole run.
    // Measured is set only once both are there.
    report.Reference.EndMs = ReferenceRender(o);
    report.Reference.Measured = true;
    // The rows were gathered by worker count first. This groups them by preset in table order,
    // then by area, then by workers, so that the counts for one frame size stand together. Rows
    // equal in all three keep the order they were measured in.
    std::stable_sort(report.Rows.begin(), report.Rows.end(), [](const Row& a, const Row& b) {
        if (a.Preset != b.Preset) return FindPreset(a.Preset) < FindPreset(b.Preset);
        if (a.Width * a.Height != b.Width * b.Height) return a.Width * a.Height < b.Width * b.Height;
        return a.Workers < b.Workers;
    });
    // The table is printed before the file is opened, so the figures of a long run are not lost
    // when the path cannot be written.
    PrintReport(report, std::cout);
    std::ofstream json(o.Json);
    WriteJson(report, json);
    // A failed open leaves the stream in its fail state and the writes to it do nothing, so this
    // one test covers opening as well as writing.
    if (!json) {
        std::cerr << "could not write " << o.Json << "\n";
        return 1;
    }
    std::cout << "\nJSON: " << o.Json << "\n";
    return 0;
}

} // namespace lumivo::bench

int main(int argc, char** argv) { return lumivo::bench::Main(argc, argv); }
