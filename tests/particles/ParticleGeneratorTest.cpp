// Initial particle generation: worked values, the draw sequence, determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "particles/BatchSize.h"
#include "particles/ParticleGenerator.h"
#include "particles/Presets.h"
#include "particles/RandomGenerator.h"

namespace lumivo {
namespace {

// Each generation in these tests uses this one canvas, so records from different calls can be
// compared byte for byte.
constexpr int32_t kCanvasWidth = 1333;
constexpr int32_t kCanvasHeight = 1000;

// Returns a copy that a test may alter before generating. EXPECT_TRUE is used because gtest's
// ASSERT macros need a void function, so an unknown index fails the test but does not stop it.
EmitterParams Preset(int32_t index) {
    EmitterParams e;
    EXPECT_TRUE(ApplyPresetValues(index, e));
    return e;
}

// Runs the generator on the calling thread and leaves that thread's random sequence just past the
// last particle's draws; the tests that count draws rely on this.
std::vector<ParticleRecord> Generate(const EmitterParams& e, uint32_t count, int32_t batchSize) {
    std::vector<ParticleRecord> records(count);
    GenerateParticles(e, kCanvasWidth, kCanvasHeight, batchSize, records.data(), count);
    return records;
}

// Takes the batch size from the emitter's own interval: 3 for preset 0, 33 for preset 1, 3336 for
// preset 6.
std::vector<ParticleRecord> Generate(const EmitterParams& e, uint32_t count) {
    return Generate(e, count, BatchSizeFor(e.EmissionInterval));
}

// Stricter than comparing floats: 0.0 and -0.0 differ, and a NaN equals itself. The sizes are
// compared first, so memcmp never reads past the shorter vector.
bool SameBytes(const std::vector<ParticleRecord>& a, const std::vector<ParticleRecord>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ParticleRecord)) == 0;
}

