// The lane layer in AVX2: eight 32-bit lanes, masks as all-ones lanes. Include only
// inside a region compiled for AVX2 (SpanKernelAvx2.cpp opens one). The vocabulary is
// the one every lane layer offers (LanesAvx512.h, LanesGeneric.h); names follow Highway's.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "device/cpu/span/LaneTags.h"

namespace lumivo::device::cpu::lanes::avx2 {

inline constexpr int32_t kLanes = 8;
// Masks are vectors here: every lane test goes through a move-mask.
inline constexpr bool kNativeMasks = false;
// No byte permute across a register: 256-entry tables are looked up lane by lane.
inline constexpr bool kBytePermutes = false;
// No grey texel windows: of one register (four pairs, one permute per pick) they gain in
// some effects what they lose in others, of two (two permutes and a blend per pick) they
// cost more than the reads they replace.
inline constexpr bool kOneTableWindows = false;
inline constexpr bool kTwoTableWindows = false;
// No test of a chunk's blocks side by side: 64-bit lanes and word permutes are too few.
inline constexpr bool kSideBySideCellTest = false;

using VF = __m256;
using VI = __m256i;
using Mask = __m256; // all ones in the lanes that are set

// Float lanes.
LANES_INLINE VF Set(DF, float x) { return _mm256_set1_ps(x); }
LANES_INLINE VF Zero(DF) { return _mm256_setzero_ps(); }
LANES_INLINE VF Add(VF a, VF b) { return _mm256_add_ps(a, b); }
LANES_INLINE VF Sub(VF a, VF b) { return _mm256_sub_ps(a, b); }
LANES_INLINE VF Mul(VF a, VF b) { return _mm256_mul_ps(a, b); }
LANES_INLINE VF Div(VF a, VF b) { return _mm256_div_ps(a, b); }
// Min and Max return b where either is NaN, as the instructions do.
LANES_INLINE VF Min(VF a, VF b) { return _mm256_min_ps(a, b); }
LANES_INLINE VF Max(VF a, VF b) { return _mm256_max_ps(a, b); }
LANES_INLINE VF Abs(VF a) { return _mm256_and_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))); }
LANES_INLINE VF Floor(VF a) { return _mm256_floor_ps(a); }
LANES_INLINE VF LoadU(DF, const float* p) { return _mm256_loadu_ps(p); }
LANES_INLINE VF Load(DF, const float* p) { return _mm256_load_ps(p); }
LANES_INLINE void Store(VF v, DF, float* p) { _mm256_store_ps(p, v); }

