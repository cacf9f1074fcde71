// sRGB and unorm conversion tables, built once from the exact curve.
#include "device/cpu/span/Srgb.h"

#include <bit>
#include <cmath>

namespace lumivo::device::cpu {

double SrgbDecodeExact(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double SrgbEncodeExact(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }

namespace {

float Clamp01(float x) {
    if (!(x > 0.0f)) return 0.0f; // also NaN
    return x < 1.0f ? x : 1.0f;
}

SrgbTables BuildTables() {
    SrgbTables t{};
    for (int b = 0; b < 256; ++b) {
        t.Decode[b] = float(SrgbDecodeExact(b / 255.0));
        t.UnormDecode[b] = float(b) / 255.0f;
        const uint32_t bits = std::bit_cast<uint32_t>(t.Decode[b]);
        for (int k = 0; k < 4; ++k)
            t.DecodeBytes[k][b] = uint8_t(bits >> (8 * k));
    }
    // Positive floats order like their bit patterns, so search the bits.
    for (int b = 0; b < 255; ++b) {
        uint32_t lo = 0, hi = std::bit_cast<uint32_t>(1.0f); // encode(hi) = 255 > b
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (SrgbEncodeByteExact(std::bit_cast<float>(mid)) > b)
                hi = mid;
            else
                lo = mid + 1;
        }
        t.Threshold[b] = std::bit_cast<float>(lo);
    }
    for (int b = 0; b < 256; ++b) {
        const uint32_t bits = b < 255 ? std::bit_cast<uint32_t>(t.Threshold[b]) : std::bit_cast<uint32_t>(INFINITY);
        for (int k = 0; k < 4; ++k)
            t.ThresholdBytes[k][b] = uint8_t(bits >> (8 * k));
    }
    // Each bucket starts at the byte of its first float; the threshold inside it, if
    // any, adds one from there on. The tests prove every bucket against the curve.
    int next = 0; // first threshold above the current bucket's first float
    for (int32_t k = 0; k < kEncodeBuckets; ++k) {
        const uint32_t top = uint32_t(k + kEncodeFirstBucket);
        const uint32_t first = top << kEncodeBucketShift;
        const uint32_t base = SrgbEncodeByteExact(std::bit_cast<float>(first));
        while (next < 255 && std::bit_cast<uint32_t>(t.Threshold[next]) <= first)
            ++next;
        uint32_t boundary = kEncodeNoBoundary;
        if (next < 255 && (std::bit_cast<uint32_t>(t.Threshold[next]) >> kEncodeBucketShift) == top)
            boundary = std::bit_cast<uint32_t>(t.Threshold[next]) & 0xFFFFu;
        t.Encode[k] = (base << kEncodeByteShift) | boundary;
    }
    return t;
}

} // namespace

uint8_t SrgbEncodeByteExact(float linear) {
    const double e = SrgbEncodeExact(double(Clamp01(linear)));
    const double r = std::floor(e * 255.0 + 0.5);
    return uint8_t(r < 0.0 ? 0.0 : (r > 255.0 ? 255.0 : r));
}

const SrgbTables& GetSrgbTables() {
    static const SrgbTables tables = BuildTables();
    return tables;
}

uint8_t FloatToUnormByte(float value) { return uint8_t(std::floor(double(Clamp01(value)) * 255.0 + 0.5)); }

} // namespace lumivo::device::cpu