bool SameBytes(const Float4& a, const Float4& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Compares exactly, without a tolerance; the expected literals carry enough digits to name a
// single float.
void ExpectFloat4(const Float4& v, float x, float y, float z, float w, const char* what) {
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
    EXPECT_EQ(v.w, w) << what;
}

// The generator's value after n draws from seed 1.
int32_t DrawAfter(int n) {
    // Reseeds the calling thread's generator, so a test must take its own next value before
    // calling this. DrawAfter(0) is 41 and DrawAfter(1) is 18467.
    SeedRandom(1);
    for (int i = 0; i < n; ++i)
        NextRandom();
    return NextRandom();
}

// Sentinel contents, to see which fields a generation leaves alone.
ParticleRecord Sentinel() {
    ParticleRecord r;
    // Fills every byte, so each float reads as roughly 1.3e36: finite, and far from the sizes,
    // alphas and lifetimes expected here.
    std::memset(&r, 0x7B, sizeof(r));
    return r;
}

TEST(ParticleGenerator, PlainWorkedValues) {
    const std::vector<ParticleRecord> p = Generate(Preset(0), 100);
    ExpectFloat4(p[0].pos, 0.0f, 0.0f, 0.0f, 0.0f, "particle 0 pos");
    ExpectFloat4(p[0].velo, 379.192474f, -587.054077f, -97.2930069f, 0.0f, "particle 0 velo");
    // The delay in y is the particle's last draw modulo 10: Plain takes 25 draws a particle, the
    // 25th from seed 1 is 292, and 292 % 10 = 2.
    ExpectFloat4(p[0].life, 0.0f, 2.0f, 2072.89038f, 2.0f, "particle 0 life");
    ExpectFloat4(p[1].velo, 290.157776f, -196.15773f, 96.0234375f, 0.0f, "particle 1 velo");
    ExpectFloat4(p[1].life, 0.0f, 8.0f, 2191.18018f, 8.0f, "particle 1 life");
    // Particle 3 opens the second batch of three, so its delay is one tick of 33.366 plus a jitter
    // of 1.
    EXPECT_EQ(p[3].life.y, 34.3660011f);
    EXPECT_EQ(p[3].life.w, 34.3660011f);

    for (size_t i = 0; i < p.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectFloat4(p[i].ImageIndex, 0.0f, 0.0f, 0.0f, 0.0f, "ImageIndex");
        ExpectFloat4(p[i].particleSize, 5.0f, 5.0f, 0.0f, 0.0f, "particleSize");
        ExpectFloat4(p[i].particleAlpha, 1.0f, 0.0f, 0.0f, 0.0f, "particleAlpha");
        // The Initial fields must start as exact copies of the current ones, and the delay must
        // stand in both y and w of life.
        EXPECT_TRUE(SameBytes(p[i].Initialpos, p[i].pos));
        EXPECT_TRUE(SameBytes(p[i].Initialvelo, p[i].velo));
        EXPECT_TRUE(SameBytes(p[i].Initiallife, p[i].life));
        EXPECT_EQ(p[i].life.x, 0.0f);
        EXPECT_EQ(p[i].life.y, p[i].life.w);
        EXPECT_GE(p[i].life.z, 2000.0f);
        EXPECT_LE(p[i].life.z, 2200.0f);
    }
    // Three particles per release tick.
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(p[i].life.y, 10.0f) << i;
    // The second batch waits one tick plus a jitter of 0 to 9, which gives 33.366 to 42.366.
    for (int i = 3; i < 6; ++i) {
        EXPECT_GE(p[i].life.y, 33.366f) << i;
        EXPECT_LE(p[i].life.y, 42.366f) << i;
    }
}

// The delay accumulates the float tick in double precision; a double tick would give
// 100.098f for the fourth batch instead.
TEST(ParticleGenerator, ReleaseDelayAccumulatesTheFloatTick) {
    const std::vector<ParticleRecord> p = Generate(Preset(0), 12);
    for (int i = 9; i < 12; ++i) {
        // For particle 9 this skips 249 draws and returns the 250th, the last of its 25. Reseeding
        // here is harmless because the records are already generated.
        const int32_t jitter = DrawAfter(25 * (i + 1) - 1) % 10; // a particle's last draw
        // Batch 3 starts at three float ticks. The sum is made in double and rounded to float
        // once, since the comparison below is exact.
        const float expected = static_cast<float>(static_cast<double>(jitter) + static_cast<double>(100.098007f));
        EXPECT_EQ(p[i].life.y, expected) << i;
    }
}

TEST(ParticleGenerator, BurstWorkedValues) {
    // Burst takes 24 draws a particle, so particle 0's jitter comes from the 24th, 153, and its
    // delay is 3. With 3336 particles a tick, both records belong to the first tick.
    const std::vector<ParticleRecord> p = Generate(Preset(6), 2);
    // Share draw 61: image 2.
    ExpectFloat4(p[0].ImageIndex, 2.0f, 0.0f, 0.0f, 0.0f, "particle 0 ImageIndex");
    ExpectFloat4(p[0].pos, 3.92736053f, 19.7705002f, 3.17475891f, 0.0f, "particle 0 pos");
    ExpectFloat4(p[0].velo, 1516.7699f, 939.286499f, -231.598846f, 0.0f, "particle 0 velo");
    ExpectFloat4(p[0].life, 0.0f, 3.0f, 1309.68347f, 3.0f, "particle 0 life");
    ExpectFloat4(p[0].particleSize, 80.0f, 80.0f, 0.0f, 0.0f, "particle 0 particleSize");
    // Share draw 35: image 1, which grows.
    ExpectFloat4(p[1].ImageIndex, 1.0f, 0.0f, 0.0f, 0.0f, "particle 1 ImageIndex");
    ExpectFloat4(p[1].particleSize, 50.0f, 50.0f, 1.0f, 0.0f, "particle 1 particleSize");
    ExpectFloat4(p[1].particleAlpha, 1.0f, 0.0f, 0.0f, 0.0f, "particle 1 particleAlpha");
}

// Counts draws indirectly: after three particles, the next value must be the one that follows 3 *
// draws values from seed 1. A changed count would shift the values of all later particles.
TEST(ParticleGenerator, DrawsPerParticle) {
    // Zero spread and variation still consume their draws; only the three flip draws disappear, 25
    // - 3 = 22.
    EmitterParams still = Preset(0);
    still.PositionSpread = {0.0f, 0.0f, 0.0f, 0.0f};
    still.VelocityVariation = {0.0f, 0.0f, 0.0f, 0.0f};
    still.VelocityFlip = {0.0f, 0.0f, 0.0f, 0.0f};
    EmitterParams noImage = Preset(0);
    noImage.ImageCount = 0;
    EmitterParams oddFlips = Preset(2); // any non-zero flip draws a sign, NaN included
    // The -0.0f equals zero and draws nothing, so two signs are added to Jet's 22 draws.
    oddFlips.VelocityFlip = {-1.0f, std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.0f};

    struct Case {
        const char* name;
        EmitterParams emitter;
        int draws;
    };
    // Without an image a particle takes 17 draws instead of 25, so the image's own values account
    // for eight.
    const Case cases[] = {
        {"three flip axes", Preset(0), 25},
        {"two flip axes", Preset(6), 24},
        {"no flip axis", Preset(2), 22},
        {"no scatter, no flip", still, 22},
        {"no image chosen", noImage, 6 + 6 + 3 + 1 + 1},
        {"negative and NaN flips", oddFlips, 24},
    };
    for (const Case& c : cases) {
        Generate(c.emitter, 3);
        // Must be read before DrawAfter reseeds the generator.
        const int32_t next = NextRandom();
        EXPECT_EQ(next, DrawAfter(3 * c.draws)) << c.name;
    }
}

TEST(ParticleGenerator, WithoutScatterEveryParticleSitsAtTheEmitter) {
    EmitterParams e = Preset(2);
    e.ImagePosition[0] = {12.5f, -7.25f, 3.0f, 1.0f};
    // Each particle picks its image by a draw, so all three positions are made equal to give one
    // expected place. The w of 1 in position and velocity must not reach the records, where w is
    // 0.
    e.ImagePosition[1] = e.ImagePosition[2] = e.ImagePosition[0];
    e.PositionSpread = {0.0f, 0.0f, 0.0f, 0.0f};
    e.Velocity = {800.0f, -3.5f, 0.125f, 1.0f};
    e.VelocityVariation = {0.0f, 0.0f, 0.0f, 0.0f};
    for (const ParticleRecord& r : Generate(e, 50)) {
        ExpectFloat4(r.pos, 12.5f, -7.25f, 3.0f, 0.0f, "pos");
        ExpectFloat4(r.velo, 800.0f, -3.5f, 0.125f, 0.0f, "velo");
    }
}

TEST(ParticleGenerator, RepeatsByteForByteWhateverWasDrawnBefore) {
    const EmitterParams e = Preset(6);
    const std::vector<ParticleRecord> first = Generate(e, 5000);
    // Moves the generator to an unrelated state; the second run matches only because generation
    // seeds itself.
    SeedRandom(4242);
    for (int i = 0; i < 777; ++i)
        NextRandom();
    EXPECT_TRUE(SameBytes(Generate(e, 5000), first));
}

TEST(ParticleGenerator, ThreadsGenerateIndependently) {
    const EmitterParams e = Preset(1);
    const std::vector<ParticleRecord> reference = Generate(e, 20000);
    std::vector<ParticleRecord> a, b;
    std::thread ta([&] { a = Generate(e, 20000); });
    std::thread tb([&] { b = Generate(e, 20000); });
    // Both threads must be joined before their vectors are read.
    ta.join();
    tb.join();
    EXPECT_TRUE(SameBytes(a, reference));
    EXPECT_TRUE(SameBytes(b, reference));

    // Generating on another thread leaves this thread's sequence where it was.
    SeedRandom(1);
    // Takes the 41, so 18467 is due next unless the other thread's generation disturbs this
    // thread's state.
    NextRandom();
    std::thread([&] { Generate(e, 100); }).join();
    EXPECT_EQ(NextRandom(), 18467);
}

TEST(ParticleGenerator, CountZeroWritesNothingAndLeavesTheGeneratorSeeded) {
    ParticleRecord record = Sentinel();
    const ParticleRecord before = record;
    SeedRandom(99);
    GenerateParticles(Preset(0), kCanvasWidth, kCanvasHeight, 3, &record, 0);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof(record)), 0);
    // The first value from seed 1, not from 99: seeding happens even when there is nothing to
    // generate.
    EXPECT_EQ(NextRandom(), 41);
}

