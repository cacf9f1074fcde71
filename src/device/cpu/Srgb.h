// Conversions between 8-bit channels and the float values the pipeline blends: the
// sRGB transfer curve of IEC 61966-2-1 (exact, through tables) and plain unorm.
#pragma once

#include <cstdint>

namespace lumivo::device::cpu {

// The curve itself, in double precision.
double SrgbDecodeExact(double encoded);
double SrgbEncodeExact(double linear);

// Byte an exact encoder gives a float: round-to-nearest of 255 x encode(x), with x
// clamped to [0, 1] (NaN as 0). Slow; the tables reproduce it.
uint8_t SrgbEncodeByteExact(float linear);

struct SrgbTables {
    float Decode[256];      // linear value of each sRGB byte
    float UnormDecode[256]; // byte / 255
    // Threshold[b]: the smallest float whose encoding is above b (b = 0..254).
    float Threshold[255];
    // Encoding of k / 4096 for k = 0..4096: a value's byte is found by walking the
    // thresholds from its bucket's start, a step at most in practice.
    uint8_t BucketStart[4097];
};

// Built on first use; hot loops keep the reference rather than asking per pixel.
const SrgbTables& GetSrgbTables();

inline float SrgbByteToLinear(uint8_t b) { return GetSrgbTables().Decode[b]; }
inline float UnormByteToFloat(uint8_t b) { return GetSrgbTables().UnormDecode[b]; }

// Equal to SrgbEncodeByteExact for every float.
inline uint8_t LinearToSrgbByte(const SrgbTables& t, float linear) {
    float x = linear > 0.0f ? linear : 0.0f; // also NaN
    x = x < 1.0f ? x : 1.0f;
    uint32_t b = t.BucketStart[uint32_t(x * 4096.0f)];
    while (b < 255 && x >= t.Threshold[b])
        ++b;
    return uint8_t(b);
}
inline uint8_t LinearToSrgbByte(float linear) { return LinearToSrgbByte(GetSrgbTables(), linear); }
// Round-to-nearest of 255 x, x clamped to [0, 1] (NaN as 0).
uint8_t FloatToUnormByte(float value);

} // namespace lumivo::device::cpu
