// The fused span shader in AVX-512, sixteen pixels at a time: the AVX2 kernel's steps
// in twice the lanes, with lane masks in place of blends and masked loads and stores.
// The target's sRGB bytes are decoded, and the blended values encoded, by byte permutes
// over tables held in registers (SrgbAvx512.h), where the other kernels look up lane by
// lane. No fused multiply-add on the way to a value: every product is rounded before it
// is added, as in the plain path, so the bytes are the other kernels'.
#include "device/cpu/span/SpanShader.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>

#include "device/cpu/span/SrgbAvx512.h"

// GCC 12's AVX-512 intrinsics start many results from an undefined register, which its
// own uninitialised-use warnings then report at every call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace lumivo::device::cpu {

namespace {

// Blocks of sixteen pixels per chunk of a row (128 pixels): the first and the last pixel
// of each of eight blocks fill one register.
constexpr int32_t kChunkBlocks = 8;
constexpr uint32_t kAllLanes = 0xFFFFu;

// Texel offsets leave the vector registers two at a time, so that each read costs one load.
struct LaneWords {
    uint64_t Pair[8]; // lanes 2k and 2k + 1
};

LUMIVO_AVX512_INLINE LaneWords Words(__m512i v) {
    const __m128i parts[4] = {_mm512_castsi512_si128(v), _mm512_extracti32x4_epi32(v, 1),
                              _mm512_extracti32x4_epi32(v, 2), _mm512_extracti32x4_epi32(v, 3)};
    LaneWords w;
    for (int q = 0; q < 4; ++q) {
        w.Pair[2 * q] = uint64_t(_mm_cvtsi128_si64(parts[q]));
        w.Pair[2 * q + 1] = uint64_t(_mm_extract_epi64(parts[q], 1));
    }
    return w;
}

LUMIVO_AVX512_INLINE uint32_t Lane(const LaneWords& w, int k) { return uint32_t(w.Pair[k >> 1] >> (32 * (k & 1))); }

// UnormDecode in sixteen lanes: byte x (1 / 255) in double precision rounds to the same
// float as byte / 255 in single precision for every byte.
LUMIVO_AVX512_INLINE __m512 DecodeUnorm(__m512i bytes) {
    const __m512d scale = _mm512_set1_pd(1.0 / 255.0);
    const __m256 lo = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(bytes)), scale));
    const __m256 hi = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti32x8_epi32(bytes, 1)), scale));
    return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
}

// UnitFloatToUnormByte in sixteen lanes: 255 x + 0.5 is exact in double precision.
LUMIVO_AVX512_INLINE __m512i EncodeUnorm(__m512 value) {
    const __m512d scale = _mm512_set1_pd(255.0), half = _mm512_set1_pd(0.5);
    const __m256i lo =
        _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(value)), scale), half));
    const __m256i hi = _mm512_cvttpd_epi32(
        _mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_extractf32x8_ps(value, 1)), scale), half));
    return _mm512_inserti32x8(_mm512_castsi256_si512(lo), hi, 1);
}

struct Channels {
    __m512 R, G, B, A;
};

// Registers holding pixels k, k + 4, k + 8 and k + 12 (k = 0..3), one texel each, to one
// register per channel in pixel order.
LUMIVO_AVX512_INLINE Channels Transpose(__m512 p0, __m512 p1, __m512 p2, __m512 p3) {
    const __m512 t0 = _mm512_unpacklo_ps(p0, p1), t1 = _mm512_unpackhi_ps(p0, p1);
    const __m512 t2 = _mm512_unpacklo_ps(p2, p3), t3 = _mm512_unpackhi_ps(p2, p3);
    return {_mm512_shuffle_ps(t0, t2, 0x44), _mm512_shuffle_ps(t0, t2, 0xEE), _mm512_shuffle_ps(t1, t3, 0x44),
            _mm512_shuffle_ps(t1, t3, 0xEE)};
}

