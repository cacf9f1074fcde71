// Emitter paths on the timeline: the fast paths (fused runs, snapshots, any worker count)
// against the plain reference stepped tick by tick from the generated state, for every
// preset, paths of 1, 2 and many keys, both interpolations, seeks forward, backward and
// across loop ends; when a path takes effect; what bad paths leave; that particles trail.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "effect/LumivoBase.h"
#include "effect/TimeMapping.h"
#include "support/PresetParticles.h"

namespace lumivo {
namespace {

using test::FirstDifference;
using test::Records;
using Keys = std::vector<LumivoPathKey>;

constexpr double kDuration = 9.0;

Records State(const LumivoBase& system) {
    Records state;
    EXPECT_TRUE(system.ReadCurrentState(&state));
    return state;
}

// A preset at a count small enough to step tick by tick quickly, on a 16:9 canvas.
void Prepare(LumivoBase& system, int32_t preset) {
    system.SetEffectType(preset);
    system.SetAspectRatio(16, 9);
    EffectSettings settings;
    system.GetSettings(&settings);
    settings.ParticleCount = std::min(settings.ParticleCount, 1500);
    system.SetSettings(&settings);
    system.SetDuration(kDuration);
}

std::vector<std::pair<std::string, Keys>> TestPaths() {
    Keys many;
    for (int i = 0; i < 40; ++i)
        many.push_back({0.2 * i, 0.5f + 0.4f * std::sin(0.7f * i), 0.3f + 0.015f * i});
    return {{"1 key", {{2.0, 0.3f, 0.7f}}}, {"2 keys", {{0.5, 0.2f, 0.9f}, {4.0, 0.8f, 0.9f}}}, {"40 keys", many}};
}

// Forward, backward within and across snapshot slots, past the loop end (wrapping), a
// long forward jump and a return to the start.
const double kSeeks[] = {0.4, 3.1, 5.2, 2.0, 8.95, 12.5, 1.0, 30.3, 7.0, 0.0, 6.6};

TEST(EmitterPath, FastPathsMatchThePlainReferenceForEveryPresetAndWorkerCount) {
    for (int32_t preset = 0; preset < 7; ++preset) {
        for (const auto& [name, keys] : TestPaths()) {
            for (int32_t interpolation : {PATH_LINEAR, PATH_SMOOTH}) {
                const std::string what = "preset " + std::to_string(preset) + ", " + name +
                                         (interpolation == PATH_SMOOTH ? ", smooth" : ", linear");
                // The reference: one plain engine stepping forward only, through the looped
                // targets in ascending order, so that it never restores a snapshot.
                std::map<int32_t, Records> expected;
                {
                    LumivoBase plain;
                    Prepare(plain, preset);
                    plain.SetPlainStepping(true);
                    ASSERT_EQ(plain.SetEmitterPath(keys.data(), int32_t(keys.size()), interpolation), 0);
                    std::vector<double> looped;
                    for (double t : kSeeks)
                        looped.push_back(LoopTime(t, kDuration));
                    std::sort(looped.begin(), looped.end());
                    for (double t : looped) {
                        plain.SeekTo(t);
                        expected[TickOfTime(t)] = State(plain);
                    }
                }
                for (int workers : {1, 2, 7}) {
                    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(workers));
                    LumivoBase fast;
                    Prepare(fast, preset);
                    ASSERT_EQ(fast.SetEmitterPath(keys.data(), int32_t(keys.size()), interpolation), 0);
                    for (double t : kSeeks) {
                        fast.SeekTo(t);
                        ASSERT_EQ(FirstDifference(State(fast), expected.at(TickOfTime(LoopTime(t, kDuration)))), -1)
                            << what << ", " << workers << " workers, seek to " << t;
                    }
                }
            }
        }
    }
}

// Set at any point, a path gives the state it would have given had it been set from the
// start; clearing it gives the state of an engine that never had one.
TEST(EmitterPath, SettingAndClearingTakeEffectAtTheNextSeekAsIfAlwaysSo) {
    const Keys keys = TestPaths()[1].second;
    LumivoBase always, late, never;
    for (LumivoBase* s : {&always, &late, &never})
        Prepare(*s, 1);
    ASSERT_EQ(always.SetEmitterPath(keys.data(), int32_t(keys.size()), PATH_LINEAR), 0);
    for (LumivoBase* s : {&always, &late, &never})
        s->SeekTo(5.5); // stores no slot; 5.005 s would
    late.SeekTo(5.01);
    late.SeekTo(6.0);
    const Records before = State(late);
    ASSERT_EQ(late.SetEmitterPath(keys.data(), int32_t(keys.size()), PATH_LINEAR), 0);
    EXPECT_EQ(FirstDifference(State(late), before), -1) << "nothing changes before the next seek";
    EXPECT_TRUE(late.Snapshots().IsStored(1));
    always.SeekTo(6.0);
    late.SeekTo(6.0); // the same tick: the path alone makes this seek run
    EXPECT_EQ(FirstDifference(State(late), State(always)), -1);
    EXPECT_FALSE(late.Snapshots().IsStored(1)) << "the slot taken without the path is gone";
    EXPECT_NE(FirstDifference(State(late), State(never)), -1) << "the path moves the particles";
    // Backward seeks restore only states taken under the path.
    late.SeekTo(5.2);
    always.SeekTo(5.2);
    EXPECT_EQ(FirstDifference(State(late), State(always)), -1);

    ASSERT_EQ(late.SetEmitterPath(nullptr, 0, PATH_LINEAR), 0);
    late.SeekTo(5.2);
    never.SeekTo(5.2);
    EXPECT_EQ(FirstDifference(State(late), State(never)), -1);
    EXPECT_FALSE(late.HasEmitterPath());
}

// Each bad path is refused whole, and the path set before stays in force.
TEST(EmitterPath, BadPathsAreRefusedAndChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Keys good = TestPaths()[1].second;
    const Keys tooMany(5000, LumivoPathKey{0.0, 0.5f, 0.5f});
    const struct {
        const char* Name;
        Keys Path;
        const LumivoPathKey* Pointer; // null: Path's own keys
        int32_t Count;                // -1: Path's size
        int32_t Interpolation;
    } cases[] = {
        {"unsorted", {{1.0, 0.2f, 0.2f}, {0.5, 0.3f, 0.3f}}, nullptr, -1, PATH_LINEAR},
        {"equal times", {{1.0, 0.2f, 0.2f}, {1.0, 0.3f, 0.3f}}, nullptr, -1, PATH_LINEAR},
        {"NaN x", {{0.0, nan, 0.2f}}, nullptr, -1, PATH_SMOOTH},
        {"infinite time", {{0.0, 0.2f, 0.2f}, {inf, 0.3f, 0.3f}}, nullptr, -1, PATH_LINEAR},
        {"NaN time", {{std::nan(""), 0.2f, 0.2f}}, nullptr, -1, PATH_LINEAR},
        {"5000 keys", tooMany, nullptr, -1, PATH_LINEAR},
        {"negative count", good, nullptr, -3, PATH_LINEAR},
        {"null keys", {}, nullptr, 2, PATH_LINEAR},
        {"interpolation 2", good, nullptr, -1, 2},
        {"interpolation -1", good, nullptr, -1, -1},
    };
    LumivoBase reference, system;
    Prepare(reference, 2);
    Prepare(system, 2);
    ASSERT_EQ(reference.SetEmitterPath(good.data(), int32_t(good.size()), PATH_SMOOTH), 0);
    ASSERT_EQ(system.SetEmitterPath(good.data(), int32_t(good.size()), PATH_SMOOTH), 0);
    reference.SeekTo(3.0);
    for (const auto& c : cases) {
        const LumivoPathKey* keys = c.Path.empty() ? c.Pointer : c.Path.data();
        const int32_t count = c.Count == -1 ? int32_t(c.Path.size()) : c.Count;
        EXPECT_EQ(system.SetEmitterPath(keys, count, c.Interpolation), E_INVALIDARG) << c.Name;
    }
    system.SeekTo(3.0);
    EXPECT_EQ(FirstDifference(State(system), State(reference)), -1);
    // The limits themselves are accepted.
    Keys most(PATH_MAX_KEYS);
    for (size_t i = 0; i < most.size(); ++i)
        most[i] = {0.001 * double(i), 0.5f, 0.5f};
    EXPECT_EQ(system.SetEmitterPath(most.data(), PATH_MAX_KEYS, PATH_SMOOTH), 0);
    EXPECT_EQ(system.SetEmitterPath(nullptr, 0, PATH_LINEAR), 0);
}

// The left-to-right path along the bottom: after 4 s the live particles of the fountain
// (lives of 2 to 4 s) were born all along the path, each where the emitter was at its
// birth, and keep flying from there.
TEST(EmitterPath, ParticlesLeaveATrailAlongThePath) {
    LumivoBase system;
    Prepare(system, 1);
    const Keys keys = {{0.0, 0.2f, 0.9f}, {4.0, 0.8f, 0.9f}};
    ASSERT_EQ(system.SetEmitterPath(keys.data(), 2, PATH_LINEAR), 0);
    system.SeekTo(4.0);
    const float width = static_cast<float>(system.CanvasWidth());
    const float emitterX = system.Emitter().ImagePosition[0].x;
    // Where each live particle was born, relative to the emitter of the settings: its x
    // velocity never changes, so its flight is undone by velocity x 0.01 per live tick.
    float first = width, last = -width;
    size_t live = 0;
    for (const ParticleRecord& r : State(system)) {
        if (!(r.life.x > 0.0f)) continue;
        ++live;
        const float ticks = std::ceil((r.life.z - r.life.x) / 33.0f);
        const float born = r.pos.x - r.velo.x * 0.01f * ticks - (r.Initialpos.x - emitterX);
        first = std::min(first, born), last = std::max(last, born);
    }
    ASSERT_GT(live, 100u);
    // Scene x grows to the left: fraction 0.2 is +0.3 of the width, 0.8 is -0.3.
    EXPECT_GT(first, -0.3f * width - 1.0f);
    EXPECT_LT(first, -0.28f * width) << "particles are born near the end of the path";
    EXPECT_LT(last, 0.3f * width + 1.0f);
    EXPECT_GT(last, 0.28f * width) << "particles born near its start are still flying";
}

} // namespace
} // namespace lumivo
