// The lane layer in AVX-512 (F, BW, DQ, VL and VBMI): sixteen 32-bit lanes, native
// masks, byte permutes across a register. Include only inside a region compiled for
// those sets (SpanKernelAvx512.cpp opens one). The vocabulary is LanesAvx2.h's.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "device/cpu/span/LaneTags.h"

// GCC 12's AVX-512 intrinsics start many results from an undefined register, which its
// own uninitialised-use warnings then report wherever they are inlined (off to the end
// of the region LANES_TARGET_BEGIN opened).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace lumivo::device::cpu::lanes::avx512 {

inline constexpr int32_t kLanes = 16;
inline constexpr bool kNativeMasks = true;
// 256-entry byte tables are looked up in registers (VBMI's two-table byte permutes).
inline constexpr bool kBytePermutes = true;

using VF = __m512;
using VI = __m512i;
using Mask = __mmask16;

LANES_INLINE VF Set(DF, float x) { return _mm512_set1_ps(x); }
LANES_INLINE VF Zero(DF) { return _mm512_setzero_ps(); }
LANES_INLINE VF Add(VF a, VF b) { return _mm512_add_ps(a, b); }
LANES_INLINE VF Sub(VF a, VF b) { return _mm512_sub_ps(a, b); }
LANES_INLINE VF Mul(VF a, VF b) { return _mm512_mul_ps(a, b); }
LANES_INLINE VF Div(VF a, VF b) { return _mm512_div_ps(a, b); }
LANES_INLINE VF Min(VF a, VF b) { return _mm512_min_ps(a, b); } // b where either is NaN
LANES_INLINE VF Max(VF a, VF b) { return _mm512_max_ps(a, b); }
LANES_INLINE VF Abs(VF a) { return _mm512_abs_ps(a); }
LANES_INLINE VF Floor(VF a) { return _mm512_roundscale_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
// a x b + c with one rounding: only for estimates, never on the way to a value.
LANES_INLINE VF MulAdd(VF a, VF b, VF c) { return _mm512_fmadd_ps(a, b, c); }
LANES_INLINE VF LoadU(DF, const float* p) { return _mm512_loadu_ps(p); }
LANES_INLINE VF Load(DF, const float* p) { return _mm512_load_ps(p); }
LANES_INLINE void Store(VF v, DF, float* p) { _mm512_store_ps(p, v); }

LANES_INLINE VI Set(DI, int32_t x) { return _mm512_set1_epi32(x); }
LANES_INLINE VI Zero(DI) { return _mm512_setzero_si512(); }
LANES_INLINE VI Iota(DI, int32_t first) {
    return _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                            _mm512_set1_epi32(first));
}
LANES_INLINE VI Add(VI a, VI b) { return _mm512_add_epi32(a, b); }
LANES_INLINE VI Sub(VI a, VI b) { return _mm512_sub_epi32(a, b); }
LANES_INLINE VI Mul(VI a, VI b) { return _mm512_mullo_epi32(a, b); }
LANES_INLINE VI Min(VI a, VI b) { return _mm512_min_epi32(a, b); }
LANES_INLINE VI Max(VI a, VI b) { return _mm512_max_epi32(a, b); }
LANES_INLINE VI And(VI a, VI b) { return _mm512_and_si512(a, b); }
LANES_INLINE VI Or(VI a, VI b) { return _mm512_or_si512(a, b); }
template <int kBits> LANES_INLINE VI ShiftLeft(VI a) { return _mm512_slli_epi32(a, kBits); }
template <int kBits> LANES_INLINE VI ShiftRight(VI a) { return _mm512_srli_epi32(a, kBits); }
LANES_INLINE int32_t GetLane(VI a) { return _mm512_cvtsi512_si32(a); }
LANES_INLINE VI BroadcastFirst(VI a) { return _mm512_broadcastd_epi32(_mm512_castsi512_si128(a)); }
LANES_INLINE VI LoadU(DI, const uint32_t* p) { return _mm512_loadu_si512(p); }
LANES_INLINE void Store(VI v, DI, int32_t* p) { _mm512_store_si512(p, v); }
LANES_INLINE void StoreU(VI v, DI, uint32_t* p) { _mm512_storeu_si512(p, v); }

