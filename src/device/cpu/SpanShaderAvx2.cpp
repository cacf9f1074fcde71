// The fused span shader in AVX2: perspective weights, texture coordinates and texel
// addresses eight pixels at a time, then each pixel's bilinear filter and blend with
// its four channels side by side. Compiled for AVX2 here only (the rest of the
// library runs on any x86-64); callers check CpuHasAvx2 first. No fused multiply-add:
// every product is rounded before it is added, as in the plain path.
#include "device/cpu/SpanShader.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <cstring>

// Turns AVX2 on function by function, so a function here that uses 256-bit intrinsics has to carry
// this mark. The avx2 target does not itself enable FMA, which keeps a product and its sum as two
// separate roundings.
#define LUMIVO_AVX2 __attribute__((target("avx2")))

namespace lumivo::device::cpu {

namespace {

// Hands the results of the eight-wide stage to the per-pixel loop. Each array is 32 bytes, so with
// the struct aligned to 32 all of them suit the aligned stores; a smaller field placed between
// them would make those stores fault.
struct alignas(32) Lanes {
    int32_t I00[8], I01[8], I10[8], I11[8]; // texel indices: top left, top right, bottom left, bottom right
    float Fx[8], Gx[8], Fy[8], Gy[8];        // filter weights: fraction f and 1 - f
};

// Blends a clamped source colour over one target pixel and writes it.
LUMIVO_AVX2 inline void BlendPixel(const SpanTarget& target, uint8_t* p, __m128 src, __m128 alpha) {
    const SrgbTables& tables = *target.Tables;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 out;
    if (target.Blend == SpanBlend::Normal) {
        const __m128 dst = _mm_setr_ps(tables.Decode[p[0]], tables.Decode[p[1]], tables.Decode[p[2]],
                                       tables.UnormDecode[p[3]]);
        // The alpha lane goes through the same formula as colour: a source alpha of 0.5 over a
        // target alpha of 1 gives 0.5 x 0.5 + 1 x 0.5 = 0.75.
        out = _mm_add_ps(_mm_mul_ps(src, alpha), _mm_mul_ps(dst, _mm_sub_ps(one, alpha)));
    } else {
        // The last lane is only a filler: additive blending stores an alpha byte of 0 whatever
        // this sum gives.
        const __m128 dst = _mm_setr_ps(tables.Decode[p[0]], tables.Decode[p[1]], tables.Decode[p[2]], 0.0f);
        out = _mm_add_ps(_mm_mul_ps(src, alpha), dst);
    }
    // An additive sum can pass 1, as 0.8 + 0.5 does, and is cut to 1. With zero as the second
    // operand of max, NaN becomes 0 too, so the bit patterns taken next lie between those of 0.0
    // and 1.0.
    out = _mm_min_ps(_mm_max_ps(out, zero), one);
    alignas(16) uint32_t bits[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(bits), _mm_castps_si128(out));
    const uint32_t alphaByte =
        target.Blend == SpanBlend::Normal ? UnitFloatToUnormByte(_mm_cvtss_f32(_mm_shuffle_ps(out, out, 0xFF))) : 0u;
    // Red sits in the low byte, so on little-endian x86 the copy below lays the bytes out as R, G,
    // B, A.
    const uint32_t pixel = uint32_t(EncodeSrgbBits(tables.Encode, bits[0])) |
                           uint32_t(EncodeSrgbBits(tables.Encode, bits[1])) << 8 |
                           uint32_t(EncodeSrgbBits(tables.Encode, bits[2])) << 16 | alphaByte << 24;
    std::memcpy(p, &pixel, 4);
}

} // namespace

// Works through the span in groups of eight: weights, coordinates and texel indices are computed
// for the whole group, then each pixel is filtered and blended alone, since its four texels may
// lie anywhere in the texture.
LUMIVO_AVX2 void ShadeSpanAvx2(const SpanTriangle& tri, const SpanTarget& target, int32_t y, int32_t x0, int32_t x1,
                               SpanFallback fallback, void* context) {
    const TriangleSetup& t = *tri.Setup;
    const float dy = float(int32_t(PixelCentre(y) - t.OriginY));
    // The row's share, Dy x dy, is constant over the span and computed once, but stays a separate
    // addend. Folding it into At would change the order of the additions, and with it the
    // rounding.
    const __m256 qAt = _mm256_set1_ps(t.Q.At), qDx = _mm256_set1_ps(t.Q.Dx), qRow = _mm256_set1_ps(t.Q.Dy * dy);
    const __m256 l1At = _mm256_set1_ps(t.Lambda1.At), l1Dx = _mm256_set1_ps(t.Lambda1.Dx),
                 l1Row = _mm256_set1_ps(t.Lambda1.Dy * dy);
    const __m256 l2At = _mm256_set1_ps(t.Lambda2.At), l2Dx = _mm256_set1_ps(t.Lambda2.Dx),
                 l2Row = _mm256_set1_ps(t.Lambda2.Dy * dy);
    const __m256 uA0 = _mm256_set1_ps(tri.U.A0), uD1 = _mm256_set1_ps(tri.U.D1), uD2 = _mm256_set1_ps(tri.U.D2);
    const __m256 vA0 = _mm256_set1_ps(tri.V.A0), vD1 = _mm256_set1_ps(tri.V.D1), vD2 = _mm256_set1_ps(tri.V.D2);
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    // The limits keep texel coordinates well inside int32_t, so the conversion to integers is
    // defined and adding 1 to a column or row cannot overflow.
    const __m256 half = _mm256_set1_ps(0.5f), limit = _mm256_set1_ps(1.0e9f), negLimit = _mm256_set1_ps(-1.0e9f);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), infinity = _mm256_set1_ps(INFINITY);
    // Neighbouring pixel centres are 256 position units apart, so lane 3 lies 768 units right of
    // lane 0.
    const __m256i laneOffsets = _mm256_setr_epi32(0, 256, 512, 768, 1024, 1280, 1536, 1792);
    const __m256i zeroI = _mm256_setzero_si256(), oneI = _mm256_set1_epi32(1);

