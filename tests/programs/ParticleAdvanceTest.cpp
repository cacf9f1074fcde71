// Fused stepping against the plain rule: n steps at once must give, byte for byte, the
// states that n UpdateParticle passes give (after n and after n - 1 steps), for the
// presets' particles, for hostile records, on every instruction set this machine runs,
// and as the device kernel over its two buffers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effect/LumivoBase.h"
#include "programs/ComputeProgram.h"
#include "programs/ParticleAdvance.h"
#include "programs/ParticleUpdate.h"
#include "support/PresetParticles.h"

namespace lumivo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();

using test::FirstDifference;
using test::IsasOfThisMachine;
using test::PresetGravity;
using test::PresetParticles;
using test::Records;

using programs::IsaName;
using programs::KernelIsa;

// Plain stepping that reports the states after each of the requested tick counts
// (ascending), with the state one tick earlier.
struct PlainStates {
    uint64_t Ticks;
    Records Current, Previous;
};

std::vector<PlainStates> StepPlainly(const Records& initial, float gravity, const std::vector<uint64_t>& ticks) {
    std::vector<PlainStates> out;
    Records cur = initial, prev = initial, next(initial.size());
    uint64_t done = 0;
    for (uint64_t n : ticks) {
        for (; done < n; ++done) {
            UpdateParticles(cur.data(), next.data(), cur.size(), gravity);
            prev.swap(cur);
            cur.swap(next);
        }
        out.push_back({n, cur, prev});
    }
    return out;
}

// Checks AdvanceParticles with separate outputs against the plain states; with n = 0
// the outputs must stay as they were.
void ExpectFusedEqualsPlain(const Records& initial, float gravity, const std::vector<uint64_t>& ticks,
                            const char* what) {
    const std::vector<PlainStates> plain = StepPlainly(initial, gravity, ticks);
    for (KernelIsa isa : IsasOfThisMachine()) {
        for (const PlainStates& expected : plain) {
            Records cur(initial.size()), prev(initial.size());
            std::memset(cur.data(), 0x5A, cur.size() * sizeof(ParticleRecord));
            std::memset(prev.data(), 0x5A, prev.size() * sizeof(ParticleRecord));
            const Records untouched = cur;
            AdvanceParticles(initial.data(), cur.data(), prev.data(), initial.size(), expected.Ticks, gravity, isa);
            if (expected.Ticks == 0) {
                EXPECT_EQ(FirstDifference(cur, untouched), -1) << what << " " << IsaName(isa);
                EXPECT_EQ(FirstDifference(prev, untouched), -1) << what << " " << IsaName(isa);
                continue;
            }
            EXPECT_EQ(FirstDifference(cur, expected.Current), -1)
                << what << " " << IsaName(isa) << " n=" << expected.Ticks << " (state n)";
            EXPECT_EQ(FirstDifference(prev, expected.Previous), -1)
                << what << " " << IsaName(isa) << " n=" << expected.Ticks << " (state n-1)";
        }
    }
}

float Bits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Records built from hostile values: every combination of the life values below for
// life.x/y/z/w, with sizes, size modes, positions and velocities cycling through
// their own lists (NaNs of two payloads, infinities, signed zeros, huge and tiny).
Records HostileRecords() {
    const float lives[] = {0.0f,        -0.0f,  1.0f,  33.0f,  34.0f,  100.0f, -5.0f,
                           kNaN,        kInf,   -kInf, 1.0e9f, 1.2e9f, kMax,   16777217.0f * 2.0f,
                           16777215.0f, Bits(1)};
    const float sizes[] = {5.0f, 0.5f, 0.0f, -0.0f, kNaN, kInf, -kInf, 16777216.0f, -16777216.0f, Bits(0x7FC00123)};
    const float modes[] = {0.0f, 1.0f, 2.0f, 1.9f, 2.5f, -1.0f, 3.0f, kNaN, 4294967296.0f, 0.99f};
    const float values[] = {1.0f, -250.0f, 0.0f,    -0.0f,    kNaN,   Bits(0x7FC00123),
                            kInf, -kInf,   1.0e30f, -1.0e30f, 1e-40f, 600.0f};
    Records out;
    size_t k = 0;
    for (float x : lives)
        for (float y : lives)
            for (float z : {lives[2], lives[5], lives[7], lives[8], lives[10], lives[12], lives[6]})
                for (float w : {lives[0], lives[4], lives[7], lives[8], lives[11], lives[15]}) {
                    ParticleRecord r{};
                    auto v = [&](size_t salt) { return values[(k * 7 + salt * 5) % std::size(values)]; };
                    r.pos = {v(0), v(1), v(2), v(3)};
                    r.velo = {v(4), v(5), v(6), v(7)};
                    r.life = {x, y, z, w};
                    r.Initialpos = {v(8), v(9), v(10), v(11)};
                    r.Initialvelo = {v(12), v(13), v(14), v(15)};
                    r.Initiallife = {v(16), v(17), v(18), v(19)};
                    r.ImageIndex = {static_cast<float>(k % 3), 0.0f, 0.0f, 0.0f};
                    r.particleSize = {sizes[k % std::size(sizes)], sizes[(k / 3) % std::size(sizes)],
                                      modes[(k / 7) % std::size(modes)], v(20)};
                    r.particleAlpha = {0.5f, v(21), 0.0f, 0.0f};
                    out.push_back(r);
                    ++k;
                }
    return out;
}

