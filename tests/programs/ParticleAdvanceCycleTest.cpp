// The life-cycle arithmetic behind fused stepping, against the counters stepped one
// tick at a time exactly as the update rule steps them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "programs/ParticleCycle.h"
#include "programs/ParticleUpdate.h"

namespace lumivo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Counts as the rule does: live ticks while life.x > 0; countdown ticks while life.y > 33.
// Stops after `limit` ticks (reported as kNeverTicks).
uint64_t SteppedLive(float x, uint64_t limit) {
    uint64_t t = 0;
    for (; x > 0.0f; ++t) {
        if (t == limit) return kNeverTicks;
        x = (x > 33.0f) ? x - 33.0f : 0.0f;
    }
    return t;
}

uint64_t SteppedWait(float y, uint64_t limit) {
    uint64_t t = 0;
    for (; y > 33.0f; ++t) {
        if (t == limit) return kNeverTicks;
        y = y - 33.0f;
    }
    return t;
}

// Values around every place where the float subtraction changes behaviour: 33, 2^24
// (ties), each binade up to 2^30 (where x - 33 == x), plus non-finite ones.
std::vector<float> CounterValues() {
    std::vector<float> v = {0.0f,        -0.0f,       std::bit_cast<float>(1u),
                            1e-30f,      0.5f,        1.0f,
                            32.999998f,  33.0f,       33.5f,
                            34.0f,       65.99f,      66.0f,
                            66.01f,      67.0f,       100.0f,
                            2000.123f,   4321.5f,     -1.0f,
                            -kInf,       kNaN,        kInf,
                            3e38f,       99.0f,       3300.0f,
                            16500000.0f, 16499999.0f, 16500001.0f};
    for (int e = 23; e <= 31; ++e) {
        const float p = std::ldexp(1.0f, e);
        v.push_back(p);
        v.push_back(std::nextafter(p, 0.0f));
        v.push_back(std::nextafter(p, 2.0f * p));
        // Counting down from the top binades takes tens of millions of ticks: a few there.
        if (e >= 29) continue;
        for (float d : {-66.0f, -34.0f, -33.0f, -32.0f, -2.0f, 2.0f, 32.0f, 34.0f, 66.0f, 128.0f})
            v.push_back(p + d);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> exponent(0.0, 26.0);
    for (int i = 0; i < 48; ++i)
        v.push_back(static_cast<float>(std::exp2(exponent(random))));
    return v;
}

// Far more ticks than any counter below 2^30 can take before it stops changing.
constexpr uint64_t kLimit = uint64_t{1} << 26;

TEST(ParticleCycle, CountersMatchTickByTickCounting) {
    for (float v : CounterValues()) {
        EXPECT_EQ(LiveTicks(v), SteppedLive(v, kLimit)) << "life.x " << v;
        EXPECT_EQ(WaitTicks(v), SteppedWait(v, kLimit)) << "life.y " << v;
    }
}

TEST(ParticleCycle, CountDownMatchesTickByTick) {
    for (float y : CounterValues()) {
        const uint64_t wait = WaitTicks(y);
        if (wait == kNeverTicks) {
            EXPECT_EQ(std::bit_cast<uint32_t>(CountDown(y, 12345)), std::bit_cast<uint32_t>(y)) << y;
            continue;
        }
        std::vector<uint64_t> probes = {0, 1, 2, wait / 3, wait / 2, wait};
        float stepped = y;
        uint64_t done = 0;
        for (uint64_t c : probes) {
            if (c > wait || c < done) continue;
            for (; done < c; ++done)
                stepped = stepped - 33.0f;
            EXPECT_EQ(std::bit_cast<uint32_t>(CountDown(y, c)), std::bit_cast<uint32_t>(stepped))
                << "life.y " << y << " after " << c;
        }
    }
}

TEST(ParticleCycle, RespawnedIsTheRespawnBranch) {
    ParticleRecord r{};
    r.pos = {1, 2, 3, 4};
    r.velo = {5, 6, 7, 8};
    r.life = {-3.0f, 12.0f, 250.0f, 99.0f};
    r.Initialpos = {9, 10, 11, 12};
    r.Initialvelo = {13, 14, 15, 16};
    r.particleSize = {17, 18, 2, 19};
    r.particleAlpha = {0.25f, 0, 0, 0};
    const ParticleRecord expected = UpdateParticle(r, 10.0f); // life.y <= 33: respawns
    const ParticleRecord got = Respawned(r);
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof(got)), 0);
}

