// The update rule for one record: the live and waiting branches, respawn, size modes,
// and the exact single-precision arithmetic.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "programs/ParticleUpdate.h"

namespace lumivo {

// Checks UpdateParticle for single ticks and then over whole life cycles, with TruncateToUnsigned
// and the array form tested separately. Base gives a live record; a test changes the fields it is
// about, steps the record and compares the result with expected bytes or values. Moved and
// Respawned write the expected result of a live tick and of a respawn, so the cases add just what
// differs. RunTicks feeds each result back in as the next input, and ExpectTicks compares the
// table this gives. The stream operators print records when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Float4& v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ')';
}

// Default stream precision shows six significant digits, so two records that differ in a last bit
// can print alike in a failure message.
std::ostream& operator<<(std::ostream& os, const ParticleRecord& r) {
    return os << "pos " << r.pos << " velo " << r.velo << " life " << r.life << " Initialpos " << r.Initialpos
              << " Initialvelo " << r.Initialvelo << " Initiallife " << r.Initiallife << " ImageIndex " << r.ImageIndex
              << " particleSize " << r.particleSize << " particleAlpha " << r.particleAlpha;
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kGravity = 10.0f;

// Compares bits, not values: 0.0 and -0.0 differ, and a NaN equals a NaN with the same bits, which
// == would get the other way round.
bool SameBytes(const ParticleRecord& a, const ParticleRecord& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// A live particle whose one-tick movement is exactly representable.
ParticleRecord Base() {
    ParticleRecord r;
    r.pos = {1.0f, 2.0f, 3.0f, 4.0f};
    r.velo = {100.0f, 200.0f, -300.0f, 50.0f};
    // Life left, delay left, then the life and the delay that a respawn copies back. All four
    // differ, so a mix-up of components shows.
    r.life = {500.0f, 77.0f, 900.0f, 66.0f};
    r.Initialpos = {10.0f, 20.0f, 30.0f, 40.0f};
    r.Initialvelo = {5.0f, 6.0f, 7.0f, 8.0f};
    r.Initiallife = {11.0f, 12.0f, 13.0f, 14.0f};
    r.ImageIndex = {2.0f, 0.0f, 0.0f, 0.0f};
    // Current size, the size a respawn restores, and the size mode; mode 0 keeps the size
    // constant.
    r.particleSize = {7.0f, 9.0f, 0.0f, 0.0f};
    r.particleAlpha = {0.5f, 0.0f, 0.0f, 0.0f};
    return r;
}

// Base() after one live tick: every position component moves, only velo.y falls.
void Moved(ParticleRecord& r) {
    // Each component adds velo * 0.01, for example 1 + 100 * 0.01 = 2. The y value uses the old
    // velocity: 2 + 200 * 0.01 = 4, where the reduced 190 would give 3.9. Life and size are left
    // to the cases.
    r.pos = {2.0f, 4.0f, 0.0f, 4.5f};
    r.velo.y = 190.0f;
}

// The values come from the record itself: life.z and life.w, the Initial vectors, and
// particleSize.y. Nothing moves or falls in the respawn tick.
void Respawned(ParticleRecord& r) {
    r.life.x = 900.0f;
    r.life.y = 66.0f;
    r.pos = r.Initialpos;
    r.velo = r.Initialvelo;
    r.particleSize.x = 9.0f;
}

TEST(ParticleUpdate, OneTick) {
    struct Case {
        const char* name;
        // Plain function pointers, so the lambdas in the table must not capture anything.
        void (*input)(ParticleRecord&);
        void (*expected)(ParticleRecord&); // applied to the input
    };
    const Case cases[] = {
        {"live", [](ParticleRecord&) {},
         [](ParticleRecord& r) {
             Moved(r);
             // One tick takes 33 from life: 500 - 33 = 467.
             r.life.x = 467.0f;
         }},
        {"life exactly 33 dies", [](ParticleRecord& r) { r.life.x = 33.0f; },
         [](ParticleRecord& r) {
             Moved(r);
             // The branch depends on life before the subtraction, so the particle still moves in
             // the tick that ends its life.
             r.life.x = 0.0f;
         }},
        {"life 33.5 keeps half a millisecond", [](ParticleRecord& r) { r.life.x = 33.5f; },
         [](ParticleRecord& r) {
             Moved(r);
             // What remains is above zero, so the next tick would be a live one too.
             r.life.x = 0.5f;
         }},
        {"life just above 0 still moves", [](ParticleRecord& r) { r.life.x = 1e-30f; },
         [](ParticleRecord& r) {
             Moved(r);
             // Life is held at 0 instead of going to about -33.
             r.life.x = 0.0f;
         }},
        {"infinite life stays infinite", [](ParticleRecord& r) { r.life.x = kInf; },
         [](ParticleRecord& r) { Moved(r); }},
        {"waiting counts down, frozen", [](ParticleRecord& r) { r.life.x = 0.0f; },
         [](ParticleRecord& r) { r.life.y = 44.0f; }},
        {"negative life waits and keeps its value", [](ParticleRecord& r) { r.life.x = -5.0f; },
         [](ParticleRecord& r) { r.life.y = 44.0f; }},
        {"negative zero life waits", [](ParticleRecord& r) { r.life.x = -0.0f; },
         [](ParticleRecord& r) { r.life.y = 44.0f; }},
        {"NaN life waits and stays NaN", [](ParticleRecord& r) { r.life.x = kNaN; },
         [](ParticleRecord& r) { r.life.y = 44.0f; }},
        {"delay 33.5 counts down once more",
         [](ParticleRecord& r) {
             r.life.x = 0.0f;
             r.life.y = 33.5f;
         },
         [](ParticleRecord& r) { r.life.y = 0.5f; }},
        {"delay exactly 33 respawns",
         [](ParticleRecord& r) {
             r.life.x = 0.0f;
             // Nothing is left after this tick's 33, so the respawn happens in this very tick, not
             // in the next.
             r.life.y = 33.0f;
         },
         Respawned},
        {"no delay respawns",
         [](ParticleRecord& r) {
             r.life.x = 0.0f;
             r.life.y = 0.0f;
         },
         Respawned},
        {"NaN delay respawns",
         [](ParticleRecord& r) {
             r.life.x = 0.0f;
             // A NaN delay must not count as still running, or the particle would never come back.
             r.life.y = kNaN;
         },
         Respawned},
        {"respawn ignores size mode and gravity",
         [](ParticleRecord& r) {
             // With gravity or growth applied on top, velo.y would be -4 instead of 6 and the size
             // 10 instead of 9.
             r.life.x = -1.0f;
             r.life.y = 1.0f;
             r.particleSize.z = 1.0f;
         },
         Respawned},
        {"size mode 1 grows", [](ParticleRecord& r) { r.particleSize.z = 1.0f; },
         [](ParticleRecord& r) {
             Moved(r);
             r.life.x = 467.0f;
             r.particleSize.x = 8.0f;
         }},
        {"size mode 1.9 truncates to grow", [](ParticleRecord& r) { r.particleSize.z = 1.9f; },
         [](ParticleRecord& r) {
             Moved(r);
             r.life.x = 467.0f;
             // The mode is cut to a whole number before it is compared, so 1.9 acts as 1 and the
             // size goes from 7 to 8.
             r.particleSize.x = 8.0f;
         }},
        {"size mode 2.5 truncates to shrink", [](ParticleRecord& r) { r.particleSize.z = 2.5f; },
         [](ParticleRecord& r) {
             Moved(r);
             r.life.x = 467.0f;
             r.particleSize.x = 6.0f;
         }},
        {"size mode 2 stops at exactly zero",
         [](ParticleRecord& r) {
             r.particleSize.z = 2.0f;
             r.particleSize.x = 0.0f;
         },
         [](ParticleRecord& r) {
             Moved(r);
             r.life.x = 467.0f;
         }},
        {"size mode 2 stops at negative zero too",
         [](ParticleRecord& r) {
             r.particleSize.z = 2.0f;
             // -0.0 equals 0.0, so shrinking stops here as well, and the byte comparison also
             // requires the sign to survive.
             r.particleSize.x = -0.0f;
         },
         [](ParticleRecord& r) {
             Moved(r);
             r.life.x = 467.0f;
         }},
        {"size mode 0.99 is constant", [](ParticleRecord& r) { r.particleSize.z = 0.99f; },
         [](ParticleRecord& r) {
             Moved(r);
             r.life.x = 467.0f;
         }},
        {"size mode -1 is constant", [](ParticleRecord& r) { r.particleSize.z = -1.0f; },
         [](ParticleRecord& r) {
             Moved(r);
             r.life.x = 467.0f;
         }},
        {"size mode 3 is constant", [](ParticleRecord& r) { r.particleSize.z = 3.0f; },
         [](ParticleRecord& r) {
             Moved(r);
             r.life.x = 467.0f;
         }},
        {"size mode NaN is constant", [](ParticleRecord& r) { r.particleSize.z = kNaN; },
         [](ParticleRecord& r) {
             Moved(r);
             r.life.x = 467.0f;
         }},
        {"size mode 2^33 saturates and is constant", [](ParticleRecord& r) { r.particleSize.z = 4294967296.0f * 2.0f; },
         [](ParticleRecord& r) {
             // The conversion saturates at 4294967295, which is neither 1 nor 2, so the size
             // holds.
             Moved(r);
             r.life.x = 467.0f;
         }},
    };
    for (const Case& c : cases) {
        ParticleRecord in = Base();
        c.input(in);
        // Copied after the input was changed, so each field that the expected step leaves alone
        // must come through bit for bit.
        ParticleRecord expected = in;
        c.expected(expected);
        const ParticleRecord out = UpdateParticle(in, kGravity);
        EXPECT_TRUE(SameBytes(out, expected)) << c.name << "\n  got      " << out << "\n  expected " << expected;
    }
}

TEST(ParticleUpdate, PositionRoundsTheProductBeforeTheSum) {
    ParticleRecord in = Base();
    // With these inputs, rounding the product first and rounding once at the end give results one
    // unit in the last place apart.
    in.pos = {0.731f, 0.0f, 0.0f, 0.0f};
    in.velo = {9.25f, 1.0f, 0.0f, 0.0f};
    const ParticleRecord out = UpdateParticle(in, 0.0f);
    // A fused multiply-add or a double-precision 0.01 gives 0x3F52D0E5.
    EXPECT_EQ(std::bit_cast<uint32_t>(out.pos.x), 0x3F52D0E6u);
    // From 0 with velocity 1 the result is the step factor itself, the float nearest to 0.01.
    EXPECT_EQ(std::bit_cast<uint32_t>(out.pos.y), 0x3C23D70Au);
}

TEST(ParticleUpdate, GravityActsOnVelocityYOnly) {
    ParticleRecord in = Base();
    in.velo = {1.0f, 2.0f, 3.0f, 4.0f};
    const ParticleRecord out = UpdateParticle(in, 0.25f);
    EXPECT_EQ(out.velo.x, 1.0f);
    EXPECT_EQ(out.velo.y, 1.75f);
    EXPECT_EQ(out.velo.z, 3.0f);
    EXPECT_EQ(out.velo.w, 4.0f);
    // The position used the velocity from before this tick's pull.
    EXPECT_EQ(out.pos.y, UpdateParticle(in, 0.0f).pos.y);
}

// Life and delay after each tick, and where the particle stands.
struct Tick {
    float lifeX;
    float lifeY;
    bool atStart; // back at Initialpos with Initialvelo
};

// Takes the record by value, so the caller's copy stays as it was. Entry 0 is the state after the
// first tick, not the start.
std::vector<Tick> RunTicks(ParticleRecord r, int ticks) {
    std::vector<Tick> out;
    for (int i = 0; i < ticks; ++i) {
        r = UpdateParticle(r, kGravity);
        const bool atStart = std::memcmp(&r.pos, &r.Initialpos, sizeof(Float4)) == 0 &&
                             std::memcmp(&r.velo, &r.Initialvelo, sizeof(Float4)) == 0;
        out.push_back({r.life.x, r.life.y, atStart});
    }
    return out;
}

void ExpectTicks(const std::vector<Tick>& got, const std::vector<Tick>& expected) {
    // Ends this helper on a size mismatch, before the loop could index past the shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].lifeX, expected[i].lifeX) << "tick " << i + 1;
        EXPECT_EQ(got[i].lifeY, expected[i].lifeY) << "tick " << i + 1;
        EXPECT_EQ(got[i].atStart, expected[i].atStart) << "tick " << i + 1;
    }
}

TEST(ParticleUpdate, FiveTickCycleWithoutDelay) {
    ParticleRecord r = Base();
    r.life = {100.0f, 0.0f, 100.0f, 0.0f};
    // Life lasts four ticks, since 1 - 33 is held at 0 in the fourth. The fifth finds life and
    // delay at 0 and respawns, so the period is 4 + 1 ticks.
    ExpectTicks(RunTicks(r, 10), {{67, 0, false},
                                  {34, 0, false},
                                  {1, 0, false},
                                  {0, 0, false},
                                  {100, 0, true},
                                  {67, 0, false},
                                  {34, 0, false},
                                  {1, 0, false},
                                  {0, 0, false},
                                  {100, 0, true}});
}

TEST(ParticleUpdate, EightTickCycleWithDelay) {
    ParticleRecord r = Base();
    r.life = {100.0f, 100.0f, 100.0f, 100.0f};
    const std::vector<Tick> ticks = RunTicks(r, 16);
    // The delay stands still while life runs, then takes four ticks of its own, the last of which
    // respawns: 4 + 4 = 8. Rows 9 to 16 repeat the first eight, which shows that the respawn
    // restored both counters.
    ExpectTicks(ticks, {{67, 100, false},
                        {34, 100, false},
                        {1, 100, false},
                        {0, 100, false},
                        {0, 67, false},
                        {0, 34, false},
                        {0, 1, false},
                        {100, 100, true},
                        {67, 100, false},
                        {34, 100, false},
                        {1, 100, false},
                        {0, 100, false},
                        {0, 67, false},
                        {0, 34, false},
                        {0, 1, false},
                        {100, 100, true}});
}

TEST(ParticleUpdate, WaitingParticleStaysFrozen) {
    ParticleRecord r = Base();
    r.life = {100.0f, 100.0f, 100.0f, 100.0f};
    // Four ticks use up a life of 100 and leave the delay untouched.
    for (int i = 0; i < 4; ++i)
        r = UpdateParticle(r, kGravity);
    const ParticleRecord dead = r;
    // Three ticks bring the delay to 67, 34 and 1; a fourth would respawn the particle and end the
    // freeze.
    for (int i = 0; i < 3; ++i) {
        r = UpdateParticle(r, kGravity);
        EXPECT_EQ(std::memcmp(&r.pos, &dead.pos, sizeof(Float4)), 0);
        EXPECT_EQ(std::memcmp(&r.velo, &dead.velo, sizeof(Float4)), 0);
        EXPECT_EQ(r.particleSize.x, dead.particleSize.x);
    }
}

TEST(ParticleUpdate, ShrinkingSize) {
    struct Case {
        float start;
        std::vector<float> sizes;
    };
    // Shrinking stops at exactly zero and not below it. From 5 the size lands on 0 and stays; from
    // 0.5 it steps over zero to -0.5 and keeps falling.
    const Case cases[] = {
        {5.0f, {4.0f, 3.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
        {0.5f, {-0.5f, -1.5f, -2.5f, -3.5f}},
    };
    for (const Case& c : cases) {
        ParticleRecord r = Base();
        // Long enough that no respawn resets the size: seven ticks take 231.
        r.life.x = 10000.0f;
        r.particleSize = {c.start, c.start, 2.0f, 0.0f};
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            r = UpdateParticle(r, kGravity);
            EXPECT_EQ(r.particleSize.x, c.sizes[i]) << "from " << c.start << ", tick " << i + 1;
        }
    }
}

TEST(ParticleUpdate, RespawnRestoresTheSizeGivenAtRespawn) {
    ParticleRecord r = Base();
    // Life goes 40, 7, 0 while the size grows 20, 21, 22. The third tick respawns and takes the
    // size back from particleSize.y.
    r.life = {40.0f, 0.0f, 40.0f, 0.0f};
    r.particleSize = {20.0f, 20.0f, 1.0f, 0.0f};
    r = UpdateParticle(r, kGravity);
    r = UpdateParticle(r, kGravity);
    EXPECT_EQ(r.particleSize.x, 22.0f);
    r = UpdateParticle(r, kGravity);
    EXPECT_EQ(r.particleSize.x, 20.0f);
    EXPECT_EQ(r.life.x, 40.0f);
}

TEST(ParticleUpdate, TruncateToUnsigned) {
    struct Case {
        float value;
        uint32_t expected;
    };
    // Values below 1 and NaN give 0, and values from 2^32 up give the largest uint32_t. A bare C++
    // cast is undefined for NaN and for values out of range, so the function has to settle these
    // cases itself.
    const Case cases[] = {
        {0.0f, 0u},
        {-0.0f, 0u},
        {0.99f, 0u},
        {1.0f, 1u},
        {1.9f, 1u},
        {2.5f, 2u},
        {-0.5f, 0u},
        {-1.0f, 0u},
        {-kInf, 0u},
        {kNaN, 0u},
        {-kNaN, 0u},
        {16777217.0f, 16777216u},     // rounds to 2^24 as a float already
        {4294967040.0f, 4294967040u}, // the largest float below 2^32
        {4294967296.0f, 4294967295u},
        {1e30f, 4294967295u},
        {kInf, 4294967295u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TruncateToUnsigned(c.value), c.expected) << c.value;
}

TEST(ParticleUpdate, ArrayFormWritesExactlyCountRecords) {
    std::vector<ParticleRecord> in(3, Base());
    // One record for each outcome: the first lives, the second waits with its delay of 77, the
    // third has no delay left and respawns.
    in[1].life.x = 0.0f;
    in[2].life = {0.0f, 0.0f, 900.0f, 66.0f};
    ParticleRecord guard;
    std::memset(&guard, 0x5C, sizeof(guard));
    // The fourth slot lies past the count of 3 and must keep its fill.
    std::vector<ParticleRecord> out(4, guard);
    UpdateParticles(in.data(), out.data(), 3, kGravity);

    ParticleRecord live = in[0], waiting = in[1], respawned = in[2];
    Moved(live);
    live.life.x = 467.0f;
    waiting.life.y = 44.0f;
    Respawned(respawned);
    EXPECT_TRUE(SameBytes(out[0], live)) << out[0];
    EXPECT_TRUE(SameBytes(out[1], waiting)) << out[1];
    EXPECT_TRUE(SameBytes(out[2], respawned)) << out[2];
    EXPECT_TRUE(SameBytes(out[3], guard));
}

} // namespace
} // namespace lumivo