const std::vector<uint64_t> kTickCounts = {0, 1, 2, 7, 31, 32, 33, 149, 150, 1000};

// Life values where the counters count exactly (below 2^24) but sit on every edge of
// the rule: zero and minus zero, the smallest subnormal, exact multiples of 33 and their
// neighbours, NaN, minus infinity, the largest exact value. Whole blocks of such records
// are planned in lanes; positions, velocities and sizes cycle through hostile values.
Records ExactRangeRecords() {
    const float lives[] = {0.0f, -0.0f, Bits(1), 1.0f, 33.0f, 34.0f, 66.5f, 3300.0f, -5.0f, kNaN};
    const float waits[] = {0.0f, 33.0f, 33.5f, 67.0f, 1000.0f, kNaN, -kInf, 16777215.0f};
    const float values[] = {1.0f, -250.0f, 0.0f, -0.0f, kNaN, Bits(0x7FC00123), kInf, 1.0e30f, 1e-40f, 600.0f};
    const float modes[] = {0.0f, 1.0f, 2.0f, 2.5f};
    Records out;
    size_t k = 0;
    for (float x : lives)
        for (float y : waits)
            for (float z : lives)
                for (float w : waits) {
                    ParticleRecord r{};
                    auto v = [&](size_t salt) { return values[(k * 3 + salt * 7) % std::size(values)]; };
                    r.pos = {v(0), v(1), v(2), v(3)};
                    r.velo = {v(4), v(5), v(6), v(7)};
                    r.life = {x, y, z, w};
                    r.Initialpos = {v(8), v(9), v(10), v(11)};
                    r.Initialvelo = {v(12), v(13), v(14), v(15)};
                    r.particleSize = {v(16), v(17), modes[(k / 5) % std::size(modes)], v(18)};
                    r.particleAlpha = {0.25f, v(19), 0.0f, 0.0f};
                    out.push_back(r);
                    ++k;
                }
    return out;
}

TEST(ParticleAdvance, PresetParticlesMatchSingleSteps) {
    for (int32_t preset = 0; preset < 7; ++preset) {
        const std::string what = "preset " + std::to_string(preset);
        ExpectFusedEqualsPlain(PresetParticles(preset), PresetGravity(preset), kTickCounts, what.c_str());
    }
}

TEST(ParticleAdvance, HostileRecordsMatchSingleSteps) {
    const Records hostile = HostileRecords();
    for (float gravity : {10.0f, -3.5f, kInf, kNaN}) {
        const std::string what = "gravity " + std::to_string(gravity);
        ExpectFusedEqualsPlain(hostile, gravity, kTickCounts, what.c_str());
    }
}

TEST(ParticleAdvance, ExactRangeLivesMatchSingleSteps) {
    // Past the first respawns and over many cycles of the shortest lives.
    ExpectFusedEqualsPlain(ExactRangeRecords(), 10.0f, {33, 34, 35, 36, 67, 68, 69, 103, 1000, 2021}, "exact range");
}