    const DecodedTexture* texture = tri.Texture;
    // Without a texture these values are mere placeholders; the block that uses them is skipped.
    const __m256 width = _mm256_set1_ps(texture ? float(texture->Width) : 0.0f);
    const __m256 height = _mm256_set1_ps(texture ? float(texture->Height) : 0.0f);
    const __m256i lastColumn = _mm256_set1_epi32(texture ? texture->Width - 1 : 0);
    const __m256i lastRow = _mm256_set1_epi32(texture ? texture->Height - 1 : 0);
    const __m256i rowLength = _mm256_set1_epi32(texture ? texture->Width : 0);
    const float* texels = texture ? &texture->Texels->x : nullptr;

    const __m128 color = _mm_loadu_ps(&tri.Color.x);
    const __m128 zero4 = _mm_setzero_ps(), one4 = _mm_set1_ps(1.0f);
    const bool additive = target.Blend == SpanBlend::Additive;
    uint8_t* row = target.Pixels + size_t(y) * target.RowPitch;
    Lanes lanes;

    for (int32_t x = x0; x < x1; x += 8) {
        // The last group may be short: a span from 10 to 21 runs as 8 pixels and then 3. The spare
        // lanes are computed but neither read nor written to the target.
        const int32_t n = std::min<int32_t>(8, x1 - x);
        const __m256 dx =
            _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(int32_t(PixelCentre(x) - t.OriginX)), laneOffsets));
        const __m256 q = _mm256_add_ps(_mm256_add_ps(qAt, _mm256_mul_ps(qDx, dx)), qRow);
        const __m256 l1 = _mm256_add_ps(_mm256_add_ps(l1At, _mm256_mul_ps(l1Dx, dx)), l1Row);
        const __m256 l2 = _mm256_add_ps(_mm256_add_ps(l2At, _mm256_mul_ps(l2Dx, dx)), l2Row);
        // False for NaN as well as for zero and below. In such lanes the mask turns both weights
        // into 0, whatever the division gave, so the attributes take their A0 value.
        const __m256 positive = _mm256_cmp_ps(q, zero, _CMP_GT_OQ);
        const __m256 r = _mm256_div_ps(one, q);
        const __m256 b1 = _mm256_and_ps(positive, _mm256_mul_ps(l1, r));
        const __m256 b2 = _mm256_and_ps(positive, _mm256_mul_ps(l2, r));
        // One ordered comparison of the magnitude with infinity rejects both infinities and NaN. A
        // tiny positive q can still get here with an infinite reciprocal.
        const __m256 finite = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(b1, magnitude), infinity, _CMP_LT_OQ),
                                            _mm256_cmp_ps(_mm256_and_ps(b2, magnitude), infinity, _CMP_LT_OQ));
        const uint32_t finiteLanes = uint32_t(_mm256_movemask_ps(finite));

        if (texture) {
            const __m256 u = _mm256_add_ps(_mm256_add_ps(uA0, _mm256_mul_ps(b1, uD1)), _mm256_mul_ps(b2, uD2));
            const __m256 v = _mm256_add_ps(_mm256_add_ps(vA0, _mm256_mul_ps(b1, vD1)), _mm256_mul_ps(b2, vD2));
            // max returns its second operand for NaN, so NaN goes to the low limit.
            const __m256 sx = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(_mm256_mul_ps(u, width), half), negLimit), limit);
            const __m256 sy =
                _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(_mm256_mul_ps(v, height), half), negLimit), limit);
            // Floor, not truncation, since coordinates can be negative. At width 4, u = 0.5 gives
            // 1.5: column 1 with fraction 0.5. u = 0 gives -0.5: column -1 with fraction 0.5, and
            // both columns then clamp to 0.
            const __m256 sx0 = _mm256_floor_ps(sx), sy0 = _mm256_floor_ps(sy);
            const __m256 fx = _mm256_sub_ps(sx, sx0), fy = _mm256_sub_ps(sy, sy0);
            _mm256_store_ps(lanes.Fx, fx);
            _mm256_store_ps(lanes.Gx, _mm256_sub_ps(one, fx));
            _mm256_store_ps(lanes.Fy, fy);
            _mm256_store_ps(lanes.Gy, _mm256_sub_ps(one, fy));
            const __m256i ix = _mm256_cvttps_epi32(sx0), iy = _mm256_cvttps_epi32(sy0);
            const __m256i c0 = _mm256_min_epi32(_mm256_max_epi32(ix, zeroI), lastColumn);
            // Steps from the unclamped column: for ix = -1 both columns are 0, whereas stepping
            // from the clamped one would wrongly blend in column 1.
            const __m256i c1 = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(ix, oneI), zeroI), lastColumn);
            const __m256i r0 = _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(iy, zeroI), lastRow), rowLength);
            const __m256i r1 = _mm256_mullo_epi32(
                _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(iy, oneI), zeroI), lastRow), rowLength);
            // Indices count texels in packed rows, so Width x Height must fit in int32_t. At width
            // 4, row 2 and column 3 give 2 x 4 + 3 = 11.
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.I00), _mm256_add_epi32(r0, c0));
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.I01), _mm256_add_epi32(r0, c1));
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.I10), _mm256_add_epi32(r1, c0));
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.I11), _mm256_add_epi32(r1, c1));
        }

        for (int32_t i = 0; i < n; ++i) {
            // The fallback takes over the whole pixel, so nothing more is done with it here; the
            // lane's texel indices came from unusable weights.
            if (!((finiteLanes >> i) & 1u)) {
                fallback(context, x + i, y);
                continue;
            }
            __m128 src = color;
            if (texture) {
                const __m128 tl = _mm_loadu_ps(texels + size_t(lanes.I00[i]) * 4);
                const __m128 tr = _mm_loadu_ps(texels + size_t(lanes.I01[i]) * 4);
                const __m128 bl = _mm_loadu_ps(texels + size_t(lanes.I10[i]) * 4);
                const __m128 br = _mm_loadu_ps(texels + size_t(lanes.I11[i]) * 4);
                const __m128 fx = _mm_broadcast_ss(&lanes.Fx[i]), gx = _mm_broadcast_ss(&lanes.Gx[i]);
                const __m128 fy = _mm_broadcast_ss(&lanes.Fy[i]), gy = _mm_broadcast_ss(&lanes.Gy[i]);
                // Filters along the row first, then between rows; another order could round
                // differently.
                const __m128 top = _mm_add_ps(_mm_mul_ps(tl, gx), _mm_mul_ps(tr, fx));
                const __m128 bottom = _mm_add_ps(_mm_mul_ps(bl, gx), _mm_mul_ps(br, fx));
                const __m128 filtered = _mm_add_ps(_mm_mul_ps(top, gy), _mm_mul_ps(bottom, fy));
                // The clamp follows the multiplication by the colour, because the alpha test and
                // the blend expect a source in [0, 1]; a NaN product becomes 0.
                src = _mm_min_ps(_mm_max_ps(_mm_mul_ps(filtered, color), zero4), one4);
            }
            const __m128 alpha = _mm_shuffle_ps(src, src, 0xFF);
            uint8_t* p = row + size_t(x + i) * 4;
            // A source alpha of 0 adds nothing to the colour and leaves the target at full weight,
            // so normal blending can skip the pixel. Additive blending still has to clear the
            // alpha byte.
            if (_mm_cvtss_f32(alpha) == 0.0f) {
                if (additive) p[3] = 0;
                continue;
            }
            BlendPixel(target, p, src, alpha);
        }
    }
}

} // namespace lumivo::device::cpu

#else

namespace lumivo::device::cpu {

// Never called without AVX2 (CpuHasAvx2 is false off x86); the portable kernel stands in.
void ShadeSpanAvx2(const SpanTriangle& tri, const SpanTarget& target, int32_t y, int32_t x0, int32_t x1,
                   SpanFallback fallback, void* context) {
    ShadeSpanPortable(tri, target, y, x0, x1, fallback, context);
}

} // namespace lumivo::device::cpu

#endif