// Integer lanes.
LANES_INLINE VI Set(DI, int32_t x) { return _mm256_set1_epi32(x); }
LANES_INLINE VI Zero(DI) { return _mm256_setzero_si256(); }
LANES_INLINE VI Iota(DI, int32_t first) {
    return _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(first));
}
LANES_INLINE VI Add(VI a, VI b) { return _mm256_add_epi32(a, b); }
LANES_INLINE VI Sub(VI a, VI b) { return _mm256_sub_epi32(a, b); }
LANES_INLINE VI Mul(VI a, VI b) { return _mm256_mullo_epi32(a, b); }
LANES_INLINE VI Min(VI a, VI b) { return _mm256_min_epi32(a, b); }
LANES_INLINE VI Max(VI a, VI b) { return _mm256_max_epi32(a, b); }
LANES_INLINE VI And(VI a, VI b) { return _mm256_and_si256(a, b); }
LANES_INLINE VI Or(VI a, VI b) { return _mm256_or_si256(a, b); }
template <int kBits> LANES_INLINE VI ShiftLeft(VI a) { return _mm256_slli_epi32(a, kBits); }
template <int kBits> LANES_INLINE VI ShiftRight(VI a) { return _mm256_srli_epi32(a, kBits); } // logical
LANES_INLINE int32_t GetLane(VI a) { return _mm256_cvtsi256_si32(a); }
LANES_INLINE VI BroadcastFirst(VI a) { return _mm256_broadcastd_epi32(_mm256_castsi256_si128(a)); }
LANES_INLINE VI LoadU(DI, const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
LANES_INLINE void Store(VI v, DI, int32_t* p) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
LANES_INLINE void StoreU(VI v, DI, uint32_t* p) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Conversions: truncating to integers, as C++ casts do.
LANES_INLINE VI ConvertTo(DI, VF a) { return _mm256_cvttps_epi32(a); }
LANES_INLINE VF ConvertTo(DF, VI a) { return _mm256_cvtepi32_ps(a); }
LANES_INLINE VI BitCast(DI, VF a) { return _mm256_castps_si256(a); }
LANES_INLINE VF BitCast(DF, VI a) { return _mm256_castsi256_ps(a); }

// Comparisons, and masks. Ne is true where either is NaN, the others false.
LANES_INLINE Mask Gt(VF a, VF b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
LANES_INLINE Mask Lt(VF a, VF b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
LANES_INLINE Mask Le(VF a, VF b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
LANES_INLINE Mask Ge(VF a, VF b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
LANES_INLINE Mask Ne(VF a, VF b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
LANES_INLINE Mask Eq(VI a, VI b) { return _mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)); }
LANES_INLINE Mask Gt(VI a, VI b) { return _mm256_castsi256_ps(_mm256_cmpgt_epi32(a, b)); }
LANES_INLINE Mask And(Mask a, Mask b) { return _mm256_and_ps(a, b); }
// -1 in the lanes set, 0 in the others.
LANES_INLINE VI VecFromMask(DI, Mask m) { return _mm256_castps_si256(m); }
LANES_INLINE uint32_t BitsFromMask(Mask m) { return uint32_t(_mm256_movemask_ps(m)); }
LANES_INLINE Mask MaskFromBits(uint32_t lanes) {
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_castsi256_ps(
        _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_set1_epi32(int32_t(lanes)), bits), _mm256_setzero_si256()));
}
LANES_INLINE VF IfThenElseZero(Mask m, VF a) { return _mm256_and_ps(m, a); }
LANES_INLINE VF IfThenElse(Mask m, VF a, VF b) { return _mm256_blendv_ps(b, a, m); }
LANES_INLINE VI IfThenElse(Mask m, VI a, VI b) { return _mm256_blendv_epi8(b, a, _mm256_castps_si256(m)); }

// The least and the greatest of the lanes set (at least one must be).
LANES_INLINE int32_t MaskedReduceMin(Mask m, VI a) {
    const __m256i v = IfThenElse(m, a, _mm256_set1_epi32(INT32_MAX));
    __m128i r = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    r = _mm_min_epi32(r, _mm_shuffle_epi32(r, 0x4E));
    return _mm_cvtsi128_si32(_mm_min_epi32(r, _mm_shuffle_epi32(r, 0xB1)));
}
LANES_INLINE int32_t MaskedReduceMax(Mask m, VI a) {
    const __m256i v = IfThenElse(m, a, _mm256_set1_epi32(INT32_MIN));
    __m128i r = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    r = _mm_max_epi32(r, _mm_shuffle_epi32(r, 0x4E));
    return _mm_cvtsi128_si32(_mm_max_epi32(r, _mm_shuffle_epi32(r, 0xB1)));
}

// Memory under a mask: zeros in the lanes not read; lanes not written keep their bytes.
LANES_INLINE VI MaskedLoad(Mask m, DI, const uint32_t* p) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), _mm256_castps_si256(m));
}
LANES_INLINE void BlendedStore(VI v, Mask m, DI, uint32_t* p) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), _mm256_castps_si256(m), v);
}
// Byte 3 of each 32-bit word in the lanes set cleared, the other bytes kept.
LANES_INLINE void ClearTopBytes(Mask m, uint32_t* p) {
    const __m256i pixels = MaskedLoad(m, DI{}, p);
    BlendedStore(_mm256_and_si256(pixels, _mm256_set1_epi32(0x00FFFFFF)), m, DI{}, p);
}

// Lane values leave the registers two at a time, so that each read they address costs
// one load: load ports, not arithmetic, are what the kernels run short of.
struct LaneWords {
    uint64_t Pair[kLanes / 2]; // lanes 2k and 2k + 1
};
LANES_INLINE LaneWords Words(VI v) {
    const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
    return {{uint64_t(_mm_cvtsi128_si64(lo)), uint64_t(_mm_extract_epi64(lo, 1)), uint64_t(_mm_cvtsi128_si64(hi)),
             uint64_t(_mm_extract_epi64(hi, 1))}};
}
LANES_INLINE uint32_t Lane(const LaneWords& w, int k) { return uint32_t(w.Pair[k >> 1] >> (32 * (k & 1))); }

