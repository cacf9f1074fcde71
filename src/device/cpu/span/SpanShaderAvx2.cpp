// The fused span shader in AVX2, eight pixels at a time from end to end: perspective
// weights, texture coordinates and texel addresses in eight lanes; each filter row's
// two texels loaded per pixel in one read and turned into one register per channel;
// filter, blend and encode on those channel registers (a grey texture: its (grey,
// alpha) pairs read, one colour channel filtered for three). Table look-ups are done
// lane by lane (gathers are slow on the CPUs we run on). Compiled for AVX2 here only (the rest of the library
// runs on any x86-64); callers ask SpanKernelFor first. No fused multiply-add: every
// product is rounded before it is added, as in the plain path. Along the rows of squares
// facing the camera, blocks that read only clear filter cells are told from their first
// and last pixels before any of their texels are worked out, whole chunks of them at once.
#include "device/cpu/span/SpanShader.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#define LUMIVO_AVX2 __attribute__((target("avx2")))

namespace lumivo::device::cpu {

namespace {

// Blocks of eight pixels per chunk of a row (see the two passes below).
constexpr int32_t kChunkBlocks = 8;

// Indices leave the vector registers two at a time, so that each look-up costs one
// load: load ports, not arithmetic, are what these loops run short of.
struct LaneWords {
    uint64_t Pair[4]; // lanes 2k and 2k + 1
};

LUMIVO_AVX2 inline LaneWords Words(__m256i v) {
    const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
    return {{uint64_t(_mm_cvtsi128_si64(lo)), uint64_t(_mm_extract_epi64(lo, 1)), uint64_t(_mm_cvtsi128_si64(hi)),
             uint64_t(_mm_extract_epi64(hi, 1))}};
}

LUMIVO_AVX2 inline __m128 Gather4(const float* table, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    __m128 v = _mm_load_ss(table + a);
    v = _mm_insert_ps(v, _mm_load_ss(table + b), 0x10);
    v = _mm_insert_ps(v, _mm_load_ss(table + c), 0x20);
    return _mm_insert_ps(v, _mm_load_ss(table + d), 0x30);
}

LUMIVO_AVX2 inline __m256 Combine(__m128 lo, __m128 hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

// table[index] in each of the eight lanes.
LUMIVO_AVX2 inline __m256 Lookup(const float* table, __m256i index) {
    const LaneWords w = Words(index);
    return Combine(
        Gather4(table, uint32_t(w.Pair[0]), uint32_t(w.Pair[0] >> 32), uint32_t(w.Pair[1]), uint32_t(w.Pair[1] >> 32)),
        Gather4(table, uint32_t(w.Pair[2]), uint32_t(w.Pair[2] >> 32), uint32_t(w.Pair[3]), uint32_t(w.Pair[3] >> 32)));
}

// table[byte c of each pixel] for the eight pixels (c = 0, 8 or 16 bits up).
LUMIVO_AVX2 inline __m256 LookupChannel(const float* table, const LaneWords& pixels, int shift) {
    const auto at = [&](int k, int high) { return uint32_t(pixels.Pair[k] >> (shift + 32 * high)) & 0xFFu; };
    return Combine(Gather4(table, at(0, 0), at(0, 1), at(1, 0), at(1, 1)),
                   Gather4(table, at(2, 0), at(2, 1), at(3, 0), at(3, 1)));
}

// EncodeSrgbBits in eight lanes of values already clamped to [0, 1].
LUMIVO_AVX2 inline __m256i EncodeSrgb(const uint32_t* encode, __m256 value) {
    const __m256i bits = _mm256_castps_si256(value);
    const __m256i bucket = _mm256_max_epi32(
        _mm256_sub_epi32(_mm256_srli_epi32(bits, kEncodeBucketShift), _mm256_set1_epi32(kEncodeFirstBucket)),
        _mm256_setzero_si256());
    const __m256i entry = _mm256_castps_si256(Lookup(reinterpret_cast<const float*>(encode), bucket));
    // byte + (low >= boundary): the comparison gives -1 where low < boundary.
    const __m256i below = _mm256_cmpgt_epi32(_mm256_and_si256(entry, _mm256_set1_epi32(0x1FFFF)),
                                             _mm256_and_si256(bits, _mm256_set1_epi32(0xFFFF)));
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_srli_epi32(entry, kEncodeByteShift), _mm256_set1_epi32(1)), below);
}

// UnormDecode in eight lanes, without a division: byte x (1 / 255) in double precision
// rounds to the same float as byte / 255 in single precision for every byte (the
// tests compare the two).
LUMIVO_AVX2 inline __m256 DecodeUnorm(__m256i bytes) {
    const __m256d scale = _mm256_set1_pd(1.0 / 255.0);
    const __m128 lo = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(bytes)), scale));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(bytes, 1)), scale));
    return Combine(lo, hi);
}

