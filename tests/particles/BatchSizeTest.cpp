// The batch-size rule at its boundaries and for every preset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "particles/BatchSize.h"
#include "particles/Presets.h"

namespace lumivo {
namespace {

TEST(BatchSize, Boundaries) {
    struct Case {
        float interval;
        int32_t expected;
    };
    const Case cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {-5.0f, 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {10.0f, 3},
        {1.0f, 33},
        // The float nearest 33.366 lies above it: a full tick.
        {33.366f, 1},
        {100.0f, 1},
        {std::numeric_limits<float>::infinity(), 1},
        // The float nearest half a tick lies slightly above the exact half.
        {static_cast<float>(33.366 / 2.0), 1},
        {std::nextafter(static_cast<float>(33.366 / 2.0), 0.0f), 2},
        {0.01f, 3336},
        // Quotients beyond int32 saturate instead of overflowing the conversion.
        {1e-30f, std::numeric_limits<int32_t>::max()},
        {std::numeric_limits<float>::denorm_min(), std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatchSizeFor(c.interval), c.expected) << "interval " << c.interval;
}

TEST(BatchSize, EveryPreset) {
    const int32_t expected[kPresetCount] = {3, 33, 4, 22, 2, 6, 3336};
    for (int32_t i = 0; i < kPresetCount; ++i) {
        EmitterParams emitter;
        ASSERT_TRUE(ApplyPresetValues(i, emitter));
        EXPECT_EQ(BatchSizeFor(emitter.EmissionInterval), expected[i]) << PresetName(i);
    }
}

} // namespace
} // namespace lumivo