namespace detail {
LANES_INLINE __m128 Gather4(const float* table, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    __m128 v = _mm_load_ss(table + a);
    v = _mm_insert_ps(v, _mm_load_ss(table + b), 0x10);
    v = _mm_insert_ps(v, _mm_load_ss(table + c), 0x20);
    return _mm_insert_ps(v, _mm_load_ss(table + d), 0x30);
}
LANES_INLINE __m256 Combine(__m128 lo, __m128 hi) { return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1); }
// Registers holding records k and k + 4 (k = 0..3), four floats each, to one register
// per float of the record, in lane order.
LANES_INLINE void Transpose(VF p0, VF p1, VF p2, VF p3, VF* out) {
    const VF t0 = _mm256_unpacklo_ps(p0, p1), t1 = _mm256_unpackhi_ps(p0, p1);
    const VF t2 = _mm256_unpacklo_ps(p2, p3), t3 = _mm256_unpackhi_ps(p2, p3);
    out[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    out[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    out[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    out[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}
} // namespace detail

// table[index] in each lane, one scalar load per lane (gathers are slow on the CPUs we run on).
LANES_INLINE VF TableLookupByLane(const float* table, VI index) {
    const LaneWords w = Words(index);
    return detail::Combine(detail::Gather4(table, Lane(w, 0), Lane(w, 1), Lane(w, 2), Lane(w, 3)),
                           detail::Gather4(table, Lane(w, 4), Lane(w, 5), Lane(w, 6), Lane(w, 7)));
}
// table[the byte kShift bits up in each lane's word], from the words already taken out.
template <int kShift> LANES_INLINE VF TableLookupByteByLane(const float* table, const LaneWords& w) {
    const auto at = [&](int k) { return uint32_t(w.Pair[k >> 1] >> (32 * (k & 1) + kShift)) & 0xFFu; };
    return detail::Combine(detail::Gather4(table, at(0), at(1), at(2), at(3)),
                           detail::Gather4(table, at(4), at(5), at(6), at(7)));
}

// The four floats at base + offset of each lane, as four registers (float j of every
// lane's record in register j).
LANES_INLINE void LoadTransposed4(const uint8_t* base, const LaneWords& offsets, VF* out) {
    const auto pair = [&](int k) {
        return detail::Combine(_mm_loadu_ps(reinterpret_cast<const float*>(base + Lane(offsets, k))),
                               _mm_loadu_ps(reinterpret_cast<const float*>(base + Lane(offsets, k + 4))));
    };
    detail::Transpose(pair(0), pair(1), pair(2), pair(3), out);
}
// The eight floats at base + offset of each lane, loaded; TransposeHalf then gives the
// first four (kHalf = 0) or the last four as four registers, float j of every lane's
// record in register j. Turning one half before the other keeps the registers the
// transposes need within the sixteen there are.
struct Records8 {
    VF Load[kLanes]; // lane k's record
};
LANES_INLINE Records8 LoadRecords8(const uint8_t* base, const LaneWords& offsets) {
    Records8 r;
    for (int k = 0; k < kLanes; ++k)
        r.Load[k] = _mm256_loadu_ps(reinterpret_cast<const float*>(base + Lane(offsets, k)));
    return r;
}
template <int kHalf> LANES_INLINE void TransposeHalf(const Records8& r, VF* out) {
    constexpr int pick = kHalf == 0 ? 0x20 : 0x31; // the low or the high halves of lanes k and k + 4
    detail::Transpose(
        _mm256_permute2f128_ps(r.Load[0], r.Load[4], pick), _mm256_permute2f128_ps(r.Load[1], r.Load[5], pick),
        _mm256_permute2f128_ps(r.Load[2], r.Load[6], pick), _mm256_permute2f128_ps(r.Load[3], r.Load[7], pick), out);
}

// byte / 255 for bytes 0..255, without a division: byte x (1 / 255) in double
// precision rounds to the same float for every byte (the tests compare the two).
LANES_INLINE VF UnitFromByte(VI bytes) {
    const __m256d scale = _mm256_set1_pd(1.0 / 255.0);
    const __m128 lo = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(bytes)), scale));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(bytes, 1)), scale));
    return detail::Combine(lo, hi);
}
// UnitFloatToUnormByte of values in [0, 1]: 255 x + 0.5 is exact in double precision.
LANES_INLINE VI ByteFromUnit(VF value) {
    const __m256d scale = _mm256_set1_pd(255.0), half = _mm256_set1_pd(0.5);
    const __m128i lo =
        _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(value)), scale), half));
    const __m128i hi = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(value, 1)), scale), half));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

} // namespace lumivo::device::cpu::lanes::avx2
