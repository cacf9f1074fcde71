// sRGB and unorm conversions: the tables against the IEC 61966-2-1 curve.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "device/cpu/span/Srgb.h"

namespace lumivo::device::cpu {
namespace {

// Checks the conversions between bytes and linear floats against the curve computed in double
// precision. Decoding is compared with no tolerance for all 256 bytes. Encoding is checked by
// round trip, on both sides of each threshold, on random floats, and on NaN, infinities and values
// outside [0, 1]. The tests share only the constant tables, so their order does not matter.
double Curve(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

TEST(Srgb, DecodeTableIsTheCurveForEveryByte) {
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(SrgbByteToLinear(uint8_t(b)), float(Curve(b / 255.0))) << b;
        EXPECT_EQ(UnormByteToFloat(uint8_t(b)), float(b) / 255.0f) << b;
    }
    EXPECT_EQ(SrgbByteToLinear(0), 0.0f);
    EXPECT_EQ(SrgbByteToLinear(255), 1.0f);
}

TEST(Srgb, EncodeRoundTripsEveryDecodedByte) {
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(LinearToSrgbByte(SrgbByteToLinear(uint8_t(b))), b) << b;
}

TEST(Srgb, EncodeSwitchesAtTheRoundingBoundaryOfEveryByte) {
    // The boundary between b and b + 1 is where 255 x encode(x) crosses b + 0.5.
    const SrgbTables& t = GetSrgbTables();
    for (int b = 0; b < 255; ++b) {
        // Threshold[b] must be the smallest float that encodes to b + 1, so its neighbour one step
        // below still has to give b. There are 255 such boundaries, since byte 255 has none above
        // it.
        const float at = t.Threshold[b];
        const float below = std::nextafter(at, 0.0f);
        EXPECT_EQ(LinearToSrgbByte(at), b + 1) << b;
        EXPECT_EQ(LinearToSrgbByte(below), b) << b;
        const double boundary = b + 0.5;
        EXPECT_GE(255.0 * SrgbEncodeExact(at), boundary) << b;
        EXPECT_LT(255.0 * SrgbEncodeExact(below), boundary) << b;
    }
}

TEST(Srgb, EncodeMatchesTheCurveOnRandomValues) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> bits(0, std::bit_cast<uint32_t>(1.0f));
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (int i = 0; i < 200000; ++i) {
        // Non-negative floats sort like their bit patterns, so odd rounds reach tiny values about
        // as often as large ones, while even rounds spread evenly by value.
        const float x = i % 2 ? std::bit_cast<float>(bits(rng)) : uniform(rng);
        ASSERT_EQ(LinearToSrgbByte(x), SrgbEncodeByteExact(x)) << x;
    }
}

TEST(Srgb, EncodeOfKnownValuesAndOutOfRange) {
    struct Case {
        float Linear;
        int Byte;
    };
    const Case cases[] = {
        {0.0f, 0},       {1.0f, 255},    {0.5f, 188}, // 255 x 0.7354 = 187.52
        {-0.25f, 0},     {2.0f, 255},    {NAN, 0},
        {INFINITY, 255}, {-INFINITY, 0}, {0.0031308f * 0.5f, 5}, // linear segment: 255 x 12.92 x 0.0015654 = 5.16
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinearToSrgbByte(c.Linear), c.Byte) << c.Linear;
}

TEST(Srgb, UnormEncodeRoundsToNearest) {
    struct Case {
        float Value;
        int Byte;
    };
    // For example 0.75 x 255 = 191.25 gives 191, and the exact half 0.5 x 255 = 127.5 goes up to
    // 128.
    const Case cases[] = {
        {0.75f, 191}, {0.5f, 128}, {127.4f / 255.0f, 127}, {127.6f / 255.0f, 128}, {1.5f, 255}, {-1.0f, 0},
        {NAN, 0},     {1.0f, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatToUnormByte(c.Value), c.Byte) << c.Value;
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(FloatToUnormByte(UnormByteToFloat(uint8_t(b))), b);
}

} // namespace
} // namespace lumivo::device::cpu
