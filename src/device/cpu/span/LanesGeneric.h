// The lane layer in GCC's generic vectors, sixteen lanes, for the tests: it runs the
// kernel's sixteen-lane chunk logic on any machine, checked against the portable
// kernel. Each operation does what the AVX-512 one does, NaNs and rounding included,
// in plain per-lane code where the vectors have no operator.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "device/cpu/span/LaneTags.h"

namespace lumivo::device::cpu::lanes::generic {

// Stands in for the vector layers' operations on two 64-byte vector types, one of floats and one
// of integers, with the DF and DI tags picking the overload where the arguments alone cannot.
// Comparisons give an integer vector as mask, which the selects, masked loads and reductions take
// lane by lane. Record loads go in steps: Words spills a vector of byte offsets, LoadTransposed4
// or LoadRecords8 reads a record per lane, and the result comes out as one register per float of
// the record. No state is kept between calls.
inline constexpr int32_t kLanes = 16;
// Mask is the same type as VI, so the And for integers serves masks too; a second overload would
// be a redefinition.
inline constexpr bool kNativeMasks = false;
inline constexpr bool kBytePermutes = true;
// Both widths of grey texel window, so that the tests take both.
inline constexpr bool kOneTableWindows = true;
inline constexpr bool kTwoTableWindows = true;
// Blocks are tested one by one, as in the AVX2 layer.
inline constexpr bool kSideBySideCellTest = false;

using VF = float __attribute__((vector_size(64)));
using VI = int32_t __attribute__((vector_size(64)));
using Mask = VI; // -1 in the lanes that are set

namespace detail {
// Fills v by calling f(k) for each lane k in turn; since every lane is assigned, v can start
// uninitialised.
template <class V, class F> LANES_INLINE V EachLane(F f) {
    V v;
    for (int32_t k = 0; k < kLanes; ++k)
        v[k] = f(k);
    return v;
}
} // namespace detail

LANES_INLINE VF Set(DF, float x) {
    return detail::EachLane<VF>([&](int32_t) { return x; });
}
LANES_INLINE VF Zero(DF) { return Set(df, 0.0f); }
LANES_INLINE VF Add(VF a, VF b) { return a + b; }
LANES_INLINE VF Sub(VF a, VF b) { return a - b; }
LANES_INLINE VF Mul(VF a, VF b) { return a * b; }
LANES_INLINE VF Div(VF a, VF b) { return a / b; }
// As the instructions: b where either is NaN (or both are zeros).
LANES_INLINE VF Min(VF a, VF b) { return a < b ? a : b; }
// Operand order matters: Max(NaN, 1) is 1, but Max(1, NaN) is NaN, since a failed comparison picks
// b.
LANES_INLINE VF Max(VF a, VF b) { return a > b ? a : b; }
LANES_INLINE VF Abs(VF a) {
    return detail::EachLane<VF>([&](int32_t k) { return std::fabs(a[k]); });
}
LANES_INLINE VF Floor(VF a) {
    return detail::EachLane<VF>([&](int32_t k) { return std::floor(a[k]); });
}
// std::fma rounds once whether or not the machine has the instruction, where a * b + c could round
// twice.
LANES_INLINE VF MulAdd(VF a, VF b, VF c) {
    return detail::EachLane<VF>([&](int32_t k) { return std::fma(a[k], b[k], c[k]); });
}
LANES_INLINE VF LoadU(DF, const float* p) {
    VF v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// Takes any address, but the AVX-512 Load needs p on a 64-byte boundary, so code shared with that
// layer must still align it.
LANES_INLINE VF Load(DF, const float* p) { return LoadU(df, p); }
LANES_INLINE void Store(VF v, DF, float* p) { std::memcpy(p, &v, sizeof v); }

LANES_INLINE VI Set(DI, int32_t x) {
    return detail::EachLane<VI>([&](int32_t) { return x; });
}
LANES_INLINE VI Zero(DI) { return Set(di, 0); }
LANES_INLINE VI Iota(DI, int32_t first) {
    return detail::EachLane<VI>([&](int32_t k) { return first + k; });
}
LANES_INLINE VI Add(VI a, VI b) { return a + b; }
LANES_INLINE VI Sub(VI a, VI b) { return a - b; }
// Keeps the low 32 bits of the product. The multiply is unsigned because signed overflow is
// undefined: 65536 x 65536 gives 0.
LANES_INLINE VI Mul(VI a, VI b) {
    return detail::EachLane<VI>([&](int32_t k) { return int32_t(uint32_t(a[k]) * uint32_t(b[k])); });
}
LANES_INLINE VI Min(VI a, VI b) { return a < b ? a : b; }
LANES_INLINE VI Max(VI a, VI b) { return a > b ? a : b; }
LANES_INLINE VI And(VI a, VI b) { return a & b; }
LANES_INLINE VI Or(VI a, VI b) { return a | b; }
template <int kBits> LANES_INLINE VI ShiftLeft(VI a) {
    return detail::EachLane<VI>([&](int32_t k) { return int32_t(uint32_t(a[k]) << kBits); });
}
// A logical shift: going through uint32_t brings in zeros, so -1 shifted by 24 gives 255 and not
// -1. kBits must be below 32.
template <int kBits> LANES_INLINE VI ShiftRight(VI a) {
    return detail::EachLane<VI>([&](int32_t k) { return int32_t(uint32_t(a[k]) >> kBits); });
}
LANES_INLINE int32_t GetLane(VI a) { return a[0]; }
LANES_INLINE VI BroadcastFirst(VI a) { return Set(di, a[0]); }
LANES_INLINE VI LoadU(DI, const uint32_t* p) {
    VI v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
LANES_INLINE void Store(VI v, DI, int32_t* p) { std::memcpy(p, &v, sizeof v); }
LANES_INLINE void StoreU(VI v, DI, uint32_t* p) { std::memcpy(p, &v, sizeof v); }

// Truncation, as cvttps: out of range (never so in the kernel) gives INT32_MIN.
LANES_INLINE VI ConvertTo(DI, VF a) {
    // NaN fails both comparisons and so gives INT32_MIN too. The upper bound is 2^31 because
    // INT32_MAX has no exact float.
    return detail::EachLane<VI>(
        [&](int32_t k) { return a[k] > -2147483648.0f && a[k] < 2147483648.0f ? int32_t(a[k]) : INT32_MIN; });
}
LANES_INLINE VF ConvertTo(DF, VI a) {
    return detail::EachLane<VF>([&](int32_t k) { return float(a[k]); });
}
LANES_INLINE VI BitCast(DI, VF a) { return __builtin_bit_cast(VI, a); }
LANES_INLINE VF BitCast(DF, VI a) { return __builtin_bit_cast(VF, a); }

LANES_INLINE Mask Gt(VF a, VF b) { return a > b; }
LANES_INLINE Mask Lt(VF a, VF b) { return a < b; }
LANES_INLINE Mask Le(VF a, VF b) { return a <= b; }
LANES_INLINE Mask Ge(VF a, VF b) { return a >= b; }
// Unlike the ordered comparisons above, this is true where either operand is NaN.
LANES_INLINE Mask Ne(VF a, VF b) { return a != b; }
LANES_INLINE Mask Eq(VI a, VI b) { return a == b; }
LANES_INLINE VI MaskedAdd(Mask m, VI a, VI b) { return m ? a + b : a; }
// Lane k becomes bit k: with lanes 0 and 3 set the result is 9.
LANES_INLINE uint32_t BitsFromMask(Mask m) {
    uint32_t bits = 0;
    for (int32_t k = 0; k < kLanes; ++k)
        bits |= uint32_t(m[k] != 0) << k;
    return bits;
}
// The inverse of BitsFromMask: 9 sets lanes 0 and 3 to -1. Bits 16 and up are ignored.
LANES_INLINE Mask MaskFromBits(uint32_t lanes) {
    return detail::EachLane<VI>([&](int32_t k) { return (lanes >> k) & 1 ? -1 : 0; });
}
LANES_INLINE VF IfThenElse(Mask m, VF a, VF b) { return m ? a : b; }
LANES_INLINE VI IfThenElse(Mask m, VI a, VI b) { return m ? a : b; }
LANES_INLINE VF IfThenElseZero(Mask m, VF a) { return IfThenElse(m, a, Zero(df)); }

// With no lane set the result is INT32_MAX, which leaves a further minimum unchanged;
// MaskedReduceMax likewise gives INT32_MIN.
LANES_INLINE int32_t MaskedReduceMin(Mask m, VI a) {
    int32_t r = INT32_MAX;
    for (int32_t k = 0; k < kLanes; ++k)
        if (m[k] && a[k] < r) r = a[k];
    return r;
}
LANES_INLINE int32_t MaskedReduceMax(Mask m, VI a) {
    int32_t r = INT32_MIN;
    for (int32_t k = 0; k < kLanes; ++k)
        if (m[k] && a[k] > r) r = a[k];
    return r;
}

// Lanes not set are neither read nor written.
LANES_INLINE VI MaskedLoad(Mask m, DI, const uint32_t* p) {
    return detail::EachLane<VI>([&](int32_t k) { return m[k] ? int32_t(p[k]) : 0; });
}
LANES_INLINE void BlendedStore(VI v, Mask m, DI, uint32_t* p) {
    for (int32_t k = 0; k < kLanes; ++k)
        if (m[k]) p[k] = uint32_t(v[k]);
}
// 0x80123456 becomes 0x00123456 in a set lane. The whole word is read and written back here, where
// the AVX-512 store touches byte 3 alone.
LANES_INLINE void ClearTopBytes(Mask m, uint32_t* p) {
    for (int32_t k = 0; k < kLanes; ++k)
        if (m[k]) p[k] &= 0x00FFFFFFu;
}

// Only the low four bits of an index count, as in the permute instruction: 18 reads entry 2.
LANES_INLINE VF TableLookupLanes(VF table, VI index) {
    return detail::EachLane<VF>([&](int32_t k) { return table[index[k] & (kLanes - 1)]; });
}
// The low five bits of an index pick from both tables as one of 32 entries: 20 reads hi[4], and 35
// wraps to lo[3].
LANES_INLINE VF TwoTablesLookupLanes(VF lo, VF hi, VI index) {
    return detail::EachLane<VF>([&](int32_t k) {
        const int32_t i = index[k] & (2 * kLanes - 1);
        return i < kLanes ? lo[i] : hi[i - kLanes];
    });
}

// As getexp and getmant: for positive finite floats the exponent and the mantissa in
// [1, 2); for zero, -infinity and zero.
LANES_INLINE VF GetExponent(VF a) {
    // 6.0 is 1.5 x 2^2 and gives 2. Zero is tested first because ilogb returns an integer marker
    // for it, not an infinity.
    return detail::EachLane<VF>([&](int32_t k) { return a[k] == 0.0f ? -INFINITY : float(std::ilogb(a[k])); });
}
LANES_INLINE VF GetMantissa(VF a) {
    return detail::EachLane<VF>([&](int32_t k) { return a[k] == 0.0f ? 0.0f : std::scalbn(a[k], -std::ilogb(a[k])); });
}

// Replaces all 64 bytes, four to a lane, so table must have 256 readable entries.
LANES_INLINE VI LookupBytes256(const uint8_t* table, VI bytes) {
    uint8_t b[sizeof(VI)];
    std::memcpy(b, &bytes, sizeof b);
    for (uint8_t& x : b)
        x = table[x];
    std::memcpy(&bytes, b, sizeof b);
    return bytes;
}
// Widens each of the low four bits of kPick to a byte of mask: kPick = 8 gives 0xFF000000, taking
// byte 3 from b and the rest from a.
template <uint32_t kPick> LANES_INLINE VI BlendBytesOfLanes(VI a, VI b) {
    uint32_t mask = 0;
    for (int j = 0; j < 4; ++j)
        if ((kPick >> j) & 1) mask |= 0xFFu << (8 * j);
    const VI m = Set(di, int32_t(mask));
    return (a & ~m) | (b & m);
}

// Read it through Lane, as the AVX-512 layer packs two lanes to a word instead.
struct LaneWords {
    uint32_t Lanes[kLanes];
};
LANES_INLINE LaneWords Words(VI v) {
    LaneWords w;
    std::memcpy(w.Lanes, &v, sizeof w.Lanes);
    return w;
}
LANES_INLINE uint32_t Lane(const LaneWords& w, int k) { return w.Lanes[k]; }

// Offsets are in bytes and unsigned. All sixteen lanes are read, 16 bytes each, so even a lane
// whose result is later masked off needs a readable offset. Float j of lane k's record lands in
// out[j][k].
LANES_INLINE void LoadTransposed4(const uint8_t* base, const LaneWords& offsets, VF* out) {
    for (int32_t k = 0; k < kLanes; ++k) {
        float record[4];
        std::memcpy(record, base + offsets.Lanes[k], sizeof record);
        for (int j = 0; j < 4; ++j)
            out[j][k] = record[j];
    }
}
struct Records8 {
    float Lane[kLanes][8];
};
LANES_INLINE Records8 LoadRecords8(const uint8_t* base, const LaneWords& offsets) {
    Records8 r;
    for (int32_t k = 0; k < kLanes; ++k)
        std::memcpy(r.Lane[k], base + offsets.Lanes[k], sizeof r.Lane[k]);
    return r;
}
// kHalf must be 0 or 1: with 1, lane k of out[0] to out[3] gets floats 4 to 7 of its record.
template <int kHalf> LANES_INLINE void TransposeHalf(const Records8& r, VF* out) {
    for (int32_t k = 0; k < kLanes; ++k)
        for (int j = 0; j < 4; ++j)
            out[j][k] = r.Lane[k][4 * kHalf + j];
}

// Multiplies in double and narrows once at the end, the same steps as the AVX-512 version, so that
// results agree to the bit.
LANES_INLINE VF UnitFromByte(VI bytes) {
    return detail::EachLane<VF>([&](int32_t k) { return float(double(bytes[k]) * (1.0 / 255.0)); });
}
// Adding a half before truncating rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
// 255. Nothing is clamped (2.0 gives 510), so a byte comes out only for values kept within 0 to 1.
LANES_INLINE VI ByteFromUnit(VF value) {
    return detail::EachLane<VI>([&](int32_t k) { return int32_t(double(value[k]) * 255.0 + 0.5); });
}

} // namespace lumivo::device::cpu::lanes::generic