TEST(ParticleGenerator, BatchSizeBelowOneReleasesEveryParticleOnItsOwnTick) {
    const EmitterParams e = Preset(0);
    const std::vector<ParticleRecord> one = Generate(e, 40, 1);
    // Batch sizes below one act as one. Neighbours are then a tick apart, and jitters of 0 to 9
    // keep the gap between about 24.4 and 42.4, inside the bounds below.
    for (int32_t batch : {0, -5, INT32_MIN})
        EXPECT_TRUE(SameBytes(Generate(e, 40, batch), one)) << batch;
    for (size_t i = 1; i < one.size(); ++i) {
        const float gap = one[i].life.y - one[i - 1].life.y;
        EXPECT_GT(gap, 33.366f - 10.0f) << i;
        EXPECT_LT(gap, 33.367f + 10.0f) << i;
    }
}

TEST(ParticleGenerator, LargeBatchKeepsEveryParticleInTheFirstTick) {
    for (const ParticleRecord& r : Generate(Preset(6), 3336))
        EXPECT_LT(r.life.y, 10.0f);
    // Index 3336 is the first of the second batch, so one particle more reaches the second tick.
    const std::vector<ParticleRecord> more = Generate(Preset(6), 3337);
    EXPECT_GE(more.back().life.y, 33.366f);
}