// UnitFloatToUnormByte in eight lanes: 255 x + 0.5 is exact in double precision.
LUMIVO_AVX2 inline __m256i EncodeUnorm(__m256 value) {
    const __m256d scale = _mm256_set1_pd(255.0), half = _mm256_set1_pd(0.5);
    const __m128i lo =
        _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(value)), scale), half));
    const __m128i hi = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(value, 1)), scale), half));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Eight pixels' values, one register per channel.
struct Channels {
    __m256 R, G, B, A;
};

// Registers holding pixels k and k + 4 (k = 0..3), one texel each, to one register
// per channel in pixel order.
LUMIVO_AVX2 inline Channels Transpose(__m256 p0, __m256 p1, __m256 p2, __m256 p3) {
    const __m256 t0 = _mm256_unpacklo_ps(p0, p1), t1 = _mm256_unpackhi_ps(p0, p1);
    const __m256 t2 = _mm256_unpacklo_ps(p2, p3), t3 = _mm256_unpackhi_ps(p2, p3);
    return {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xEE), _mm256_shuffle_ps(t1, t3, 0x44),
            _mm256_shuffle_ps(t1, t3, 0xEE)};
}

LUMIVO_AVX2 inline __m256 Clamp01(__m256 x) {
    // max returns its second operand for NaN, so NaN becomes 0.
    return _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

// One filter row of eight pixels, left x gx + right x fx per channel, from two texels
// side by side (left | right) per pixel at the byte offsets given from base. Each half
// is turned into channels and weighted before the other, which keeps the registers
// the transposes need within the sixteen there are.
LUMIVO_AVX2 inline Channels FilterRow(const uint8_t* base, const LaneWords& offsets, __m256 gx, __m256 fx) {
    const auto load = [base](uint64_t offset) LUMIVO_AVX2 {
        return _mm256_loadu_ps(reinterpret_cast<const float*>(base + uint32_t(offset)));
    };
    // Lanes k and k + 4 go to one register.
    const __m256 a0 = load(offsets.Pair[0]), b0 = load(offsets.Pair[2]);
    const __m256 a1 = load(offsets.Pair[0] >> 32), b1 = load(offsets.Pair[2] >> 32);
    const __m256 a2 = load(offsets.Pair[1]), b2 = load(offsets.Pair[3]);
    const __m256 a3 = load(offsets.Pair[1] >> 32), b3 = load(offsets.Pair[3] >> 32);
    const Channels left = Transpose(_mm256_permute2f128_ps(a0, b0, 0x20), _mm256_permute2f128_ps(a1, b1, 0x20),
                                    _mm256_permute2f128_ps(a2, b2, 0x20), _mm256_permute2f128_ps(a3, b3, 0x20));
    const Channels weighted{_mm256_mul_ps(left.R, gx), _mm256_mul_ps(left.G, gx), _mm256_mul_ps(left.B, gx),
                            _mm256_mul_ps(left.A, gx)};
    const Channels right = Transpose(_mm256_permute2f128_ps(a0, b0, 0x31), _mm256_permute2f128_ps(a1, b1, 0x31),
                                     _mm256_permute2f128_ps(a2, b2, 0x31), _mm256_permute2f128_ps(a3, b3, 0x31));
    return {
        _mm256_add_ps(weighted.R, _mm256_mul_ps(right.R, fx)), _mm256_add_ps(weighted.G, _mm256_mul_ps(right.G, fx)),
        _mm256_add_ps(weighted.B, _mm256_mul_ps(right.B, fx)), _mm256_add_ps(weighted.A, _mm256_mul_ps(right.A, fx))};
}

LUMIVO_AVX2 inline int32_t LaneMin(__m256i v) {
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4E));
    return _mm_cvtsi128_si32(_mm_min_epi32(m, _mm_shuffle_epi32(m, 0xB1)));
}

