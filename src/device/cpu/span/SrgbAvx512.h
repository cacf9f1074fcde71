// The sRGB conversions of sixteen pixels in AVX-512 (with VBMI's byte permutes), exact
// as the tables are: the AVX-512 span kernel's, in a header of their own so that the
// tests can take them through every input. Include only from code compiled for, or
// marked with, LUMIVO_AVX512.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "device/cpu/span/Srgb.h"

#define LUMIVO_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi")))
// Called helpers would pass their vectors through memory: every one is inlined.
#define LUMIVO_AVX512_INLINE LUMIVO_AVX512 inline __attribute__((always_inline))

// GCC 12's AVX-512 intrinsics start many results from an undefined register, which its
// own uninitialised-use warnings then report wherever these functions are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace lumivo::device::cpu::avx512 {

// Every byte of bytes taken through each of the four byte planes of a 256-entry table of
// 32-bit values: two permutes of 128 entries and a pick on the byte's top bit per plane.
struct PlaneBytes {
    __m512i Plane[4]; // byte j of Plane[k]: byte k of the value of byte j of the input
};

LUMIVO_AVX512_INLINE PlaneBytes LookupPlanes(const uint8_t (*planes)[256], __m512i bytes) {
    const __mmask64 high = _mm512_movepi8_mask(bytes);
    PlaneBytes out;
    for (int k = 0; k < 4; ++k) {
        const __m512i lo =
            _mm512_permutex2var_epi8(_mm512_load_si512(planes[k]), bytes, _mm512_load_si512(planes[k] + 64));
        const __m512i hi =
            _mm512_permutex2var_epi8(_mm512_load_si512(planes[k] + 128), bytes, _mm512_load_si512(planes[k] + 192));
        out.Plane[k] = _mm512_mask_blend_epi8(high, lo, hi);
    }
    return out;
}

// The 32-bit values looked up for byte c of each lane, put together from the planes.
LUMIVO_AVX512_INLINE __m512i ValuesOfByte(const PlaneBytes& p, int c) {
    const auto moved = [&](int k) LUMIVO_AVX512 {
        const int by = 8 * (k - c);
        return by >= 0 ? _mm512_slli_epi32(p.Plane[k], unsigned(by)) : _mm512_srli_epi32(p.Plane[k], unsigned(-by));
    };
    __m512i v = moved(0);
    v = _mm512_mask_blend_epi8(__mmask64(0x2222222222222222ull), v, moved(1));
    v = _mm512_mask_blend_epi8(__mmask64(0x4444444444444444ull), v, moved(2));
    return _mm512_mask_blend_epi8(__mmask64(0x8888888888888888ull), v, moved(3));
}

struct Colours {
    __m512 R, G, B;
};

// The linear values of the colour bytes (0, 1 and 2) of sixteen pixels.
LUMIVO_AVX512_INLINE Colours DecodeSrgbColours(const SrgbTables& tables, __m512i pixels) {
    const PlaneBytes p = LookupPlanes(tables.DecodeBytes, pixels);
    return {_mm512_castsi512_ps(ValuesOfByte(p, 0)), _mm512_castsi512_ps(ValuesOfByte(p, 1)),
            _mm512_castsi512_ps(ValuesOfByte(p, 2))};
}

// A byte at most one below the exact encoding of x (x in [0, 1]): the curve worked out
// to within 0.05 of a byte (x^(5/12) as 2^(5e/12) times a cubic in the mantissa), less
// a quarter, rounded. The exact byte is then this one or the next, which one threshold
// tells. Being an estimate, it may fuse multiply-adds.
LUMIVO_AVX512_INLINE __m512i EncodeEstimate(__m512 x) {
    // 2^(5e/12) for e = -9..0 at index e + 9; x below 2^-9 is on the linear part.
    const __m512 octaves =
        _mm512_setr_ps(0.07432544468f, 0.09921256574f, 0.13243415351f, 0.17677669530f, 0.23597142850f, 0.31498026247f,
                       0.42044820762f, 0.56123102415f, 0.74915353843f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    const __m512 e = _mm512_getexp_ps(x);
    const __m512 m = _mm512_getmant_ps(x, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero);
    __m512 p = _mm512_fmadd_ps(_mm512_set1_ps(0.02387748f), m, _mm512_set1_ps(-0.17359051f));
    p = _mm512_fmadd_ps(p, m, _mm512_set1_ps(0.688427f));
    p = _mm512_fmadd_ps(p, m, _mm512_set1_ps(0.46146092f));
    const __m512 scale = _mm512_permutexvar_ps(_mm512_add_epi32(_mm512_cvttps_epi32(e), _mm512_set1_epi32(9)), octaves);
    const __m512 curved =
        _mm512_fmsub_ps(_mm512_mul_ps(scale, p), _mm512_set1_ps(255.0f * 1.055f), _mm512_set1_ps(255.0f * 0.055f));
    const __m512 linear = _mm512_mul_ps(x, _mm512_set1_ps(255.0f * 12.92f));
    const __mmask16 onLinear = _mm512_cmp_ps_mask(x, _mm512_set1_ps(0.0031308f), _CMP_LE_OQ);
    const __m512 estimate = _mm512_mask_blend_ps(onLinear, curved, linear);
    const __m512i below = _mm512_cvttps_epi32(_mm512_add_ps(estimate, _mm512_set1_ps(0.25f)));
    return _mm512_min_epi32(_mm512_max_epi32(below, _mm512_setzero_si512()), _mm512_set1_epi32(254));
}

// The sRGB bytes of three channels of sixteen pixels (each in [0, 1]) as pixels of
// bytes 0, 1 and 2, byte 3 zero: EncodeSrgbBits of each value.
LUMIVO_AVX512_INLINE __m512i EncodeSrgbColours(const SrgbTables& tables, __m512 r, __m512 g, __m512 b) {
    const __m512i guess = _mm512_or_si512(_mm512_or_si512(EncodeEstimate(r), _mm512_slli_epi32(EncodeEstimate(g), 8)),
                                          _mm512_slli_epi32(EncodeEstimate(b), 16));
    const PlaneBytes p = LookupPlanes(tables.ThresholdBytes, guess);
    const auto above = [&](__m512 x, int c) LUMIVO_AVX512 {
        return _mm512_cmp_ps_mask(x, _mm512_castsi512_ps(ValuesOfByte(p, c)), _CMP_GE_OQ);
    };
    __m512i bytes = _mm512_mask_add_epi32(guess, above(r, 0), guess, _mm512_set1_epi32(1));
    bytes = _mm512_mask_add_epi32(bytes, above(g, 1), bytes, _mm512_set1_epi32(1 << 8));
    return _mm512_mask_add_epi32(bytes, above(b, 2), bytes, _mm512_set1_epi32(1 << 16));
}

} // namespace lumivo::device::cpu::avx512

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
