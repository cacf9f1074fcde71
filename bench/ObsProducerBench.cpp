// lumivo-obsbench: the OBS source's render thread paced as OBS's video thread paces it (one
// frame each period, taken without waiting), per preset and thread count: what a frame costs
// on the render thread and how many OBS frames found theirs unfinished. The OBS-side upload and
// compositing are not included (they depend on OBS's renderer; see the README for OBS's own).
//   lumivo-obsbench [WIDTHxHEIGHT] [SECONDS]     (default 1920x1080, 10)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "FrameProducer.h"
#include "ModulePaths.h"
#include "PresetNames.h"
#include "ThisModule.h"
#include "base/Utf8.h"

namespace {

using namespace lumivo;

const host::ModuleLayout& Layout() {
    static const host::ModuleLayout layout = host::ThisModuleLayout(host::ExecutableDirectory());
    return layout;
}

std::wstring MediaImage(const std::wstring& name) {
    for (const auto& directory : host::MediaDirectories(Layout()))
        if (const auto found = host::FindInDirectory(directory, text::WideToUtf8Lossy(name)))
            return text::Utf8ToWideLossy(found->string());
    throw std::runtime_error("particle image missing: " + text::WideToUtf8Lossy(name));
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int width = 1920, height = 1080;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: lumivo-obsbench [WIDTHxHEIGHT] [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const auto library = host::EngineLibrary::Find(host::EngineLibraryCandidates(Layout()));
    struct Case {
        const char* preset;
        int fps;
    };
    std::printf("%-9s %4s %7s %8s %11s %11s %6s %8s\n", "preset", "fps", "threads", "frames", "mean ms", "worst ms",
                "late", "budget");
    for (const Case c : {Case{"Snow", 60}, Case{"Jet", 60}, Case{"Plain", 60}, Case{"Fountain", 30}}) {
        for (int threads : {2, 4}) {
            obs::FrameProducer producer(*library, MediaImage);
            obs::Recipe recipe;
            recipe.engine.preset = *host::FindPreset(c.preset);
            recipe.engine.width = width;
            recipe.engine.height = height;
            recipe.engine.aspect = {16, 9};
            recipe.threads = threads;
            producer.SetRecipe(recipe);
            obs::Clock clock;
            clock.epoch = 1;
            clock.baseTime = 5.0; // the effect under way
            clock.step = clock.frameSeconds = 1.0 / c.fps;
            // Warm up (the bring-up), then the paced run.
            producer.Advance(clock, 0);
            while (producer.Stats().rendered < obs::FrameProducer::kAhead)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            producer.SetRecipe(recipe); // counts afresh
            const auto period = std::chrono::duration<double>(clock.frameSeconds);
            const auto start = std::chrono::steady_clock::now();
            const int64_t frames = static_cast<int64_t>(seconds * c.fps);
            for (int64_t frame = 0; frame < frames; ++frame) {
                std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          period * static_cast<double>(frame)));
                producer.Advance(clock, frame);
                producer.Take(clock.epoch, frame, [](const uint8_t*, int, int) {});
            }
            const obs::ProducerStats stats = producer.Stats();
            std::printf("%-9s %4d %7d %8llu %11.2f %11.2f %6llu %7.1f%%\n", c.preset, c.fps, threads,
                        static_cast<unsigned long long>(stats.rendered), stats.meanCost * 1e3, stats.worstCost * 1e3,
                        static_cast<unsigned long long>(stats.late), 100.0 * stats.meanCost * c.fps);
        }
    }
    return 0;
}