LUMIVO_AVX512_INLINE __m512 Floor(__m512 x) {
    return _mm512_roundscale_ps(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

LUMIVO_AVX512_INLINE __m512 Clamp01(__m512 x) {
    // max returns its second operand for NaN, so NaN becomes 0.
    return _mm512_min_ps(_mm512_max_ps(x, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
}

// Four 16-byte reads as the 128-bit quarters of one register.
LUMIVO_AVX512_INLINE __m512 Quarters(const uint8_t* base, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const auto at = [base](uint32_t offset)
                        LUMIVO_AVX512 { return _mm_loadu_ps(reinterpret_cast<const float*>(base + offset)); };
    const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(at(a)), at(b), 1);
    const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(at(c)), at(d), 1);
    return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
}

// One filter row of sixteen pixels, left x gx + right x fx per channel, from two
// texels side by side (left | right) per pixel at the byte offsets given from base.
LUMIVO_AVX512_INLINE Channels FilterRow(const uint8_t* base, const LaneWords& offsets, __m512 gx, __m512 fx) {
    const auto pair = [&](int k, int k4) LUMIVO_AVX512 {
        const __m256 left = _mm256_loadu_ps(reinterpret_cast<const float*>(base + Lane(offsets, k)));
        const __m256 right = _mm256_loadu_ps(reinterpret_cast<const float*>(base + Lane(offsets, k4)));
        return _mm512_insertf32x8(_mm512_castps256_ps512(left), right, 1);
    };
    __m512 lefts[4], rights[4];
    for (int k = 0; k < 4; ++k) {
        // Pixels k and k + 4, then k + 8 and k + 12: (left | right) of each.
        const __m512 near = pair(k, k + 4), far = pair(k + 8, k + 12);
        lefts[k] = _mm512_shuffle_f32x4(near, far, 0x88);  // quarters 0, 2 of near, then of far
        rights[k] = _mm512_shuffle_f32x4(near, far, 0xDD); // quarters 1, 3
    }
    const Channels left = Transpose(lefts[0], lefts[1], lefts[2], lefts[3]);
    const Channels right = Transpose(rights[0], rights[1], rights[2], rights[3]);
    return {_mm512_add_ps(_mm512_mul_ps(left.R, gx), _mm512_mul_ps(right.R, fx)),
            _mm512_add_ps(_mm512_mul_ps(left.G, gx), _mm512_mul_ps(right.G, fx)),
            _mm512_add_ps(_mm512_mul_ps(left.B, gx), _mm512_mul_ps(right.B, fx)),
            _mm512_add_ps(_mm512_mul_ps(left.A, gx), _mm512_mul_ps(right.A, fx))};
}

// The same for a grey texture from its (grey, alpha) pairs: grey in R, alpha in A.
LUMIVO_AVX512_INLINE Channels FilterGreyRow(const uint8_t* base, const LaneWords& offsets, __m512 gx, __m512 fx) {
    const auto pixels = [&](int k) LUMIVO_AVX512 {
        return Quarters(base, Lane(offsets, k), Lane(offsets, k + 4), Lane(offsets, k + 8), Lane(offsets, k + 12));
    };
    // Per pixel: left grey, left alpha, right grey, right alpha.
    const Channels t = Transpose(pixels(0), pixels(1), pixels(2), pixels(3));
    return {_mm512_add_ps(_mm512_mul_ps(t.R, gx), _mm512_mul_ps(t.B, fx)), _mm512_setzero_ps(), _mm512_setzero_ps(),
            _mm512_add_ps(_mm512_mul_ps(t.G, gx), _mm512_mul_ps(t.A, fx))};
}

// The same from the window of kGreyWindowPairs pairs at pairs, when every lane reads
// within it: lane k's left pair is pair at[k] / 2 of the window, its right pair the
// next. Two loads and four permutes in place of a read per pixel.
LUMIVO_AVX512_INLINE Channels FilterGreyWindow(const float* pairs, __m512i at, __m512 gx, __m512 fx) {
    static_assert(kGreyWindowPairs == 16, "two registers of (grey, alpha) pairs");
    const __m512 lo = _mm512_loadu_ps(pairs), hi = _mm512_loadu_ps(pairs + 16);
    const auto pick = [&](int offset) LUMIVO_AVX512 {
        return _mm512_permutex2var_ps(lo, _mm512_add_epi32(at, _mm512_set1_epi32(offset)), hi);
    };
    return {_mm512_add_ps(_mm512_mul_ps(pick(0), gx), _mm512_mul_ps(pick(2), fx)), _mm512_setzero_ps(),
            _mm512_setzero_ps(), _mm512_add_ps(_mm512_mul_ps(pick(1), gx), _mm512_mul_ps(pick(3), fx))};
}

// Whether no lane written reads a filter cell that can change its pixel (see the AVX2
// kernel): decided only where those lanes share one cell row.
LUMIVO_AVX512_INLINE bool Unchanging(const DecodedTexture& texture, const uint64_t* cells, __m512i kx, __m512i ky,
                                     __mmask16 write) {
    const __m512i firstRow = _mm512_broadcastd_epi32(_mm512_castsi512_si128(ky));
    if ((_mm512_cmpeq_epi32_mask(ky, firstRow) & write) != write) return false;
    const int32_t lo = _mm512_mask_reduce_min_epi32(write, kx), hi = _mm512_mask_reduce_max_epi32(write, kx);
    return !AnyCellSet(cells + size_t(_mm512_cvtsi512_si32(ky)) * texture.CellWords, lo, hi);
}

// Of the blocks of a bounded chunk (lane b of first and last: the cells of block b's
// first and last pixel), those whose cells are all clear, as bits; tested side by side
// when every block reads one cell row of at most 512 cells and no block's cells span
// more than two words. Otherwise false, and the blocks are tested one by one.
LUMIVO_AVX512_INLINE bool ClearBlocks(const DecodedTexture& texture, const uint64_t* cells, const int32_t* kx,
                                      const int32_t* ky, int32_t blocks, uint32_t* clear) {
    const __mmask8 active = __mmask8((1u << blocks) - 1);
    const __m256i rowA = _mm256_load_si256(reinterpret_cast<const __m256i*>(ky));
    const __m256i rowB = _mm256_load_si256(reinterpret_cast<const __m256i*>(ky + 8));
    const __m256i row0 = _mm256_set1_epi32(ky[0]);
    if (texture.CellWords > 8 ||
        (_mm256_cmpeq_epi32_mask(rowA, row0) & _mm256_cmpeq_epi32_mask(rowB, row0) & active) != active)
        return false;
    const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(kx));
    const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(kx + 8));
    const __m512i lo = _mm512_cvtepi32_epi64(_mm256_min_epi32(a, b)),
                  hi = _mm512_cvtepi32_epi64(_mm256_max_epi32(a, b));
    const __m512i loWord = _mm512_srli_epi64(lo, 6), hiWord = _mm512_srli_epi64(hi, 6);
    if (_mm512_mask_cmpgt_epi64_mask(active, _mm512_sub_epi64(hiWord, loWord), _mm512_set1_epi64(1))) return false;
    const __m512i words =
        _mm512_maskz_loadu_epi64(__mmask8((1u << texture.CellWords) - 1), cells + size_t(ky[0]) * texture.CellWords);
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

LUMIVO_AVX512_INLINE __m512 ModulatedTexel(__m512 top, __m512 bottom, __m512 gy, __m512 fy, __m512 color) {
    return Clamp01(_mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(top, gy), _mm512_mul_ps(bottom, fy)), color));
}

