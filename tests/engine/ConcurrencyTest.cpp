// Many engines on many threads at once, as a host that renders one clip per thread
// does: every frame each engine renders is byte-identical to the same frame rendered
// by an engine alone. Run under the thread sanitizer by scripts/sanitize.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lumivo/ILumivoEngine.h"

namespace {

constexpr int kPresets = 7;
// Forwards, backwards across snapshot slots, far ahead and back to the start.
constexpr double kTimes[] = {0.4, 2.0, 1.0, 6.5, 0.1, 40.0, 5.01, 0.0};
constexpr int kTimeCount = sizeof(kTimes) / sizeof(kTimes[0]);

struct EngineDeleter {
    void operator()(ILumivoEngine* e) const { ReleaseLumivoEngine(e); }
};
using Engine = std::unique_ptr<ILumivoEngine, EngineDeleter>;
using Frame = std::vector<uint8_t>;

int WidthOf(int preset) { return 72 + 8 * preset; }
int HeightOf(int preset) { return 54 + 2 * preset; }

Frame Background(int preset) {
    Frame pixels(size_t(WidthOf(preset)) * HeightOf(preset) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13 + preset);
    return pixels;
}

Engine NewEngine(int preset) {
    Engine e(GetLumivoEngine());
    if (e) e->SetEffectType(preset);
    return e;
}

Frame RenderAt(ILumivoEngine& e, int preset, double t) {
    Frame pixels = Background(preset);
    e.SetOutputFrame(pixels.data(), WidthOf(preset), HeightOf(preset), 0);
    e.SeekTo(t);
    e.Render();
    return pixels;
}

// reference[p][i]: preset p at kTimes[i], from one engine alone on this thread.
std::vector<std::vector<Frame>> LoneFrames() {
    std::vector<std::vector<Frame>> reference(kPresets);
    for (int p = 0; p < kPresets; ++p) {
        Engine e = NewEngine(p);
        for (double t : kTimes)
            reference[p].push_back(RenderAt(*e, p, t));
    }
    return reference;
}

class Concurrency : public ::testing::TestWithParam<int> {};

TEST_P(Concurrency, EveryFrameMatchesTheSameFrameRenderedAlone) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = int(cores) * GetParam();
    const auto reference = LoneFrames();

    // mismatches[k]: what thread k saw go wrong, checked on this thread afterwards.
    std::vector<std::string> mismatches(threads);
    std::latch start(threads);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            const int preset = k % kPresets;
            Engine e = NewEngine(preset);
            if (!e) {
                mismatches[k] = "no engine";
                start.count_down();
                return;
            }
            start.arrive_and_wait(); // every bring-up at once
            if (e->Initialize() != lumivo::S_OK) mismatches[k] += "bring-up failed; ";
            // Each thread seeks in its own order; halfway it trades its engine for a new one.
            for (int n = 0; n < kTimeCount; ++n) {
                if (n == kTimeCount / 2) e = NewEngine(preset);
                const int i = (n + k) % kTimeCount;
                if (RenderAt(*e, preset, kTimes[i]) != reference[preset][i])
                    mismatches[k] += "t=" + std::to_string(kTimes[i]) + " differs; ";
            }
        });
    for (std::thread& t : pool)
        t.join();
    for (int k = 0; k < threads; ++k)
        EXPECT_EQ(mismatches[k], "") << "thread " << k << " of " << threads << ", preset " << k % kPresets;
}

INSTANTIATE_TEST_SUITE_P(ThreadsPerCore, Concurrency, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "xCores";
                         });

} // namespace
