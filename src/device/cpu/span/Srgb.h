// Conversions between 8-bit channels and the float values the pipeline blends: the
// sRGB transfer curve of IEC 61966-2-1 (exact, through tables) and plain unorm.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace lumivo::device::cpu {

// The curve itself, in double precision.
double SrgbDecodeExact(double encoded);
double SrgbEncodeExact(double linear);

// Byte an exact encoder gives a float: round-to-nearest of 255 x encode(x), with x
// clamped to [0, 1] (NaN as 0). Slow; the tables reproduce it.
uint8_t SrgbEncodeByteExact(float linear);

// The encode table is indexed by the top 16 bits of a float in [0, 1]: its exponent
// and 7 mantissa bits. Buckets are narrower than the gap between two neighbouring
// rounding boundaries, so each holds at most one; floats below 2^-13 all encode to 0.
inline constexpr uint32_t kEncodeBucketShift = 16;
inline constexpr int32_t kEncodeFirstBucket = 0x3900; // 2^-13 >> kEncodeBucketShift
inline constexpr int32_t kEncodeBuckets = (0x3F800000 >> kEncodeBucketShift) - kEncodeFirstBucket + 1;
// An entry: the byte of the bucket's first float << 17, plus the low 16 bits of the
// first float of the bucket that encodes one higher, or 0x10000 when there is none.
inline constexpr uint32_t kEncodeByteShift = 17;
inline constexpr uint32_t kEncodeNoBoundary = 0x10000;

struct SrgbTables {
    float Decode[256]; // linear value of each sRGB byte
    // DecodeBytes[k][b]: byte k (from the least significant) of Decode[b]'s bits, so
    // that byte permutes can look up many bytes at once.
    alignas(64) uint8_t DecodeBytes[4][256];
    float UnormDecode[256]; // byte / 255
    // Threshold[b]: the smallest float whose encoding is above b (b = 0..254).
    float Threshold[255];
    // Its bytes by plane as DecodeBytes holds Decode's (entry 255: infinity).
    alignas(64) uint8_t ThresholdBytes[4][256];
    uint32_t Encode[kEncodeBuckets];
};

// Built on first use; hot loops keep the reference rather than asking per pixel.
const SrgbTables& GetSrgbTables();

inline float SrgbByteToLinear(uint8_t b) { return GetSrgbTables().Decode[b]; }
inline float UnormByteToFloat(uint8_t b) { return GetSrgbTables().UnormDecode[b]; }

// Byte of the bit pattern of a float already clamped to [0, 1] (+0 included).
inline uint8_t EncodeSrgbBits(const uint32_t* encode, uint32_t bits) {
    int32_t bucket = int32_t(bits >> kEncodeBucketShift) - kEncodeFirstBucket;
    bucket = bucket > 0 ? bucket : 0;
    const uint32_t e = encode[bucket];
    return uint8_t((e >> kEncodeByteShift) + uint32_t((bits & 0xFFFFu) >= (e & 0x1FFFFu)));
}

// Equal to SrgbEncodeByteExact for every float.
inline uint8_t LinearToSrgbByte(const SrgbTables& t, float linear) {
    float x = linear > 0.0f ? linear : 0.0f; // also NaN
    x = x < 1.0f ? x : 1.0f;
    return EncodeSrgbBits(t.Encode, std::bit_cast<uint32_t>(x));
}
inline uint8_t LinearToSrgbByte(float linear) { return LinearToSrgbByte(GetSrgbTables(), linear); }

// Round-to-nearest of 255 x, x clamped to [0, 1] (NaN as 0).
uint8_t FloatToUnormByte(float value);

// The same for a value already in [0, 1]: 255 x is exact in double precision, and
// truncation of a non-negative value is its floor.
inline uint8_t UnitFloatToUnormByte(float value) { return uint8_t(int32_t(double(value) * 255.0 + 0.5)); }

} // namespace lumivo::device::cpu