LUMIVO_AVX2 inline int32_t LaneMax(__m256i v) {
    __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0x4E));
    return _mm_cvtsi128_si32(_mm_max_epi32(m, _mm_shuffle_epi32(m, 0xB1)));
}

// All ones in the lanes whose bits are set.
LUMIVO_AVX2 inline __m256i LaneMask(uint32_t lanes) {
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_set1_epi32(int32_t(lanes)), bits), _mm256_setzero_si256());
}

// Alpha 0 in the pixels of the lanes given, their colour as it was.
LUMIVO_AVX2 inline void ClearAlpha(uint32_t* p, uint32_t lanes) {
    const __m256i write = LaneMask(lanes);
    const __m256i pixels = _mm256_maskload_epi32(reinterpret_cast<const int*>(p), write);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), write, _mm256_and_si256(pixels, _mm256_set1_epi32(0x00FFFFFF)));
}

// The same for a grey texture, from its plane of (grey, alpha) pairs: the two texels
// side by side are one 16-byte read per pixel. Returns grey in R and alpha in A (G and
// B unset): the very values FilterRow gives in R (= G = B) and A for such a texture.
LUMIVO_AVX2 inline Channels FilterGreyRow(const uint8_t* base, const LaneWords& offsets, __m256 gx, __m256 fx) {
    const auto load = [base](uint64_t k, uint64_t k4) LUMIVO_AVX2 {
        return _mm256_insertf128_ps(
            _mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(base + uint32_t(k)))),
            _mm_loadu_ps(reinterpret_cast<const float*>(base + uint32_t(k4))), 1);
    };
    // Per pixel: left grey, left alpha, right grey, right alpha.
    const Channels t =
        Transpose(load(offsets.Pair[0], offsets.Pair[2]), load(offsets.Pair[0] >> 32, offsets.Pair[2] >> 32),
                  load(offsets.Pair[1], offsets.Pair[3]), load(offsets.Pair[1] >> 32, offsets.Pair[3] >> 32));
    return {_mm256_add_ps(_mm256_mul_ps(t.R, gx), _mm256_mul_ps(t.B, fx)), _mm256_setzero_ps(), _mm256_setzero_ps(),
            _mm256_add_ps(_mm256_mul_ps(t.G, gx), _mm256_mul_ps(t.A, fx))};
}

// Whether no lane written reads a filter cell that can change its pixel under the
// blend (the cells' mask is clear from the lowest to the highest kx read). Decided
// only where those lanes share one row, as they do along the rows of squares that face
// the camera.
LUMIVO_AVX2 inline bool Unchanging(const DecodedTexture& texture, const uint64_t* cells, __m256i kx, __m256i ky,
                                   __m256i write, uint32_t writeLanes) {
    const __m256i firstRow = _mm256_broadcastd_epi32(_mm256_castsi256_si128(ky));
    const uint32_t sameRow = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(ky, firstRow))));
    if ((sameRow & writeLanes) != writeLanes) return false;
    const int32_t lo = LaneMin(_mm256_blendv_epi8(_mm256_set1_epi32(INT32_MAX), kx, write));
    const int32_t hi = LaneMax(_mm256_blendv_epi8(_mm256_set1_epi32(INT32_MIN), kx, write));
    return !AnyCellSet(cells + size_t(_mm256_cvtsi256_si32(ky)) * texture.CellWords, lo, hi);
}

// The filtered texel times the colour, clamped: (top x gy + bottom x fy) x colour.
LUMIVO_AVX2 inline __m256 ModulatedTexel(__m256 top, __m256 bottom, __m256 gy, __m256 fy, __m256 color) {
    return Clamp01(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(top, gy), _mm256_mul_ps(bottom, fy)), color));
}

