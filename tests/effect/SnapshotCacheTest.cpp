// The snapshot cache's slots and its memory bound.
#include <gtest/gtest.h>

#include <vector>

#include "effect/SnapshotCache.h"

namespace {

using lumivo::ParticleRecord;
using lumivo::SnapshotCache;

std::vector<ParticleRecord> Records(size_t count, float marker) {
    std::vector<ParticleRecord> r(count, ParticleRecord{});
    for (auto& p : r)
        p.pos.x = marker;
    return r;
}

TEST(SnapshotCache, SlotsGrowAndNewestAtOrBelowSkipsEmptyOnes) {
    SnapshotCache cache;
    EXPECT_EQ(cache.NewestAtOrBelow(3), -1);
    const auto a = Records(4, 1), b = Records(4, 2);
    cache.Store(0, a.data(), a.size());
    cache.Store(2, b.data(), b.size());
    // Counts up to the highest slot used, so the empty slot 1 is included.
    EXPECT_EQ(cache.SlotCount(), 3u);
    EXPECT_EQ(cache.NewestAtOrBelow(1), 0);
    EXPECT_EQ(cache.NewestAtOrBelow(2), 2);
    EXPECT_EQ(cache.NewestAtOrBelow(99), 2);
    cache.Store(2, a.data(), a.size()); // replaced, not kept
    EXPECT_EQ(cache.Records(2)[0].pos.x, 1.0f);
    // Slots 0 and 2 hold four records each; the four that were replaced no longer count.
    EXPECT_EQ(cache.StoredBytes(), 8 * sizeof(ParticleRecord));
    cache.Clear();
    EXPECT_EQ(cache.SlotCount(), 0u);
    EXPECT_EQ(cache.StoredBytes(), 0u);
}

TEST(SnapshotCache, BudgetEvictsEvenlyAndKeepsSlotZero) {
    const size_t perSlot = 10 * sizeof(ParticleRecord);
    SnapshotCache cache(5 * perSlot);
    const auto r = Records(10, 0);
    for (size_t slot = 0; slot <= 40; ++slot) {
        cache.Store(slot, r.data(), r.size());
        EXPECT_LE(cache.StoredBytes(), 5 * perSlot);
        EXPECT_TRUE(cache.IsStored(0));
        // The slot just stored must survive its own eviction pass, as slot 0 does, so older slots
        // in between make room.
        EXPECT_TRUE(cache.IsStored(slot));
    }
    // The kept slots cover the range without a gap much wider than an even split.
    size_t previous = 0, widest = 0;
    for (size_t slot = 1; slot <= 40; ++slot)
        if (cache.IsStored(slot)) {
            widest = std::max(widest, slot - previous);
            previous = slot;
        }
    EXPECT_LE(widest, 20u);
    EXPECT_GE(cache.NewestAtOrBelow(39), 20);
}

TEST(SnapshotCache, SlotZeroStaysEvenOverBudget) {
    SnapshotCache cache(sizeof(ParticleRecord));
    const auto r = Records(3, 7);
    cache.Store(0, r.data(), r.size());
    // Six records now stand against a budget of one, but slot 0 and the newest slot are both
    // exempt. Slot 1 loses that protection once slot 2 is stored.
    cache.Store(1, r.data(), r.size());
    EXPECT_TRUE(cache.IsStored(0));
    EXPECT_TRUE(cache.IsStored(1));
    cache.Store(2, r.data(), r.size());
    EXPECT_TRUE(cache.IsStored(0));
    EXPECT_FALSE(cache.IsStored(1));
    EXPECT_TRUE(cache.IsStored(2));
}

} // namespace
