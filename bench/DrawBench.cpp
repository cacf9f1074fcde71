// lumivo-drawbench: one render of a busy moment per preset at 1920x1080 and 3840x2160
// (or the sizes given), on 1, 2 and 8 workers by default, and what it costs per covered
// pixel: the render's time, and the draw's alone, divided by the fragments the draw shaded (each
// pixel counted once per covering triangle), times the workers. The fastest of the
// repetitions is reported.
//   lumivo-drawbench [--presets Fountain,Bubbles] [--workers 1,2,8] [--size 1920x1080,3840x2160]
//                    [--at 10] [--reps 5]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "WorkerLimit.h"
#include "device/cpu/pipeline/CpuDrawPipeline.h"
#include "particles/Presets.h"

namespace lumivo::bench {
namespace {

// Measures every combination of worker count, preset and frame size and prints one row for each.
// Parse turns flag and value pairs into Options, using Split for the lists. Main then builds a new
// engine per combination, seeks once, renders once untimed and repeats the same render, keeping
// the fastest times.
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

struct Options {
    // Left empty here, which Parse reads as a request for all presets.
    std::vector<int32_t> Presets;
    std::vector<int32_t> Workers{1, 2, 8};
    std::vector<FrameSize> Sizes{{1920, 1080}, {3840, 2160}};
    double At = 10.0;
    int32_t Reps = 5;
};

bool Parse(int argc, char** argv, Options* o) {
    // Arguments are taken two at a time. A last flag without a value would end the loop unseen, so
    // Main checks the count first.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--presets") {
            for (const std::string& name : Split(value)) {
                const int32_t index = FindPreset(name);
                if (index < 0) return false;
                o->Presets.push_back(index);
            }
        } else if (arg == "--workers") {
            // A given list replaces the defaults, whereas preset names add up over repeated flags.
            o->Workers.clear();
            // atoi gives 0 for text that is no number, and the lower bound makes that one worker.
            for (const std::string& w : Split(value))
                o->Workers.push_back(std::max(1, std::atoi(w.c_str())));
        } else if (arg == "--size") {
            o->Sizes.clear();
            for (const std::string& text : Split(value)) {
                FrameSize size;
                // Both numbers must be read: "1920" alone converts one and is refused.
                if (std::sscanf(text.c_str(), "%dx%d", &size.Width, &size.Height) != 2 || size.Width < 1 ||
                    size.Height < 1)
                    return false;
                o->Sizes.push_back(size);
            }
        } else if (arg == "--at") {
            o->At = std::atof(value.c_str());
        } else if (arg == "--reps") {
            o->Reps = std::max(1, std::atoi(value.c_str()));
        } else {
            return false;
        }
    }
    if (o->Presets.empty())
        for (int32_t p = 0; p < kPresetCount; ++p)
            o->Presets.push_back(p);
    return true;
}

} // namespace

int Main(int argc, char** argv) {
    Options o;
    // The program name plus whole pairs makes argc odd, so an even count means a flag lacks its
    // value.
    if (argc % 2 == 0 || !Parse(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: lumivo-drawbench [--presets A,B] [--workers 1,2,8] [--size WxH,...] [--at SECONDS] "
                     "[--reps N]\n");
        return 2;
    }
    std::printf("%-10s %9s %7s %9s %12s %10s %8s %12s %12s\n", "preset", "size", "workers", "triangles", "fragments",
                "render ms", "draw ms", "ns/frag*wk", "draw only");
    for (int32_t workers : o.Workers) {
        // Declared outside the inner loops, so the limit outlives each engine measured under it.
        const WorkerLimit limit(workers);
        for (int32_t preset : o.Presets) {
            for (const FrameSize& size : o.Sizes) {
                BenchEngine engine(preset, size, false);
                if (!engine.Ready()) continue;
                engine.TimedSeek(o.At);
                engine.TimedRender(); // textures and scratch, untimed
                // Reps is at least 1, so these starting values are always replaced.
                double render = 1e30, draw = 1e30;
                device::cpu::DrawStatistics s;
                for (int32_t r = 0; r < o.Reps; ++r) {
                    // The two minima are kept separately and may come from different repetitions,
                    // while the triangle and fragment counts are those of the last one.
                    render = std::min(render, engine.TimedRender());
                    s = engine.LastDraw();
                    draw = std::min(draw, s.Milliseconds);
                }
                // Turns milliseconds into worker-nanoseconds per fragment: 10 ms on 2 workers over
                // 4,000,000 fragments gives a factor of 0.5, hence 5 ns. A draw without fragments
                // yields 0 instead of a division by zero.
                const double perFragment = s.CoveredPixels ? 1e6 * workers / double(s.CoveredPixels) : 0.0;
                // Two positive 32-bit numbers take at most 10 digits each, so with the "x" and the
                // terminator 22 characters suffice.
                char sizeText[24];
                std::snprintf(sizeText, sizeof(sizeText), "%dx%d", size.Width, size.Height);
                std::printf("%-10s %9s %7d %9llu %12llu %10.2f %8.2f %12.2f %12.2f\n", PresetName(preset), sizeText,
                            workers, static_cast<unsigned long long>(s.Triangles),
                            static_cast<unsigned long long>(s.CoveredPixels), render, draw, render * perFragment,
                            draw * perFragment);
                // Shows each row as soon as it is measured, even when the output goes to a pipe or
                // file.
                std::fflush(stdout);
            }
        }
    }
    return 0;
}

} // namespace lumivo::bench

int main(int argc, char** argv) { return lumivo::bench::Main(argc, argv); }