// The kernel for one triangle. FlatQ: the perspective sum's plane has no slope (all
// three w equal, as for squares facing the camera), so at every pixel
// q = (At + 0 x dx) + 0 x dy is At itself and its reciprocal is worked out once.
template <bool FlatQ>
LUMIVO_AVX2 uint64_t ShadeTriangle(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                                   SpanFallback fallback, void* context) {
    const TriangleSetup& t = *tri.Setup;
    const __m256 qAt = _mm256_set1_ps(t.Q.At), qDx = _mm256_set1_ps(t.Q.Dx);
    const __m256 l1At = _mm256_set1_ps(t.Lambda1.At), l1Dx = _mm256_set1_ps(t.Lambda1.Dx);
    const __m256 l2At = _mm256_set1_ps(t.Lambda2.At), l2Dx = _mm256_set1_ps(t.Lambda2.Dx);
    const __m256 uA0 = _mm256_set1_ps(tri.U.A0), uD1 = _mm256_set1_ps(tri.U.D1), uD2 = _mm256_set1_ps(tri.U.D2);
    const __m256 vA0 = _mm256_set1_ps(tri.V.A0), vD1 = _mm256_set1_ps(tri.V.D1), vD2 = _mm256_set1_ps(tri.V.D2);
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 half = _mm256_set1_ps(0.5f), limit = _mm256_set1_ps(1.0e9f), negLimit = _mm256_set1_ps(-1.0e9f);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), infinity = _mm256_set1_ps(INFINITY);
    const __m256i laneOffsets = _mm256_setr_epi32(0, 256, 512, 768, 1024, 1280, 1536, 1792);
    const __m256i zeroI = _mm256_setzero_si256(), oneI = _mm256_set1_epi32(1);
    const __m256 flatPositive = _mm256_cmp_ps(qAt, zero, _CMP_GT_OQ), flatReciprocal = _mm256_div_ps(one, qAt);

    const DecodedTexture* texture = tri.Texture;
    const __m256 width = _mm256_set1_ps(texture ? float(texture->Width) : 0.0f);
    const __m256 height = _mm256_set1_ps(texture ? float(texture->Height) : 0.0f);
    const __m256i lastColumn = _mm256_set1_epi32(texture ? texture->Width : 0);
    const __m256i lastRow = _mm256_set1_epi32(texture ? texture->Height : 0);
    const __m256i stride = _mm256_set1_epi32(texture ? texture->Width + 2 : 0);
    const uint8_t* texels = texture ? reinterpret_cast<const uint8_t*>(texture->Texels) : nullptr;
    const size_t rowBytes = texture ? size_t(texture->Width + 2) * sizeof(Float4) : 0;
    const uint8_t* greys = texture ? reinterpret_cast<const uint8_t*>(texture->Greys) : nullptr;
    const size_t greyRowBytes = texture ? size_t(texture->Width + 2) * 2 * sizeof(float) : 0;

    const __m256 colorR = _mm256_set1_ps(tri.Color.x), colorG = _mm256_set1_ps(tri.Color.y);
    const __m256 colorB = _mm256_set1_ps(tri.Color.z), colorA = _mm256_set1_ps(tri.Color.w);
    const SrgbTables& tables = *target.Tables;
    const bool additive = target.Blend == SpanBlend::Additive;
    const uint64_t* cells = texture ? texture->Cells[additive ? 1 : 0] : nullptr;
    // Additive: the channels a fragment can raise (a colour of 0 or less adds 0). Where
    // they are all 255 already the sum clamps to 255 again, and the others come out as
    // they were: the pixel keeps its colour and only has its alpha cleared.
    const __m256i raised =
        _mm256_set1_epi32(int32_t((tri.Color.x > 0.0f ? 0xFFu : 0u) | (tri.Color.y > 0.0f ? 0xFF00u : 0u) |
                                  (tri.Color.z > 0.0f ? 0xFF0000u : 0u)));
    // The perspective weights of eight pixels from their dx, and whether each is finite.
    const auto weights = [&](__m256 dx, __m256 qRow, __m256 l1Row, __m256 l2Row, __m256* b1, __m256* b2) LUMIVO_AVX2 {
        const __m256 l1 = _mm256_add_ps(_mm256_add_ps(l1At, _mm256_mul_ps(l1Dx, dx)), l1Row);
        const __m256 l2 = _mm256_add_ps(_mm256_add_ps(l2At, _mm256_mul_ps(l2Dx, dx)), l2Row);
        __m256 positive = flatPositive, r = flatReciprocal;
        if constexpr (!FlatQ) {
            const __m256 q = _mm256_add_ps(_mm256_add_ps(qAt, _mm256_mul_ps(qDx, dx)), qRow);
            positive = _mm256_cmp_ps(q, zero, _CMP_GT_OQ);
            r = _mm256_div_ps(one, q);
        } else {
            (void)qRow;
        }
        *b1 = _mm256_and_ps(positive, _mm256_mul_ps(l1, r));
        *b2 = _mm256_and_ps(positive, _mm256_mul_ps(l2, r));
        return _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(*b1, magnitude), infinity, _CMP_LT_OQ),
                             _mm256_cmp_ps(_mm256_and_ps(*b2, magnitude), infinity, _CMP_LT_OQ));
    };
    // Texel coordinates from the weights: sx and sy as the sampler bounds them.
    const auto texelCoordinates = [&](__m256 b1, __m256 b2, __m256* sx, __m256* sy) LUMIVO_AVX2 {
        const __m256 u = _mm256_add_ps(_mm256_add_ps(uA0, _mm256_mul_ps(b1, uD1)), _mm256_mul_ps(b2, uD2));
        const __m256 v = _mm256_add_ps(_mm256_add_ps(vA0, _mm256_mul_ps(b1, vD1)), _mm256_mul_ps(b2, vD2));
        *sx = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(_mm256_mul_ps(u, width), half), negLimit), limit);
        *sy = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(_mm256_mul_ps(v, height), half), negLimit), limit);
    };
    // The filter cell column (or row) of the floors of sx (or sy).
    const auto cellIndex = [&](__m256 floored, __m256i last) LUMIVO_AVX2 {
        return _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(floored), oneI), zeroI), last);
    };
    // Where the cells are monotone along rows, those a block reads lie between its first and
    // its last pixel's, and a block whose cells are all clear can be told before its texels
    // are worked out.
    const bool boundedCells = FlatQ && texture && CellsMonotoneAlongRows(tri);
    const __m256i blockStarts =
        _mm256_setr_epi32(0, 8 * 256, 16 * 256, 24 * 256, 32 * 256, 40 * 256, 48 * 256, 56 * 256);
    alignas(32) int32_t firstKx[kChunkBlocks], lastKx[kChunkBlocks], firstKy[kChunkBlocks], lastKy[kChunkBlocks];
    // A row runs in chunks of up to eight blocks of eight pixels, in two passes: first
    // every block's source colour, then every block's blend. Each pass's blocks do not
    // depend on one another, so the processor overlaps them; one block from end to end
    // is a chain of dependent steps longer than its reorder window.
    alignas(32) float sources[kChunkBlocks][4][8];
    uint8_t writeMasks[kChunkBlocks];
    uint64_t covered = 0;
    RowWalker rows(t, clip.Y0, clip.X0, clip.X1);
    for (int32_t y = clip.Y0; y < clip.Y1; ++y, rows.Next()) {
        int32_t x0, x1;
        if (!rows.Span(&x0, &x1)) continue;
        covered += uint64_t(x1 - x0);
        const float dy = float(int32_t(PixelCentre(y) - t.OriginY));
        const __m256 qRow = _mm256_set1_ps(t.Q.Dy * dy), l1Row = _mm256_set1_ps(t.Lambda1.Dy * dy),
                     l2Row = _mm256_set1_ps(t.Lambda2.Dy * dy);
        uint32_t* row = reinterpret_cast<uint32_t*>(target.Pixels + size_t(y) * target.RowPitch);
        for (int32_t chunk = x0; chunk < x1; chunk += kChunkBlocks * 8) {
            const int32_t chunkEnd = std::min<int32_t>(x1, chunk + kChunkBlocks * 8);
            const int32_t blocks = (chunkEnd - chunk + 7) / 8;
            uint64_t fallbackLanes = 0; // in-span lanes with other weights: the general path's
            // The cells of each block's first and last pixel (lane b: block b), when every
            // pixel of the chunk has finite weights.
            bool chunkBounded = false;
            if (boundedCells) {
                const int32_t chunkDx = int32_t(PixelCentre(chunk) - t.OriginX);
                const __m256i firstOffsets = _mm256_add_epi32(_mm256_set1_epi32(chunkDx), blockStarts);
                const __m256i lastOffsets =
                    _mm256_min_epi32(_mm256_add_epi32(firstOffsets, _mm256_set1_epi32(7 * 256)),
                                     _mm256_set1_epi32(int32_t(PixelCentre(chunkEnd - 1) - t.OriginX)));
                __m256 b1First, b2First, b1Last, b2Last;
                const __m256 finite =
                    _mm256_and_ps(weights(_mm256_cvtepi32_ps(firstOffsets), qRow, l1Row, l2Row, &b1First, &b2First),
                                  weights(_mm256_cvtepi32_ps(lastOffsets), qRow, l1Row, l2Row, &b1Last, &b2Last));
                const uint32_t blockLanes = (1u << blocks) - 1;
                if ((uint32_t(_mm256_movemask_ps(finite)) & blockLanes) == blockLanes) {
                    chunkBounded = true;
                    __m256 sx, sy;
                    texelCoordinates(b1First, b2First, &sx, &sy);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(firstKx), cellIndex(_mm256_floor_ps(sx), lastColumn));
                    _mm256_store_si256(reinterpret_cast<__m256i*>(firstKy), cellIndex(_mm256_floor_ps(sy), lastRow));
                    texelCoordinates(b1Last, b2Last, &sx, &sy);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(lastKx), cellIndex(_mm256_floor_ps(sx), lastColumn));
                    _mm256_store_si256(reinterpret_cast<__m256i*>(lastKy), cellIndex(_mm256_floor_ps(sy), lastRow));
                }
            }
            if (chunkBounded && blocks > 2) {
                // The chunk's cells lie between its first and its last pixel's: when all
                // are clear, no block can change a byte but its alpha under the additive
                // blend. (Over one or two blocks, the blocks' own tests below cost no more.)
                const int32_t last = blocks - 1;
                const int32_t kxLo = std::min(firstKx[0], lastKx[last]), kxHi = std::max(firstKx[0], lastKx[last]);
                const int32_t kyLo = std::min(firstKy[0], lastKy[last]), kyHi = std::max(firstKy[0], lastKy[last]);
                bool clear = true;
                for (int32_t ky = kyLo; clear && ky <= kyHi; ++ky)
                    clear = !AnyCellSet(cells + size_t(ky) * texture->CellWords, kxLo, kxHi);
                if (clear) {
                    if (additive)
                        for (int32_t x = chunk; x < chunkEnd; x += 8)
                            ClearAlpha(row + x, (1u << std::min<int32_t>(8, chunkEnd - x)) - 1);
                    continue;
                }
            }
            for (int32_t b = 0; b < blocks; ++b) {
                const int32_t x = chunk + b * 8;
                const int32_t n = std::min<int32_t>(8, chunkEnd - x);
                const uint32_t spanLanes = (1u << n) - 1;
                if (chunkBounded) {
                    // Every lane is finite here, so every lane is written.
                    const int32_t kxLo = std::min(firstKx[b], lastKx[b]), kxHi = std::max(firstKx[b], lastKx[b]);
                    const int32_t kyLo = std::min(firstKy[b], lastKy[b]), kyHi = std::max(firstKy[b], lastKy[b]);
                    bool clear = true;
                    for (int32_t ky = kyLo; clear && ky <= kyHi; ++ky)
                        clear = !AnyCellSet(cells + size_t(ky) * texture->CellWords, kxLo, kxHi);
                    if (clear) {
                        writeMasks[b] = uint8_t(spanLanes);
                        _mm256_store_ps(sources[b][3], zero);
                        continue;
                    }
                }
                const __m256 dx = _mm256_cvtepi32_ps(
                    _mm256_add_epi32(_mm256_set1_epi32(int32_t(PixelCentre(x) - t.OriginX)), laneOffsets));
                __m256 b1, b2;
                const __m256 finite = weights(dx, qRow, l1Row, l2Row, &b1, &b2);
                const uint32_t writeLanes = spanLanes & uint32_t(_mm256_movemask_ps(finite));
                writeMasks[b] = uint8_t(writeLanes);
                fallbackLanes |= uint64_t(spanLanes & ~writeLanes) << (b * 8);

                if (additive && writeLanes) {
                    const uint32_t* p = row + x;
                    const __m256i before = writeLanes == 0xFFu ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                                                               : _mm256_maskload_epi32(reinterpret_cast<const int*>(p),
                                                                                       LaneMask(writeLanes));
                    const __m256i full = _mm256_cmpeq_epi32(_mm256_and_si256(before, raised), raised);
                    if ((uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(full))) & writeLanes) == writeLanes) {
                        _mm256_store_ps(sources[b][3], zero);
                        continue;
                    }
                }
                __m256 srcR = colorR, srcG = colorG, srcB = colorB, srcA = colorA;
                if (texture && writeLanes) {
                    __m256 sx, sy;
                    texelCoordinates(b1, b2, &sx, &sy);
                    const __m256 sx0 = _mm256_floor_ps(sx), sy0 = _mm256_floor_ps(sy);
                    const __m256 fx = _mm256_sub_ps(sx, sx0), fy = _mm256_sub_ps(sy, sy0);
                    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
                    // Padded texels kx and kx + 1 of rows ky and ky + 1.
                    const __m256i kx = cellIndex(sx0, lastColumn), ky = cellIndex(sy0, lastRow);
                    // For a bounded chunk the test above is this one's (kx is monotone) and
                    // more (it also takes blocks that span two cell rows).
                    if (!chunkBounded && Unchanging(*texture, cells, kx, ky, LaneMask(writeLanes), writeLanes)) {
                        _mm256_store_ps(sources[b][3], zero);
                        continue;
                    }
                    const __m256i texel = _mm256_add_epi32(_mm256_mullo_epi32(ky, stride), kx);
                    if (greys) {
                        const LaneWords offsets = Words(_mm256_slli_epi32(texel, 3));
                        const Channels top = FilterGreyRow(greys, offsets, gx, fx);
                        const Channels bottom = FilterGreyRow(greys + greyRowBytes, offsets, gx, fx);
                        srcR = ModulatedTexel(top.R, bottom.R, gy, fy, colorR);
                        srcG = ModulatedTexel(top.R, bottom.R, gy, fy, colorG);
                        srcB = ModulatedTexel(top.R, bottom.R, gy, fy, colorB);
                        srcA = ModulatedTexel(top.A, bottom.A, gy, fy, colorA);
                    } else {
                        const LaneWords offsets = Words(_mm256_slli_epi32(texel, 4));
                        const Channels top = FilterRow(texels, offsets, gx, fx);
                        const Channels bottom = FilterRow(texels + rowBytes, offsets, gx, fx);
                        srcR = ModulatedTexel(top.R, bottom.R, gy, fy, colorR);
                        srcG = ModulatedTexel(top.G, bottom.G, gy, fy, colorG);
                        srcB = ModulatedTexel(top.B, bottom.B, gy, fy, colorB);
                        srcA = ModulatedTexel(top.A, bottom.A, gy, fy, colorA);
                    }
                }
                _mm256_store_ps(sources[b][0], srcR);
                _mm256_store_ps(sources[b][1], srcG);
                _mm256_store_ps(sources[b][2], srcB);
                _mm256_store_ps(sources[b][3], srcA);
            }

            for (int32_t b = 0; b < blocks; ++b) {
                const uint32_t writeLanes = writeMasks[b];
                if (!writeLanes) continue;
                const __m256 srcR = _mm256_load_ps(sources[b][0]), srcG = _mm256_load_ps(sources[b][1]);
                const __m256 srcB = _mm256_load_ps(sources[b][2]), srcA = _mm256_load_ps(sources[b][3]);
                uint32_t* p = row + chunk + b * 8;
                // A source alpha of 0 leaves a pixel as it is under the normal blend and
                // only clears its alpha under the additive one.
                const uint32_t opaqueLanes =
                    writeLanes & ~uint32_t(_mm256_movemask_ps(_mm256_cmp_ps(srcA, zero, _CMP_EQ_OQ)));
                if (!opaqueLanes) {
                    if (additive) ClearAlpha(p, writeLanes);
                    continue;
                }
                const __m256i write = LaneMask(writeLanes);
                const __m256i before = writeLanes == 0xFFu
                                           ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                                           : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), write);
                const LaneWords pixels = Words(before);
                const __m256 dstR = LookupChannel(tables.Decode, pixels, 0);
                const __m256 dstG = LookupChannel(tables.Decode, pixels, 8);
                const __m256 dstB = LookupChannel(tables.Decode, pixels, 16);
                __m256 outR, outG, outB;
                __m256i alphaByte;
                if (additive) {
                    outR = _mm256_add_ps(_mm256_mul_ps(srcR, srcA), dstR);
                    outG = _mm256_add_ps(_mm256_mul_ps(srcG, srcA), dstG);
                    outB = _mm256_add_ps(_mm256_mul_ps(srcB, srcA), dstB);
                    alphaByte = zeroI;
                } else {
                    const __m256 keep = _mm256_sub_ps(one, srcA);
                    const __m256 dstA = DecodeUnorm(_mm256_srli_epi32(before, 24));
                    outR = _mm256_add_ps(_mm256_mul_ps(srcR, srcA), _mm256_mul_ps(dstR, keep));
                    outG = _mm256_add_ps(_mm256_mul_ps(srcG, srcA), _mm256_mul_ps(dstG, keep));
                    outB = _mm256_add_ps(_mm256_mul_ps(srcB, srcA), _mm256_mul_ps(dstB, keep));
                    alphaByte =
                        EncodeUnorm(Clamp01(_mm256_add_ps(_mm256_mul_ps(srcA, srcA), _mm256_mul_ps(dstA, keep))));
                }
                const __m256i red = EncodeSrgb(tables.Encode, Clamp01(outR));
                const __m256i green = EncodeSrgb(tables.Encode, Clamp01(outG));
                const __m256i blue = EncodeSrgb(tables.Encode, Clamp01(outB));
                const __m256i pixel =
                    _mm256_or_si256(_mm256_or_si256(red, _mm256_slli_epi32(green, 8)),
                                    _mm256_or_si256(_mm256_slli_epi32(blue, 16), _mm256_slli_epi32(alphaByte, 24)));
                // Lanes of alpha 0 come out as they were (additive: alpha cleared), so every
                // written lane can take the blended value.
                if (writeLanes == 0xFFu)
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), pixel);
                else
                    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), write, pixel);
            }
            for (uint64_t rest = fallbackLanes; rest; rest &= rest - 1)
                fallback(context, chunk + __builtin_ctzll(rest), y);
        }
    }
    return covered;
}

} // namespace

LUMIVO_AVX2 uint64_t ShadeTriangleAvx2(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                                       SpanFallback fallback, void* context) {
    const Plane& q = tri.Setup->Q;
    if (q.Dx == 0.0f && q.Dy == 0.0f) return ShadeTriangle<true>(tri, target, clip, fallback, context);
    return ShadeTriangle<false>(tri, target, clip, fallback, context);
}

} // namespace lumivo::device::cpu

#else

namespace lumivo::device::cpu {

// Never called without AVX2 (SpanKernelFor never picks it off x86); the portable kernel stands in.
uint64_t ShadeTriangleAvx2(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                           SpanFallback fallback, void* context) {
    return ShadeTrianglePortable(tri, target, clip, fallback, context);
}

} // namespace lumivo::device::cpu

#endif