// The alpha bytes of the lanes given: the top byte of each.
LUMIVO_AVX512_INLINE __mmask64 AlphaBytes(__mmask16 lanes) {
    return _mm512_movepi8_mask(_mm512_maskz_set1_epi32(lanes, int32_t(0xFF000000u)));
}

LUMIVO_AVX512_INLINE __m512i LoadPixels(const uint32_t* p, __mmask16 lanes) {
    return lanes == kAllLanes ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi32(lanes, p);
}

// The kernel for one triangle; FlatQ as in the AVX2 kernel (one q for the triangle).
template <bool FlatQ>
LUMIVO_AVX512 uint64_t ShadeTriangle(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                                     SpanFallback fallback, void* context) {
    const TriangleSetup& t = *tri.Setup;
    const __m512 qAt = _mm512_set1_ps(t.Q.At), qDx = _mm512_set1_ps(t.Q.Dx);
    const __m512 l1At = _mm512_set1_ps(t.Lambda1.At), l1Dx = _mm512_set1_ps(t.Lambda1.Dx);
    const __m512 l2At = _mm512_set1_ps(t.Lambda2.At), l2Dx = _mm512_set1_ps(t.Lambda2.Dx);
    const __m512 uA0 = _mm512_set1_ps(tri.U.A0), uD1 = _mm512_set1_ps(tri.U.D1), uD2 = _mm512_set1_ps(tri.U.D2);
    const __m512 vA0 = _mm512_set1_ps(tri.V.A0), vD1 = _mm512_set1_ps(tri.V.D1), vD2 = _mm512_set1_ps(tri.V.D2);
    const __m512 one = _mm512_set1_ps(1.0f), zero = _mm512_setzero_ps();
    const __m512 half = _mm512_set1_ps(0.5f), limit = _mm512_set1_ps(1.0e9f), negLimit = _mm512_set1_ps(-1.0e9f);
    const __m512 infinity = _mm512_set1_ps(INFINITY);
    const __m512i laneOffsets = _mm512_mullo_epi32(
        _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), _mm512_set1_epi32(256));
    const __m512i zeroI = _mm512_setzero_si512(), oneI = _mm512_set1_epi32(1);
    const __mmask16 flatPositive = _mm512_cmp_ps_mask(qAt, zero, _CMP_GT_OQ);
    const __m512 flatReciprocal = _mm512_div_ps(one, qAt);

    const DecodedTexture* texture = tri.Texture;
    const __m512 width = _mm512_set1_ps(texture ? float(texture->Width) : 0.0f);
    const __m512 height = _mm512_set1_ps(texture ? float(texture->Height) : 0.0f);
    const __m512i lastColumn = _mm512_set1_epi32(texture ? texture->Width : 0);
    const __m512i lastRow = _mm512_set1_epi32(texture ? texture->Height : 0);
    const __m512i stride = _mm512_set1_epi32(texture ? texture->Width + 2 : 0);
    const uint8_t* texels = texture ? reinterpret_cast<const uint8_t*>(texture->Texels) : nullptr;
    const size_t rowBytes = texture ? size_t(texture->Width + 2) * sizeof(Float4) : 0;
    const uint8_t* greys = texture ? reinterpret_cast<const uint8_t*>(texture->Greys) : nullptr;
    const size_t greyRowBytes = texture ? size_t(texture->Width + 2) * 2 * sizeof(float) : 0;

    const __m512 colorR = _mm512_set1_ps(tri.Color.x), colorG = _mm512_set1_ps(tri.Color.y);
    const __m512 colorB = _mm512_set1_ps(tri.Color.z), colorA = _mm512_set1_ps(tri.Color.w);
    const SrgbTables& tables = *target.Tables;
    const bool additive = target.Blend == SpanBlend::Additive;
    const uint64_t* cells = texture ? texture->Cells[additive ? 1 : 0] : nullptr;
    // Additive: the channels a fragment can raise; where all are 255 already the pixel
    // keeps its colour and only has its alpha cleared.
    const __m512i raised =
        _mm512_set1_epi32(int32_t((tri.Color.x > 0.0f ? 0xFFu : 0u) | (tri.Color.y > 0.0f ? 0xFF00u : 0u) |
                                  (tri.Color.z > 0.0f ? 0xFF0000u : 0u)));
    // The perspective weights of sixteen pixels from their dx; returns the finite lanes.
    const auto weights = [&](__m512 dx, __m512 qRow, __m512 l1Row, __m512 l2Row, __m512* b1, __m512* b2) LUMIVO_AVX512 {
        const __m512 l1 = _mm512_add_ps(_mm512_add_ps(l1At, _mm512_mul_ps(l1Dx, dx)), l1Row);
        const __m512 l2 = _mm512_add_ps(_mm512_add_ps(l2At, _mm512_mul_ps(l2Dx, dx)), l2Row);
        __mmask16 positive = flatPositive;
        __m512 r = flatReciprocal;
        if constexpr (!FlatQ) {
            const __m512 q = _mm512_add_ps(_mm512_add_ps(qAt, _mm512_mul_ps(qDx, dx)), qRow);
            positive = _mm512_cmp_ps_mask(q, zero, _CMP_GT_OQ);
            r = _mm512_div_ps(one, q);
        } else {
            (void)qRow;
        }
        *b1 = _mm512_maskz_mul_ps(positive, l1, r);
        *b2 = _mm512_maskz_mul_ps(positive, l2, r);
        return __mmask16(_mm512_cmp_ps_mask(_mm512_abs_ps(*b1), infinity, _CMP_LT_OQ) &
                         _mm512_cmp_ps_mask(_mm512_abs_ps(*b2), infinity, _CMP_LT_OQ));
    };
    const auto texelCoordinates = [&](__m512 b1, __m512 b2, __m512* sx, __m512* sy) LUMIVO_AVX512 {
        const __m512 u = _mm512_add_ps(_mm512_add_ps(uA0, _mm512_mul_ps(b1, uD1)), _mm512_mul_ps(b2, uD2));
        const __m512 v = _mm512_add_ps(_mm512_add_ps(vA0, _mm512_mul_ps(b1, vD1)), _mm512_mul_ps(b2, vD2));
        *sx = _mm512_min_ps(_mm512_max_ps(_mm512_sub_ps(_mm512_mul_ps(u, width), half), negLimit), limit);
        *sy = _mm512_min_ps(_mm512_max_ps(_mm512_sub_ps(_mm512_mul_ps(v, height), half), negLimit), limit);
    };
    const auto cellIndex = [&](__m512 floored, __m512i last) LUMIVO_AVX512 {
        return _mm512_min_epi32(_mm512_max_epi32(_mm512_add_epi32(_mm512_cvttps_epi32(floored), oneI), zeroI), last);
    };
    const bool boundedCells = FlatQ && texture && CellsMonotoneAlongRows(tri);
    // Lanes 0..3: the offset of each block's first pixel; lanes 4..7: of its last.
    const __m512i blockStarts = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7),
                                                   _mm512_set1_epi32(16 * 256));
    const __mmask16 lastLanes = 0xFF00;
    alignas(64) int32_t blockKx[16], blockKy[16];
    // A row runs in chunks of up to four blocks in two passes, every block's source
    // colour and then every block's blend, so that the processor overlaps the blocks.
    alignas(64) float sources[kChunkBlocks][4][16];
    __mmask16 writeMasks[kChunkBlocks];
    uint64_t covered = 0;
    RowWalker rows(t, clip.Y0, clip.X0, clip.X1);
    for (int32_t y = clip.Y0; y < clip.Y1; ++y, rows.Next()) {
        int32_t x0, x1;
        if (!rows.Span(&x0, &x1)) continue;
        covered += uint64_t(x1 - x0);
        const float dy = float(int32_t(PixelCentre(y) - t.OriginY));
        const __m512 qRow = _mm512_set1_ps(t.Q.Dy * dy), l1Row = _mm512_set1_ps(t.Lambda1.Dy * dy),
                     l2Row = _mm512_set1_ps(t.Lambda2.Dy * dy);
        uint32_t* row = reinterpret_cast<uint32_t*>(target.Pixels + size_t(y) * target.RowPitch);
        for (int32_t chunk = x0; chunk < x1; chunk += kChunkBlocks * 16) {
            const int32_t chunkEnd = std::min<int32_t>(x1, chunk + kChunkBlocks * 16);
            const int32_t blocks = (chunkEnd - chunk + 15) / 16;
            __mmask16 fallbackLanes[kChunkBlocks] = {}; // in-span lanes with other weights: the general path's
            bool chunkBounded = false;
            if (boundedCells) {
                const int32_t chunkDx = int32_t(PixelCentre(chunk) - t.OriginX);
                __m512i offsets = _mm512_add_epi32(_mm512_set1_epi32(chunkDx), blockStarts);
                offsets =
                    _mm512_mask_min_epi32(offsets, lastLanes, _mm512_add_epi32(offsets, _mm512_set1_epi32(15 * 256)),
                                          _mm512_set1_epi32(int32_t(PixelCentre(chunkEnd - 1) - t.OriginX)));
                __m512 b1, b2;
                const __mmask16 finite = weights(_mm512_cvtepi32_ps(offsets), qRow, l1Row, l2Row, &b1, &b2);
                const uint32_t blockLanes = (1u << blocks) - 1;
                const uint32_t needed = blockLanes | (blockLanes << 8);
                if ((uint32_t(finite) & needed) == needed) {
                    chunkBounded = true;
                    __m512 sx, sy;
                    texelCoordinates(b1, b2, &sx, &sy);
                    _mm512_store_si512(blockKx, cellIndex(Floor(sx), lastColumn));
                    _mm512_store_si512(blockKy, cellIndex(Floor(sy), lastRow));
                }
            }
            uint32_t clearBlocks = 0;
            const bool clearKnown =
                chunkBounded && ClearBlocks(*texture, cells, blockKx, blockKy, blocks, &clearBlocks);
            if (clearKnown && clearBlocks == (1u << blocks) - 1) {
                // No block can change a byte but its alpha under the additive blend.
                if (additive)
                    for (int32_t x = chunk; x < chunkEnd; x += 16) {
                        const __mmask16 lanes = __mmask16((1u << std::min<int32_t>(16, chunkEnd - x)) - 1);
                        _mm512_mask_storeu_epi8(row + x, AlphaBytes(lanes), _mm512_setzero_si512());
                    }
                continue;
            }
            for (int32_t b = 0; b < blocks; ++b) {
                const int32_t x = chunk + b * 16;
                const int32_t n = std::min<int32_t>(16, chunkEnd - x);
                const __mmask16 spanLanes = __mmask16((1u << n) - 1);
                if (chunkBounded) {
                    // Every lane is finite here, so every lane is written.
                    bool clear = (clearBlocks >> b) & 1;
                    if (!clearKnown) {
                        const int32_t kxLo = std::min(blockKx[b], blockKx[b + 8]);
                        const int32_t kxHi = std::max(blockKx[b], blockKx[b + 8]);
                        const int32_t kyLo = std::min(blockKy[b], blockKy[b + 8]);
                        const int32_t kyHi = std::max(blockKy[b], blockKy[b + 8]);
                        clear = true;
                        for (int32_t ky = kyLo; clear && ky <= kyHi; ++ky)
                            clear = !AnyCellSet(cells + size_t(ky) * texture->CellWords, kxLo, kxHi);
                    }
                    if (clear) {
                        writeMasks[b] = spanLanes;
                        _mm512_store_ps(sources[b][3], zero);
                        continue;
                    }
                }
                const __m512 dx = _mm512_cvtepi32_ps(
                    _mm512_add_epi32(_mm512_set1_epi32(int32_t(PixelCentre(x) - t.OriginX)), laneOffsets));
                __m512 b1, b2;
                const __mmask16 writeLanes = spanLanes & weights(dx, qRow, l1Row, l2Row, &b1, &b2);
                writeMasks[b] = writeLanes;
                fallbackLanes[b] = spanLanes & ~writeLanes;

                if (additive && writeLanes) {
                    const __m512i before = LoadPixels(row + x, writeLanes);
                    const __mmask16 full = _mm512_cmpeq_epi32_mask(_mm512_and_si512(before, raised), raised);
                    if ((full & writeLanes) == writeLanes) {
                        _mm512_store_ps(sources[b][3], zero);
                        continue;
                    }
                }
                __m512 srcR = colorR, srcG = colorG, srcB = colorB, srcA = colorA;
                if (texture && writeLanes) {
                    __m512 sx, sy;
                    texelCoordinates(b1, b2, &sx, &sy);
                    const __m512 sx0 = Floor(sx), sy0 = Floor(sy);
                    const __m512 fx = _mm512_sub_ps(sx, sx0), fy = _mm512_sub_ps(sy, sy0);
                    const __m512 gx = _mm512_sub_ps(one, fx), gy = _mm512_sub_ps(one, fy);
                    const __m512i kx = cellIndex(sx0, lastColumn), ky = cellIndex(sy0, lastRow);
                    if (!chunkBounded && Unchanging(*texture, cells, kx, ky, writeLanes)) {
                        _mm512_store_ps(sources[b][3], zero);
                        continue;
                    }
                    const __m512i texel = _mm512_add_epi32(_mm512_mullo_epi32(ky, stride), kx);
                    // In a bounded chunk the block's cells lie between its first and its
                    // last pixel's: within one row of cells and few columns (a sprite drawn
                    // larger than its image), every pair comes from one window.
                    const int32_t windowFirst = chunkBounded ? std::min(blockKx[b], blockKx[b + 8]) : 0;
                    const bool windowed = chunkBounded && blockKy[b] == blockKy[b + 8] &&
                                          std::max(blockKx[b], blockKx[b + 8]) - windowFirst < kGreyWindowPairs - 1;
                    if (greys) {
                        Channels top, bottom;
                        if (windowed) {
                            const float* pairs =
                                texture->Greys + 2 * (size_t(blockKy[b]) * size_t(texture->Width + 2) + windowFirst);
                            const __m512i at =
                                _mm512_slli_epi32(_mm512_sub_epi32(kx, _mm512_set1_epi32(windowFirst)), 1);
                            top = FilterGreyWindow(pairs, at, gx, fx);
                            bottom = FilterGreyWindow(pairs + 2 * (texture->Width + 2), at, gx, fx);
                        } else {
                            const LaneWords offsets = Words(_mm512_slli_epi32(texel, 3));
                            top = FilterGreyRow(greys, offsets, gx, fx);
                            bottom = FilterGreyRow(greys + greyRowBytes, offsets, gx, fx);
                        }
                        srcR = ModulatedTexel(top.R, bottom.R, gy, fy, colorR);
                        srcG = ModulatedTexel(top.R, bottom.R, gy, fy, colorG);
                        srcB = ModulatedTexel(top.R, bottom.R, gy, fy, colorB);
                        srcA = ModulatedTexel(top.A, bottom.A, gy, fy, colorA);
                    } else {
                        const LaneWords offsets = Words(_mm512_slli_epi32(texel, 4));
                        const Channels top = FilterRow(texels, offsets, gx, fx);
                        const Channels bottom = FilterRow(texels + rowBytes, offsets, gx, fx);
                        srcR = ModulatedTexel(top.R, bottom.R, gy, fy, colorR);
                        srcG = ModulatedTexel(top.G, bottom.G, gy, fy, colorG);
                        srcB = ModulatedTexel(top.B, bottom.B, gy, fy, colorB);
                        srcA = ModulatedTexel(top.A, bottom.A, gy, fy, colorA);
                    }
                }
                _mm512_store_ps(sources[b][0], srcR);
                _mm512_store_ps(sources[b][1], srcG);
                _mm512_store_ps(sources[b][2], srcB);
                _mm512_store_ps(sources[b][3], srcA);
            }

            for (int32_t b = 0; b < blocks; ++b) {
                const __mmask16 writeLanes = writeMasks[b];
                if (!writeLanes) continue;
                const __m512 srcR = _mm512_load_ps(sources[b][0]), srcG = _mm512_load_ps(sources[b][1]);
                const __m512 srcB = _mm512_load_ps(sources[b][2]), srcA = _mm512_load_ps(sources[b][3]);
                uint32_t* p = row + chunk + b * 16;
                // A source alpha of 0 leaves a pixel as it is under the normal blend and
                // only clears its alpha under the additive one.
                const __mmask16 opaqueLanes = writeLanes & _mm512_cmp_ps_mask(srcA, zero, _CMP_NEQ_UQ);
                if (!opaqueLanes) {
                    if (additive) _mm512_mask_storeu_epi8(p, AlphaBytes(writeLanes), _mm512_setzero_si512());
                    continue;
                }
                const __m512i before = LoadPixels(p, writeLanes);
                const avx512::Colours dst = avx512::DecodeSrgbColours(tables, before);
                const __m512 dstR = dst.R, dstG = dst.G, dstB = dst.B;
                __m512 outR, outG, outB;
                __m512i alphaByte;
                if (additive) {
                    outR = _mm512_add_ps(_mm512_mul_ps(srcR, srcA), dstR);
                    outG = _mm512_add_ps(_mm512_mul_ps(srcG, srcA), dstG);
                    outB = _mm512_add_ps(_mm512_mul_ps(srcB, srcA), dstB);
                    alphaByte = zeroI;
                } else {
                    const __m512 keep = _mm512_sub_ps(one, srcA);
                    const __m512 dstA = DecodeUnorm(_mm512_srli_epi32(before, 24));
                    outR = _mm512_add_ps(_mm512_mul_ps(srcR, srcA), _mm512_mul_ps(dstR, keep));
                    outG = _mm512_add_ps(_mm512_mul_ps(srcG, srcA), _mm512_mul_ps(dstG, keep));
                    outB = _mm512_add_ps(_mm512_mul_ps(srcB, srcA), _mm512_mul_ps(dstB, keep));
                    alphaByte =
                        EncodeUnorm(Clamp01(_mm512_add_ps(_mm512_mul_ps(srcA, srcA), _mm512_mul_ps(dstA, keep))));
                }
                const __m512i pixel =
                    _mm512_or_si512(avx512::EncodeSrgbColours(tables, Clamp01(outR), Clamp01(outG), Clamp01(outB)),
                                    _mm512_slli_epi32(alphaByte, 24));
                // Lanes of alpha 0 come out as they were (additive: alpha cleared), so every
                // written lane can take the blended value.
                if (writeLanes == kAllLanes)
                    _mm512_storeu_si512(p, pixel);
                else
                    _mm512_mask_storeu_epi32(p, writeLanes, pixel);
            }
            for (int32_t b = 0; b < blocks; ++b)
                for (uint32_t rest = fallbackLanes[b]; rest; rest &= rest - 1)
                    fallback(context, chunk + b * 16 + __builtin_ctz(rest), y);
        }
    }
    return covered;
}

} // namespace

LUMIVO_AVX512 uint64_t ShadeTriangleAvx512(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                                           SpanFallback fallback, void* context) {
    const Plane& q = tri.Setup->Q;
    if (q.Dx == 0.0f && q.Dy == 0.0f) return ShadeTriangle<true>(tri, target, clip, fallback, context);
    return ShadeTriangle<false>(tri, target, clip, fallback, context);
}

} // namespace lumivo::device::cpu

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#else

namespace lumivo::device::cpu {

// Never called off x86 (SpanKernelFor never picks it); the portable kernel stands in.
uint64_t ShadeTriangleAvx512(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                             SpanFallback fallback, void* context) {
    return ShadeTrianglePortable(tri, target, clip, fallback, context);
}

} // namespace lumivo::device::cpu

#endif