// A paced release changes only the release delays (whole ticks after a jitter of 0 to 9 ms),
// particle i at tick floor(i / (batch * share)); a share of 1 is the batch rule itself.
TEST(ParticleGenerator, PacedReleaseSpreadsTheReleaseTicksByTheShare) {
    const EmitterParams e = Preset(1); // 33 per tick
    const std::vector<ParticleRecord> own = Generate(e, 400);
    std::vector<ParticleRecord> same(400);
    GenerateParticles(e, kCanvasWidth, kCanvasHeight, 33, same.data(), 400, 1.0);
    EXPECT_TRUE(SameBytes(same, own));
    // These shares release 66, 16.5 and 0.33 particles a tick. At 0.01, particle 1 already falls
    // on tick floor(1 / 0.33) = 3.
    for (double share : {2.0, 0.5, 0.01}) {
        SCOPED_TRACE(share);
        std::vector<ParticleRecord> paced(400);
        GenerateParticles(e, kCanvasWidth, kCanvasHeight, 33, paced.data(), 400, share);
        for (size_t i = 0; i < paced.size(); ++i) {
            const double tick = std::floor(static_cast<double>(i) / (33.0 * share));
            const double jitter = paced[i].life.y - static_cast<float>(tick * 33.366f);
            EXPECT_GE(jitter, 0.0) << i;
            EXPECT_LE(jitter, 9.0) << i;
            EXPECT_EQ(paced[i].life.w, paced[i].life.y);
            // Position and lifetime must match the unpaced run, as pacing may not add, drop or
            // reorder draws.
            EXPECT_EQ(std::memcmp(&paced[i].pos, &own[i].pos, sizeof(Float4)), 0) << i;
            EXPECT_EQ(paced[i].life.z, own[i].life.z) << i;
        }
    }
}

// Many particles are generated in pieces on several threads, each from the generator's state
// and the batch rule's state at its first particle: a smaller count is a prefix of a larger one
// whatever the pieces, and the caller's generator ends where drawing the whole sequence in order
// leaves it (25 draws a particle for Plain, 24 for Fountain and Burst, 22 for Jet). The frames of
// every preset, hashed before the pieces existed, are checked in tests/engine.
TEST(ParticleGenerator, PiecesOnSeveralThreadsAreTheOneSequence) {
    for (const auto& [preset, draws] : {std::pair{0, 25u}, std::pair{1, 24u}, std::pair{2, 22u}, std::pair{6, 24u}}) {
        SCOPED_TRACE(preset);
        const EmitterParams e = Preset(preset);
        const std::vector<ParticleRecord> many = Generate(e, 20000);
        // Read straight after generating, before another call reseeds. For Plain it is the state
        // after 20000 * 25 = 500000 draws.
        EXPECT_EQ(RandomState(), RandomStateAfter(1, 20000ull * draws));
        // Covers a single particle, the counts on either side of 2048, and a larger count that is
        // no multiple of it.
        for (uint32_t count : {1u, 2047u, 2048u, 2049u, 6001u}) {
            const std::vector<ParticleRecord> few = Generate(e, count);
            EXPECT_EQ(std::memcmp(few.data(), many.data(), count * sizeof(ParticleRecord)), 0) << count;
            EXPECT_EQ(RandomState(), RandomStateAfter(1, uint64_t{count} * draws)) << count;
        }
    }
}

TEST(ParticleGenerator, ImageCountOutsideOneToThreeLeavesImageFields) {
    for (int32_t count : {0, 4, -1}) {
        SCOPED_TRACE(count);
        EmitterParams e = Preset(6);
        e.ImageCount = count;
        std::vector<ParticleRecord> records(10, Sentinel());
        GenerateParticles(e, kCanvasWidth, kCanvasHeight, 3, records.data(), 10);
        const ParticleRecord s = Sentinel();
        for (const ParticleRecord& r : records) {
            EXPECT_TRUE(SameBytes(r.ImageIndex, s.ImageIndex));
            EXPECT_TRUE(SameBytes(r.particleSize, s.particleSize));
            EXPECT_TRUE(SameBytes(r.particleAlpha, s.particleAlpha));
            // Only z of life keeps its old bytes, because the lifetime belongs to the chosen
            // image; the release delay and position are still written.
            EXPECT_EQ(std::memcmp(&r.life.z, &s.life.z, sizeof(float)), 0);
            EXPECT_EQ(r.life.x, 0.0f);
            EXPECT_EQ(r.life.y, r.life.w);
            EXPECT_EQ(r.pos.w, 0.0f);
            // Holds for z as well, where both fields still carry the sentinel.
            EXPECT_TRUE(SameBytes(r.Initiallife, r.life));
            EXPECT_TRUE(SameBytes(r.Initialpos, r.pos));
        }
    }
}

} // namespace
} // namespace lumivo