// Where a record stands, against the cycles the rule's own examples describe.
TEST(ParticleCycle, PositionsFollowTheCycle) {
    struct Case {
        Float4 life;
        uint64_t ticks;
        CyclePosition at;
    };
    const Case cases[] = {
        // (100, 0, 100, 0): live 4 ticks, respawns in tick 5, period 5.
        {{100, 0, 100, 0}, 3, {false, 3, 0}},
        {{100, 0, 100, 0}, 4, {false, 4, 0}},
        {{100, 0, 100, 0}, 5, {true, 0, 0}},
        {{100, 0, 100, 0}, 9, {true, 4, 0}},
        {{100, 0, 100, 0}, 10, {true, 0, 0}},
        {{100, 0, 100, 0}, 5 + 5 * 1000000 + 2, {true, 2, 0}},
        // (100, 100, 100, 100): dies after 4, counts down in 5 to 7, respawns in 8, period 8.
        {{100, 100, 100, 100}, 6, {false, 4, 2}},
        {{100, 100, 100, 100}, 8, {true, 0, 0}},
        {{100, 100, 100, 100}, 15, {true, 4, 3}},
        {{100, 100, 100, 100}, 16, {true, 0, 0}},
        // Waiting first (generated particles start so), then a cycle of 4 + 1 + 1 ticks.
        {{0, 70, 120, 40}, 2, {false, 0, 2}},
        {{0, 70, 120, 40}, 3, {true, 0, 0}},
        {{0, 70, 120, 40}, 8, {true, 4, 1}},
        {{0, 70, 120, 40}, 9, {true, 0, 0}},
        // Never dies: live ticks all the way.
        {{kInf, 0, 100, 0}, 1000000, {false, 1000000, 0}},
        // Dies, then its countdown is stuck: it stays at the end of its life.
        {{100, kInf, 100, 0}, 1000000, {false, 4, 1000000 - 4}},
        // NaN life.y respawns every waiting tick; a NaN life.x never lives.
        {{kNaN, kNaN, kNaN, kNaN}, 7, {true, 0, 0}},
        // Respawned into a life that never ends.
        {{0, 0, kInf, 0}, 500, {true, 499, 0}},
    };
    for (const Case& c : cases) {
        ParticleRecord r{};
        r.life = c.life;
        const CyclePosition at = ParticleCycle(r).At(c.ticks);
        EXPECT_EQ(at.FromRespawn, c.at.FromRespawn) << c.life.x << "," << c.life.y << " at " << c.ticks;
        EXPECT_EQ(at.Live, c.at.Live) << c.life.x << "," << c.life.y << " at " << c.ticks;
        EXPECT_EQ(at.Wait, c.at.Wait) << c.life.x << "," << c.life.y << " at " << c.ticks;
    }
}

// The pair query (one division) against two single ones, over every tick of a few cycles.
TEST(ParticleCycle, AtAndBeforeAgreesWithAt) {
    const Float4 lives[] = {{100, 0, 100, 0},         {0, 70, 120, 40}, {kInf, 0, 100, 0},
                            {100, kInf, 100, 0},      {0, 0, kInf, 0},  {5, 5, 0, kInf},
                            {kNaN, kNaN, kNaN, kNaN}, {-4, 34, -1, 0},  {2000, 1500, 2033, 1500}};
    for (const Float4& life : lives) {
        ParticleRecord r{};
        r.life = life;
        const ParticleCycle cycle(r);
        for (uint64_t t = 1; t < 400; ++t) {
            CyclePosition at, before;
            cycle.AtAndBefore(t, &at, &before);
            const CyclePosition a = cycle.At(t), b = cycle.At(t - 1);
            ASSERT_TRUE(at.FromRespawn == a.FromRespawn && at.Live == a.Live && at.Wait == a.Wait)
                << life.x << "," << life.y << "," << life.z << "," << life.w << " at " << t;
            ASSERT_TRUE(before.FromRespawn == b.FromRespawn && before.Live == b.Live && before.Wait == b.Wait)
                << life.x << "," << life.y << "," << life.z << "," << life.w << " before " << t;
        }
    }
}

} // namespace
} // namespace lumivo