LANES_INLINE VI ConvertTo(DI, VF a) { return _mm512_cvttps_epi32(a); }
LANES_INLINE VF ConvertTo(DF, VI a) { return _mm512_cvtepi32_ps(a); }
LANES_INLINE VI BitCast(DI, VF a) { return _mm512_castps_si512(a); }
LANES_INLINE VF BitCast(DF, VI a) { return _mm512_castsi512_ps(a); }

LANES_INLINE Mask Gt(VF a, VF b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
LANES_INLINE Mask Lt(VF a, VF b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
LANES_INLINE Mask Le(VF a, VF b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
LANES_INLINE Mask Ge(VF a, VF b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
LANES_INLINE Mask Ne(VF a, VF b) { return _mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ); }
LANES_INLINE Mask Eq(VI a, VI b) { return _mm512_cmpeq_epi32_mask(a, b); }
LANES_INLINE Mask And(Mask a, Mask b) { return Mask(a & b); }
// a + b in the lanes set, a in the others.
LANES_INLINE VI MaskedAdd(Mask m, VI a, VI b) { return _mm512_mask_add_epi32(a, m, a, b); }
LANES_INLINE uint32_t BitsFromMask(Mask m) { return m; }
LANES_INLINE Mask MaskFromBits(uint32_t lanes) { return Mask(lanes); }
LANES_INLINE VF IfThenElseZero(Mask m, VF a) { return _mm512_maskz_mov_ps(m, a); }
LANES_INLINE VF IfThenElse(Mask m, VF a, VF b) { return _mm512_mask_blend_ps(m, b, a); }
LANES_INLINE VI IfThenElse(Mask m, VI a, VI b) { return _mm512_mask_blend_epi32(m, b, a); }

LANES_INLINE int32_t MaskedReduceMin(Mask m, VI a) { return _mm512_mask_reduce_min_epi32(m, a); }
LANES_INLINE int32_t MaskedReduceMax(Mask m, VI a) { return _mm512_mask_reduce_max_epi32(m, a); }

LANES_INLINE VI MaskedLoad(Mask m, DI, const uint32_t* p) { return _mm512_maskz_loadu_epi32(m, p); }
LANES_INLINE void BlendedStore(VI v, Mask m, DI, uint32_t* p) { _mm512_mask_storeu_epi32(p, m, v); }
// Byte 3 of each 32-bit word in the lanes set cleared: one store under a byte mask.
LANES_INLINE void ClearTopBytes(Mask m, uint32_t* p) {
    _mm512_mask_storeu_epi8(p, _mm512_movepi8_mask(_mm512_maskz_set1_epi32(m, int32_t(0xFF000000u))),
                            _mm512_setzero_si512());
}

LANES_INLINE VF TableLookupLanes(VF table, VI index) { return _mm512_permutexvar_ps(index, table); }
LANES_INLINE VF TwoTablesLookupLanes(VF lo, VF hi, VI index) { return _mm512_permutex2var_ps(lo, index, hi); }

// Exponent (as a float) and mantissa in [1, 2) of positive normal floats.
LANES_INLINE VF GetExponent(VF a) { return _mm512_getexp_ps(a); }
LANES_INLINE VF GetMantissa(VF a) { return _mm512_getmant_ps(a, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero); }

// Each byte of bytes through a 256-entry byte table held in four registers: two
// permutes of 128 entries and a pick on the byte's top bit.
LANES_INLINE VI LookupBytes256(const uint8_t* table, VI bytes) {
    const __m512i lo = _mm512_permutex2var_epi8(_mm512_load_si512(table), bytes, _mm512_load_si512(table + 64));
    const __m512i hi = _mm512_permutex2var_epi8(_mm512_load_si512(table + 128), bytes, _mm512_load_si512(table + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), lo, hi);
}
// Byte j of each lane from a (where bit j of kPick is clear) or b: a byte blend.
template <uint32_t kPick> LANES_INLINE VI BlendBytesOfLanes(VI a, VI b) {
    constexpr uint64_t pick4 = kPick & 0xF;
    constexpr uint64_t pick = pick4 * 0x1111111111111111ull;
    return _mm512_mask_blend_epi8(__mmask64(pick), a, b);
}

struct LaneWords {
    uint64_t Pair[kLanes / 2]; // lanes 2k and 2k + 1
};
LANES_INLINE LaneWords Words(VI v) {
    const __m128i parts[4] = {_mm512_castsi512_si128(v), _mm512_extracti32x4_epi32(v, 1),
                              _mm512_extracti32x4_epi32(v, 2), _mm512_extracti32x4_epi32(v, 3)};
    LaneWords w;
    for (int q = 0; q < 4; ++q) {
        w.Pair[2 * q] = uint64_t(_mm_cvtsi128_si64(parts[q]));
        w.Pair[2 * q + 1] = uint64_t(_mm_extract_epi64(parts[q], 1));
    }
    return w;
}
LANES_INLINE uint32_t Lane(const LaneWords& w, int k) { return uint32_t(w.Pair[k >> 1] >> (32 * (k & 1))); }

namespace detail {
// Registers holding records k, k + 4, k + 8 and k + 12 (k = 0..3), four floats each, to
// one register per float of the record, in lane order.
LANES_INLINE void Transpose(VF p0, VF p1, VF p2, VF p3, VF* out) {
    const VF t0 = _mm512_unpacklo_ps(p0, p1), t1 = _mm512_unpackhi_ps(p0, p1);
    const VF t2 = _mm512_unpacklo_ps(p2, p3), t3 = _mm512_unpackhi_ps(p2, p3);
    out[0] = _mm512_shuffle_ps(t0, t2, 0x44);
    out[1] = _mm512_shuffle_ps(t0, t2, 0xEE);
    out[2] = _mm512_shuffle_ps(t1, t3, 0x44);
    out[3] = _mm512_shuffle_ps(t1, t3, 0xEE);
}
} // namespace detail

LANES_INLINE void LoadTransposed4(const uint8_t* base, const LaneWords& offsets, VF* out) {
    const auto at = [&](int k) { return _mm_loadu_ps(reinterpret_cast<const float*>(base + Lane(offsets, k))); };
    const auto quarters = [&](int k) {
        const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(at(k)), at(k + 4), 1);
        const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(at(k + 8)), at(k + 12), 1);
        return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
    };
    detail::Transpose(quarters(0), quarters(1), quarters(2), quarters(3), out);
}
// The eight floats at base + offset of each lane, loaded; TransposeHalf then gives the
// first four (kHalf = 0) or the last four as four registers.
struct Records8 {
    VF Near[4], Far[4]; // (first | second half) of records k and k + 4, of k + 8 and k + 12
};
LANES_INLINE Records8 LoadRecords8(const uint8_t* base, const LaneWords& offsets) {
    const auto pair = [&](int k, int k4) {
        const __m256 left = _mm256_loadu_ps(reinterpret_cast<const float*>(base + Lane(offsets, k)));
        const __m256 right = _mm256_loadu_ps(reinterpret_cast<const float*>(base + Lane(offsets, k4)));
        return _mm512_insertf32x8(_mm512_castps256_ps512(left), right, 1);
    };
    Records8 r;
    for (int k = 0; k < 4; ++k) {
        r.Near[k] = pair(k, k + 4);
        r.Far[k] = pair(k + 8, k + 12);
    }
    return r;
}
template <int kHalf> LANES_INLINE void TransposeHalf(const Records8& r, VF* out) {
    constexpr int pick = kHalf == 0 ? 0x88 : 0xDD; // quarters 0, 2 (or 1, 3) of near, then of far
    detail::Transpose(_mm512_shuffle_f32x4(r.Near[0], r.Far[0], pick), _mm512_shuffle_f32x4(r.Near[1], r.Far[1], pick),
                      _mm512_shuffle_f32x4(r.Near[2], r.Far[2], pick), _mm512_shuffle_f32x4(r.Near[3], r.Far[3], pick),
                      out);
}

LANES_INLINE VF UnitFromByte(VI bytes) {
    const __m512d scale = _mm512_set1_pd(1.0 / 255.0);
    const __m256 lo = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(bytes)), scale));
    const __m256 hi = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti32x8_epi32(bytes, 1)), scale));
    return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
}
LANES_INLINE VI ByteFromUnit(VF value) {
    const __m512d scale = _mm512_set1_pd(255.0), half = _mm512_set1_pd(0.5);
    const __m256i lo =
        _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(value)), scale), half));
    const __m256i hi = _mm512_cvttpd_epi32(
        _mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_extractf32x8_ps(value, 1)), scale), half));
    return _mm512_inserti32x8(_mm512_castsi256_si512(lo), hi, 1);
}

