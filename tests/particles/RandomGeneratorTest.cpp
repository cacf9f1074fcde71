// The generator's recurrence and its per-thread state.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "particles/RandomGenerator.h"

namespace lumivo {
namespace {

// Checks the random generator against known values and shows that each thread has its own state.
// Draws advances the calling thread's sequence, so a test seeds first and consecutive calls
// continue where the last one stopped.
std::vector<int32_t> Draws(int n) {
    std::vector<int32_t> values;
    for (int i = 0; i < n; ++i)
        values.push_back(NextRandom());
    return values;
}

TEST(RandomGenerator, SeedOneGivesTheKnownSequence) {
    SeedRandom(1);
    EXPECT_EQ(Draws(5), (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), 41) << "re-seeding restarts the sequence";
}

TEST(RandomGenerator, StateWrapsModuloTwoToThe32) {
    // 0xFFFFFFFF * 214013 + 2531011 wraps to 2316998, whose bits 16 up are 35.
    SeedRandom(0xFFFFFFFFu);
    EXPECT_EQ(NextRandom(), 35);
    SeedRandom(0);
    // From seed 0 the state becomes 2531011, whose bits 16 up are 38.
    EXPECT_EQ(NextRandom(), 38);
}

// A jump of n draws lands where n single draws do, for jumps far and near.
TEST(RandomGenerator, AJumpAheadIsThatManyDraws) {
    for (uint32_t seed : {1u, 0u, 0xFFFFFFFFu, 123456789u}) {
        SetRandomState(seed);
        uint64_t drawn = 0;
        for (uint64_t jump : {0ull, 1ull, 2ull, 3ull, 25ull, 1000ull, 65537ull}) {
            for (; drawn < jump; ++drawn)
                NextRandom();
            EXPECT_EQ(RandomStateAfter(seed, jump), RandomState()) << seed << " " << jump;
        }
    }
    // The period is 2^32: a jump of that many draws comes back.
    EXPECT_EQ(RandomStateAfter(77u, 1ull << 32), 77u);
}

TEST(RandomGenerator, DrawsStayInRange) {
    SeedRandom(12345);
    for (int32_t v : Draws(100000)) {
        ASSERT_GE(v, 0);
        // A draw has 15 bits, hence the limit of 32767.
        ASSERT_LE(v, 32767);
    }
}

TEST(RandomGenerator, FreshThreadStartsAsIfSeededWithOne) {
    // A seed other than 1, so that a new thread inheriting this state would not give 41.
    SeedRandom(999);
    int32_t first = -1;
    std::thread([&] { first = NextRandom(); }).join();
    EXPECT_EQ(first, 41);
}

TEST(RandomGenerator, AnotherThreadDoesNotDisturbThisThreadsSequence) {
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), 41);
    std::vector<int32_t> other;
    std::thread([&] {
        SeedRandom(7);
        other = Draws(1000);
    }).join();
    // The sequence goes on with its second value, despite the other thread's seeding and 1000
    // draws.
    EXPECT_EQ(Draws(4), (std::vector<int32_t>{18467, 6334, 26500, 19169}));

    SeedRandom(7);
    EXPECT_EQ(Draws(1000), other) << "the other thread ran the same recurrence from its own seed";
}

} // namespace
} // namespace lumivo
