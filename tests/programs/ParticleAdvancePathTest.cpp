// Emitter paths in the programs: where a path stands, and fused stepping on a path
// against the plain rule stepped tick by tick with the offset of each tick, byte for
// byte, for the presets' particles and for hostile records, on every instruction set
// this machine runs, and through both update kernels with the path bound at t1 and b1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "effect/LumivoBase.h"
#include "programs/ComputeProgram.h"
#include "programs/EmitterPath.h"
#include "programs/ParticleAdvance.h"
#include "programs/ParticleUpdate.h"
#include "programs/UpdateRuleConstants.h"
#include "support/PresetParticles.h"

namespace lumivo {
namespace {

using programs::KernelIsa;
using test::FirstDifference;
using test::GeneratedParticles;
using test::IsasOfThisMachine;
using test::Records;
using Keys = std::vector<PathKey>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

PathView View(const Keys& keys, uint32_t interpolation, float emitterX = 0.0f, float emitterY = 0.0f) {
    return PathView{keys.data(), static_cast<uint32_t>(keys.size()), interpolation, emitterX, emitterY};
}

// Paths of 1, 2 and 50 keys (the last a zigzag with a pause: two keys at one place).
std::vector<std::pair<std::string, Keys>> TestPaths() {
    Keys many;
    for (int i = 0; i < 50; ++i) {
        const float x = (i % 2 ? 400.0f : -400.0f) + 7.0f * i;
        const float y = (i == 21) ? many.back().Y : -300.0f + 11.0f * i;
        many.push_back({0.25 + 0.4 * i, (i == 21) ? many.back().X : x, y});
    }
    return {{"1 key", {{1.0, 250.0f, -120.0f}}},
            {"2 keys", {{0.5, -600.0f, 300.0f}, {3.0, 500.0f, -200.0f}}},
            {"50 keys", many}};
}

TEST(EmitterPathArithmetic, LinearPathHoldsItsEndsAndMovesInStraightLines) {
    const Keys keys = {{1.0, 100.0f, -50.0f}, {3.0, 300.0f, 150.0f}};
    const PathView path = View(keys, kPathLinear, 10.0f, 20.0f);
    float x = 0, y = 0;
    for (double t : {0.0, 0.5, 1.0}) {
        PathPositionAt(path, t, &x, &y);
        EXPECT_EQ(x, 100.0f) << t;
        EXPECT_EQ(y, -50.0f) << t;
    }
    for (double t : {3.0, 4.0, 1.0e9}) {
        PathPositionAt(path, t, &x, &y);
        EXPECT_EQ(x, 300.0f) << t;
        EXPECT_EQ(y, 150.0f) << t;
    }
    PathPositionAt(path, 2.0, &x, &y);
    EXPECT_EQ(x, 200.0f);
    EXPECT_EQ(y, 50.0f);
    // The offset of a tick: the path at k x kTickSeconds minus the emitter.
    const uint64_t tick = 45;
    PathPositionAt(path, tick * kTickSeconds, &x, &y);
    const SpawnOffset offset = SpawnOffsetAt(path, tick);
    EXPECT_EQ(offset.X, x - 10.0f);
    EXPECT_EQ(offset.Y, y - 20.0f);
}

TEST(EmitterPathArithmetic, SmoothPathPassesThroughItsKeysAndStaysFinite) {
    for (const auto& [name, keys] : TestPaths()) {
        const PathView path = View(keys, kPathSmooth);
        float x = 0, y = 0;
        for (const PathKey& k : keys) {
            PathPositionAt(path, k.Time, &x, &y);
            EXPECT_NEAR(x, k.X, 1e-3f) << name;
            EXPECT_NEAR(y, k.Y, 1e-3f) << name;
        }
        for (double t = -1.0; t < keys.back().Time + 1.0; t += 0.0137) {
            PathPositionAt(path, t, &x, &y);
            ASSERT_TRUE(std::isfinite(x) && std::isfinite(y)) << name << " t=" << t;
        }
    }
    // Two keys: the curve is the straight line between them, at the same pace.
    const Keys two = {{0.0, 0.0f, 0.0f}, {2.0, 400.0f, 0.0f}};
    float x = 0, y = 0;
    PathPositionAt(View(two, kPathSmooth), 1.0, &x, &y);
    EXPECT_NEAR(x, 200.0f, 1e-3f);
    EXPECT_EQ(y, 0.0f);
    // Coincident keys and the largest positions leave nothing undefined.
    const Keys hostile = {{0.0, 5.0f, 5.0f},
                          {1.0, 5.0f, 5.0f},
                          {2.0, kPathSceneLimit, -kPathSceneLimit},
                          {2.5, -kPathSceneLimit, kPathSceneLimit},
                          {3.0, 5.0f, 5.0f}};
    for (double t = 0.0; t < 3.0; t += 0.01) {
        PathPositionAt(View(hostile, kPathSmooth), t, &x, &y);
        ASSERT_TRUE(std::isfinite(x) && std::isfinite(y)) << t;
    }
    // A knot spacing below half an ulp of its neighbour's makes two knots one float (a
    // zero span), and a huge spacing beside a tiny one sends the curve past float's range:
    // the segment is then the straight line between its keys.
    const Keys collapsing = {{0.0, kPathSceneLimit, 0.0f}, {1.0, 0.0f, 0.0f}, {2.0, -8e-8f, 0.0f}, {3.0, -0.1f, 0.0f}};
    for (double t = 0.0; t <= 3.0; t += 0.001) {
        PathPositionAt(View(collapsing, kPathSmooth), t, &x, &y);
        ASSERT_TRUE(std::fabs(x) <= kPathSceneLimit && std::fabs(y) <= kPathSceneLimit) << t << ": " << x << ", " << y;
    }
    PathPositionAt(View(collapsing, kPathSmooth), 1.5, &x, &y);
    EXPECT_EQ(x, 0.0f + (-8e-8f - 0.0f) * 0.5f);
    EXPECT_EQ(y, 0.0f);
}

// Steps tick by tick on the path and keeps the states after each requested count
// (ascending), with the state one tick earlier.
struct PlainStates {
    uint64_t Ticks;
    Records Current, Previous;
};

std::vector<PlainStates> StepPlainlyOnPath(const Records& initial, float gravity, const PathView& path,
                                           uint64_t inputTick, const std::vector<uint64_t>& ticks) {
    std::vector<PlainStates> out;
    Records cur = initial, prev = initial;
    uint64_t done = 0;
    for (uint64_t n : ticks) {
        for (; done < n; ++done) {
            const SpawnOffset offset = SpawnOffsetAt(path, inputTick + done + 1);
            prev = cur;
            for (ParticleRecord& r : cur)
                r = UpdateParticleOnPath(r, gravity, offset);
        }
        out.push_back({n, cur, prev});
    }
    return out;
}

void ExpectFusedEqualsPlainOnPath(const Records& initial, float gravity, const PathView& path, uint64_t inputTick,
                                  const std::vector<uint64_t>& ticks, const std::string& what) {
    const AdvancePath advancePath{path, inputTick};
    for (const PlainStates& expected : StepPlainlyOnPath(initial, gravity, path, inputTick, ticks)) {
        for (KernelIsa isa : IsasOfThisMachine()) {
            Records cur(initial.size()), prev(initial.size());
            AdvanceParticles(initial.data(), cur.data(), prev.data(), initial.size(), expected.Ticks, gravity, isa,
                             &advancePath);
            const std::string where = what + " " + programs::IsaName(isa) + " from tick " + std::to_string(inputTick) +
                                      " n=" + std::to_string(expected.Ticks);
            ASSERT_EQ(FirstDifference(cur, expected.Current), -1) << where << " (state n)";
            ASSERT_EQ(FirstDifference(prev, expected.Previous), -1) << where << " (state n-1)";
        }
    }
}

// Every preset's particles (every few of the large ones), with the emitter where the
// preset puts it.
TEST(ParticleAdvancePath, PresetParticlesMatchSingleStepsOnEveryPath) {
    for (int32_t preset = 0; preset < 7; ++preset) {
        LumivoBase system;
        system.SetEffectType(preset);
        const Records all = GeneratedParticles(system);
        Records sample;
        for (size_t i = 0; i < all.size(); i += 1 + all.size() / 600)
            sample.push_back(all[i]);
        const Float4 emitter = system.Emitter().ImagePosition[0];
        for (const auto& [name, keys] : TestPaths())
            for (uint32_t interpolation : {kPathLinear, kPathSmooth})
                for (uint64_t inputTick : {uint64_t{0}, uint64_t{37}}) {
                    const std::string what = "preset " + std::to_string(preset) + " " + name +
                                             (interpolation == kPathSmooth ? " smooth" : " linear");
                    ExpectFusedEqualsPlainOnPath(sample, system.Emitter().Gravity.y,
                                                 View(keys, interpolation, emitter.x, emitter.y), inputTick,
                                                 {1, 2, 31, 32, 33, 150, 700}, what);
                }
    }
}

// Short lives and delays on every edge of the rule, so that outputs come from respawns of
// their own (the previous state one cycle back) and from lanes, and long lives stepped
// alone after a respawn.
TEST(ParticleAdvancePath, EdgeLivesMatchSingleStepsOnAPath) {
    const float lives[] = {0.0f, 1.0f, 33.0f, 34.0f, 66.5f, 100.0f, -5.0f, kNaN};
    const float waits[] = {0.0f, 33.0f, 33.5f, 67.0f, 1000.0f, kNaN};
    Records records;
    size_t k = 0;
    for (float x : lives)
        for (float y : waits)
            for (float z : lives)
                for (float w : waits) {
                    ParticleRecord r{};
                    r.pos = {1.0f * k, -2.0f, 3.0f, 0.0f};
                    r.velo = {10.0f, 20.0f, -5.0f, 0.0f};
                    r.life = {x, y, z, w};
                    r.Initialpos = {-7.0f * (k % 13), 40.0f, -0.0f, 0.0f};
                    r.Initialvelo = {50.0f, 100.0f * (k % 3), 0.0f, 1.0f};
                    r.particleSize = {5.0f, 6.0f, static_cast<float>(k % 3), 0.0f};
                    records.push_back(r);
                    ++k;
                }
    const Keys keys = TestPaths()[2].second;
    for (uint32_t interpolation : {kPathLinear, kPathSmooth})
        ExpectFusedEqualsPlainOnPath(records, 9.81f, View(keys, interpolation, 3.0f, -4.0f), 11,
                                     {1, 33, 34, 67, 68, 300}, interpolation ? "edge smooth" : "edge linear");
    // Lives of about 90000 ticks after a respawn: longer than a lane takes, so stepped alone.
    Records longLived;
    for (float delay : {0.0f, 40.0f, 700.0f}) {
        ParticleRecord r = records[5];
        r.life = {0.0f, delay, 3.0e6f, delay};
        longLived.push_back(r);
    }
    ExpectFusedEqualsPlainOnPath(longLived, 0.5f, View(keys, kPathLinear, 0.0f, 0.0f), 3, {70000}, "alone");
}

// Both update kernels with the path bound as the device binds it: keys at t1, the
// constants at b1; the single step's tick is the one it produces.
TEST(ParticleAdvancePath, KernelsFollowTheBoundPath) {
    LumivoBase system;
    system.SetEffectType(2);
    const Records initial = GeneratedParticles(system);
    const float gravity = system.Emitter().Gravity.y;
    const Keys keys = TestPaths()[1].second;
    const PathView path = View(keys, kPathSmooth, 1.5f, -2.5f);
    const uint32_t threads = ((static_cast<uint32_t>(initial.size()) + 127) / 128) * 128;
    const auto bind = [&](programs::ComputeBindings& b, const ComputeConstants& constants, const PathConstants& pc) {
        b.Constants[0] = {reinterpret_cast<const uint8_t*>(&constants), sizeof(constants)};
        b.Constants[1] = {reinterpret_cast<const uint8_t*>(&pc), sizeof(pc)};
        b.ShaderResources[1] = {reinterpret_cast<const uint8_t*>(keys.data()), keys.size() * sizeof(PathKey)};
    };
    const uint64_t start = 20, n = 90;
    const PlainStates expected = StepPlainlyOnPath(initial, gravity, path, start, {n}).front();

    // The advance program over u0 and u1 (n even: u0 is the input).
    {
        Records u0 = initial, u1 = initial;
        ComputeConstants constants{};
        constants.g_param[2] = static_cast<uint32_t>(n);
        constants.g_paramf = {0.1f, 1.0f, gravity, -500.0f};
        const PathConstants pc{static_cast<uint32_t>(keys.size()), kPathSmooth, static_cast<uint32_t>(start), 0,
                               Float4{1.5f, -2.5f, 0.0f, 0.0f}};
        programs::ComputeBindings b;
        b.UnorderedAccess[0] = {reinterpret_cast<uint8_t*>(u0.data()), u0.size() * sizeof(ParticleRecord)};
        b.UnorderedAccess[1] = {reinterpret_cast<uint8_t*>(u1.data()), u1.size() * sizeof(ParticleRecord)};
        bind(b, constants, pc);
        programs::FindComputeKernel(programs::ProgramId::ParticleAdvance)(b, 0, threads);
        EXPECT_EQ(FirstDifference(u0, expected.Current), -1);
        EXPECT_EQ(FirstDifference(u1, expected.Previous), -1);
    }
    // The single-step program, one dispatch per tick.
    {
        Records cur = initial, next(initial.size());
        ComputeConstants constants{};
        constants.g_paramf = {0.1f, 1.0f, gravity, -500.0f};
        for (uint64_t t = start + 1; t <= start + n; ++t) {
            const PathConstants pc{static_cast<uint32_t>(keys.size()), kPathSmooth, static_cast<uint32_t>(t), 0,
                                   Float4{1.5f, -2.5f, 0.0f, 0.0f}};
            programs::ComputeBindings b;
            b.ShaderResources[0] = {reinterpret_cast<const uint8_t*>(cur.data()), cur.size() * sizeof(ParticleRecord)};
            b.UnorderedAccess[0] = {reinterpret_cast<uint8_t*>(next.data()), next.size() * sizeof(ParticleRecord)};
            bind(b, constants, pc);
            programs::FindComputeKernel(programs::ProgramId::ParticleUpdate)(b, 0, threads);
            cur.swap(next);
        }
        EXPECT_EQ(FirstDifference(cur, expected.Current), -1);
    }
}

} // namespace
} // namespace lumivo