// Grey texel windows of two registers (kLanes pairs), one permute per pick.
inline constexpr bool kOneTableWindows = false;
inline constexpr bool kTwoTableWindows = true;
// Of the blocks of a chunk (kx and ky: the cells of block b's first pixel at b, of its
// last at b + 8), those whose cells are all clear in cells (rows of cellWords words), as
// bits; tested side by side when every block reads one cell row of at most 512 cells and
// no block's cells span more than two words. Otherwise false.
inline constexpr bool kSideBySideCellTest = true;
LANES_INLINE bool ClearCellBlocks(const uint64_t* cells, int32_t cellWords, const int32_t* kx, const int32_t* ky,
                                  int32_t blocks, uint32_t* clear) {
    const __mmask8 active = __mmask8((1u << blocks) - 1);
    const __m256i rowA = _mm256_load_si256(reinterpret_cast<const __m256i*>(ky));
    const __m256i rowB = _mm256_load_si256(reinterpret_cast<const __m256i*>(ky + 8));
    const __m256i row0 = _mm256_set1_epi32(ky[0]);
    if (cellWords > 8 || (_mm256_cmpeq_epi32_mask(rowA, row0) & _mm256_cmpeq_epi32_mask(rowB, row0) & active) != active)
        return false;
    const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(kx));
    const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(kx + 8));
    const __m512i lo = _mm512_cvtepi32_epi64(_mm256_min_epi32(a, b)),
                  hi = _mm512_cvtepi32_epi64(_mm256_max_epi32(a, b));
    const __m512i loWord = _mm512_srli_epi64(lo, 6), hiWord = _mm512_srli_epi64(hi, 6);
    if (_mm512_mask_cmpgt_epi64_mask(active, _mm512_sub_epi64(hiWord, loWord), _mm512_set1_epi64(1))) return false;
    const __m512i words =
        _mm512_maskz_loadu_epi64(__mmask8((1u << cellWords) - 1), cells + size_t(ky[0]) * size_t(cellWords));
    const __m512i ones = _mm512_set1_epi64(-1), low6 = _mm512_set1_epi64(63);
    const __m512i head = _mm512_sllv_epi64(ones, _mm512_and_si512(lo, low6));
    const __m512i tail = _mm512_srlv_epi64(ones, _mm512_sub_epi64(low6, _mm512_and_si512(hi, low6)));
    const __m512i first = _mm512_and_si512(_mm512_permutexvar_epi64(loWord, words), head);
    const __m512i last = _mm512_and_si512(_mm512_permutexvar_epi64(hiWord, words), tail);
    // One word: its bits from lo to hi; two: lo on in the first, up to hi in the last.
    const __mmask8 oneWord = _mm512_cmpeq_epi64_mask(loWord, hiWord);
    const __m512i set = _mm512_mask_blend_epi64(oneWord, _mm512_or_si512(first, last), _mm512_and_si512(first, tail));
    *clear = uint32_t(_mm512_mask_testn_epi64_mask(active, set, set));
    return true;
}

} // namespace lumivo::device::cpu::lanes::avx512