// One hour of ticks: the cycle shortcut against stepping every tick.
TEST(ParticleAdvance, HourLongJumpMatchesSingleSteps) {
    Records sample;
    const Records fountain = PresetParticles(1);
    for (size_t i = 0; i < fountain.size(); i += 97)
        sample.push_back(fountain[i]);
    const Records burst = PresetParticles(6);
    for (size_t i = 0; i < burst.size(); i += 101)
        sample.push_back(burst[i]);
    const Records hostile = HostileRecords();
    for (size_t i = 0; i < hostile.size(); i += 331)
        sample.push_back(hostile[i]);
    ExpectFusedEqualsPlain(sample, 30.0f, {107999, 108000}, "hour");
}

// The advance program as the CPU device runs it: u0 ends with state n and u1 with
// state n - 1, the input being the buffer that was current (u0 for even n, u1 for odd).
TEST(ParticleAdvance, KernelLeavesBothBuffersAsSingleSteps) {
    const programs::ComputeKernel kernel = programs::FindComputeKernel(programs::ProgramId::ParticleAdvance);
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(programs::ComputeGroupSize(programs::ProgramId::ParticleAdvance), kUpdateGroupSize);
    const Records initial = PresetParticles(2);
    const float gravity = PresetGravity(2);
    for (uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{7}, uint64_t{150}, uint64_t{1000}}) {
        const PlainStates expected = StepPlainly(initial, gravity, {n}).front();
        // Before the run both buffers hold the initial state, as after bring-up.
        Records u0 = initial, u1 = initial;
        ComputeConstants constants{};
        constants.g_param[2] = static_cast<uint32_t>(n);
        constants.g_paramf = {0.1f, 1.0f, gravity, -500.0f};
        programs::ComputeBindings b;
        b.UnorderedAccess[0] = {reinterpret_cast<uint8_t*>(u0.data()), u0.size() * sizeof(ParticleRecord)};
        b.UnorderedAccess[1] = {reinterpret_cast<uint8_t*>(u1.data()), u1.size() * sizeof(ParticleRecord)};
        b.Constants[0] = {reinterpret_cast<const uint8_t*>(&constants), sizeof(constants)};
        // Two ranges, as the device splits a dispatch; the second runs past the end.
        const uint32_t threads = ((static_cast<uint32_t>(initial.size()) + 127) / 128) * 128;
        kernel(b, 0, 256);
        kernel(b, 256, threads);
        if (n == 0) {
            EXPECT_EQ(FirstDifference(u0, initial), -1);
            EXPECT_EQ(FirstDifference(u1, initial), -1);
            continue;
        }
        EXPECT_EQ(FirstDifference(u0, expected.Current), -1) << "n=" << n;
        EXPECT_EQ(FirstDifference(u1, expected.Previous), -1) << "n=" << n;
    }
}

// Views shorter than the dispatch: records past the input read as zeros, records past
// an output are not written there.
TEST(ParticleAdvance, KernelKeepsToItsViews) {
    Records records = PresetParticles(0); // 100 records
    ComputeConstants constants{};
    constants.g_param[2] = 40; // even: u0 is the input
    constants.g_paramf = {0.1f, 1.0f, 10.0f, -500.0f};
    Records u0(records.begin(), records.begin() + 60);
    std::vector<uint8_t> u1((100 + 4) * sizeof(ParticleRecord), 0xA7);
    programs::ComputeBindings b;
    b.UnorderedAccess[0] = {reinterpret_cast<uint8_t*>(u0.data()), u0.size() * sizeof(ParticleRecord)};
    b.UnorderedAccess[1] = {u1.data(), 100 * sizeof(ParticleRecord)};
    b.Constants[0] = {reinterpret_cast<const uint8_t*>(&constants), sizeof(constants)};
    const Records input = u0;
    programs::FindComputeKernel(programs::ProgramId::ParticleAdvance)(b, 0, 128);

    Records padded = input;
    padded.resize(100, ParticleRecord{});
    const PlainStates expected = StepPlainly(padded, 10.0f, {40}).front();
    EXPECT_EQ(FirstDifference(u0, Records(expected.Current.begin(), expected.Current.begin() + 60)), -1);
    Records got(100);
    std::memcpy(got.data(), u1.data(), 100 * sizeof(ParticleRecord));
    EXPECT_EQ(FirstDifference(got, expected.Previous), -1);
    for (size_t i = 100 * sizeof(ParticleRecord); i < u1.size(); ++i)
        ASSERT_EQ(u1[i], 0xA7) << "byte " << i;
}

} // namespace
} // namespace lumivo
