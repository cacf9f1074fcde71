// The per-triangle choice of the fused span shader, and its portable scalar kernel.
#include "device/cpu/span/SpanShader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "programs/BillboardPrograms.h"

namespace lumivo::device::cpu {

namespace {

float Clamp01(float x) {
    if (!(x > 0.0f)) return 0.0f; // also NaN
    return x < 1.0f ? x : 1.0f;
}

// As the sampler bounds texel coordinates: NaN and everything below -1e9 to -1e9.
float Bound(float x) {
    // The limit keeps the later conversion to int32_t defined: 1e9 plus the border offset of 1 is
    // still well below 2147483647.
    constexpr float kLimit = 1.0e9f;
    if (!(x > -kLimit)) return -kLimit;
    return x < kLimit ? x : kLimit;
}

bool Finite(float x) { return std::fabs(x) < INFINITY; }

int32_t ClampIndex(int32_t i, int32_t last) { return i < 0 ? 0 : (i > last ? last : i); }

// A source of zeros: the normal blend leaves the pixel as it is (decoding and encoding
// every byte value gives the byte back), the additive blend clears its alpha only.
SpanWork ZeroSource(const SpanDraw& draw) {
    return draw.Blend == SpanBlend::Normal ? SpanWork::Skip : SpanWork::ClearAlpha;
}

// Blends a source colour over one target pixel and writes it.
void BlendPixel(const SpanTarget& target, uint8_t* p, const float src[4]) {
    // Callers pass a source already clamped to [0, 1]. The target's red, green and blue are
    // decoded to linear values before blending and encoded again afterwards, while alpha is stored
    // linearly.
    const SrgbTables& tables = *target.Tables;
    const float a = src[3];
    float out[4];
    if (target.Blend == SpanBlend::Normal) {
        // For example, a source red of 1 with alpha 0.5 over a red of 0 gives 1 x 0.5 + 0 x 0.5 =
        // 0.5. Alpha goes through the same formula, so here it becomes 0.25 + dst x 0.5.
        const float keep = 1.0f - a;
        const float dst[4] = {tables.Decode[p[0]], tables.Decode[p[1]], tables.Decode[p[2]], tables.UnormDecode[p[3]]};
        for (int c = 0; c < 4; ++c)
            out[c] = src[c] * a + dst[c] * keep;
    } else {
        for (int c = 0; c < 3; ++c)
            out[c] = src[c] * a + tables.Decode[p[c]];
        out[3] = 0.0f;
    }
    // The additive sum can exceed 1, and the encoder works on the bits of a float in [0, 1]. The
    // comparisons are arranged so that NaN ends as 0.
    for (float& v : out)
        v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    p[0] = EncodeSrgbBits(tables.Encode, std::bit_cast<uint32_t>(out[0]));
    p[1] = EncodeSrgbBits(tables.Encode, std::bit_cast<uint32_t>(out[1]));
    p[2] = EncodeSrgbBits(tables.Encode, std::bit_cast<uint32_t>(out[2]));
    p[3] = UnitFloatToUnormByte(out[3]);
}

} // namespace

// Width and height must be at least 1, since the clamped index needs an edge texel to repeat. The
// mask and the grey plane are both derived from the padded copy, so that is made first.
void DecodedTextureStore::Build(const Float4* texels, int32_t width, int32_t height) {
    const size_t stride = size_t(width) + 2;
    Padded.resize(stride * size_t(height + 2));
    Float4* out = Padded.data();
    for (int32_t py = 0; py < height + 2; ++py) {
        const Float4* row = texels + size_t(ClampIndex(py - 1, height - 1)) * width;
        // With a width of 4, px runs from 0 to 5 and reads columns 0, 0, 1, 2, 3, 3.
        for (int32_t px = 0; px < width + 2; ++px)
            *out++ = row[ClampIndex(px - 1, width - 1)];
    }
    // A row has width + 1 cells, rounded up to whole words: a width of 63 gives 64 cells in one
    // word, a width of 64 gives 65 cells in two.
    const int32_t words = (width + 1 + 63) / 64;
    const size_t perBlend = size_t(words) * size_t(height + 1);
    // Both masks share one vector, the normal blend's first. Zeroing matters because the loop
    // below only ever sets bits, also when the store is built again.
    Cells.assign(2 * perBlend, 0);
    const auto coloured = [](const Float4& t) { return t.x != 0.0f || t.y != 0.0f || t.z != 0.0f; };
    for (int32_t ky = 0; ky <= height; ++ky) {
        const Float4* top = Padded.data() + size_t(ky) * stride;
        const Float4* bottom = top + stride;
        uint64_t* normal = Cells.data() + size_t(ky) * words;
        uint64_t* additive = normal + perBlend;
        for (int32_t kx = 0; kx <= width; ++kx) {
            const Float4* cell[4] = {&top[kx], &top[kx + 1], &bottom[kx], &bottom[kx + 1]};
            bool alpha = false, colour = false;
            for (const Float4* t : cell) {
                alpha = alpha || t->w != 0.0f;
                colour = colour || coloured(*t);
            }
            const uint64_t bit = uint64_t(1) << (kx % 64);
            if (alpha) normal[kx / 64] |= bit;
            // The alpha and the colour may come from different texels of the cell, since filtering
            // mixes them. A set bit therefore only means that a pixel might change, while a clear
            // one proves that it cannot.
            if (alpha && colour) additive[kx / 64] |= bit;
        }
    }
    // Compared as bits, because one filtered channel will stand for all three: 0 and -0 are equal
    // as floats but would not count as grey here.
    const bool grey = std::all_of(Padded.begin(), Padded.end(), [](const Float4& t) {
        return std::bit_cast<uint32_t>(t.x) == std::bit_cast<uint32_t>(t.y) &&
               std::bit_cast<uint32_t>(t.y) == std::bit_cast<uint32_t>(t.z);
    });
    Greys.clear();
    if (grey) {
        for (const Float4& t : Padded)
            Greys.insert(Greys.end(), {t.x, t.w});
        Greys.resize(Greys.size() + 2 * kGreyWindowPairs, 0.0f);
    }
    // Taken last, since resizing any of the vectors earlier could move the storage these pointers
    // refer to.
    View = {Padded.data(), grey ? Greys.data() : nullptr, {Cells.data(), Cells.data() + perBlend}, words, width,
            height};
}

SpanWork PrepareSpanTriangle(const SpanDraw& draw, const TriangleSetup& setup, const AttributeSetup* a,
                             SpanTriangle* out) {
    // Colour and image must be the same at all three vertices. Then each pixel's value
    // (A0 + b1 x 0) + b2 x 0 is A0 wherever the weights b are finite (a zero's sign
    // aside, which clamping and the image test ignore); the shader hands pixels with
    // other weights to the general path.
    for (uint32_t i = kSpanColor; i <= kSpanImage; ++i)
        if (a[i].D1 != 0.0f || a[i].D2 != 0.0f) return SpanWork::General;
    const Float4 c{a[kSpanColor].A0, a[kSpanColor + 1].A0, a[kSpanColor + 2].A0, a[kSpanColor + 3].A0};
    // Only the address is kept, so the setup must outlive the shading of this triangle. *out is
    // meaningful only when Shade is returned.
    out->Setup = &setup;
    out->U = a[kSpanU];
    out->V = a[kSpanV];
    if (!draw.Textured) {
        // A flat colour has no texel to be multiplied by, so it can be clamped once here instead
        // of at each pixel.
        const Float4 src{Clamp01(c.x), Clamp01(c.y), Clamp01(c.z), Clamp01(c.w)};
        if (src.w == 0.0f) return ZeroSource(draw);
        out->Color = src;
        out->Texture = nullptr;
        return SpanWork::Shade;
    }
    const uint32_t slot = programs::BillboardImageSlot(a[kSpanImage].A0);
    if (slot >= programs::kBillboardImageSlots) return ZeroSource(draw);
    // Tested before the null check below: an unreadable slot also has a null texture, and would
    // otherwise be taken for an empty one and drawn as zeros.
    if (!draw.Usable[slot]) return SpanWork::General;
    // Texels lie in [0, 1], so a colour alpha that is not positive gives alpha 0.
    if (!draw.Textures[slot] || !(c.w > 0.0f)) return ZeroSource(draw);
    // Left unclamped, because the clamp belongs after the multiplication by the texel: a colour of
    // 2 over a texel of 0.25 must give 0.5, not 0.25.
    out->Color = c;
    out->Texture = draw.Textures[slot];
    return SpanWork::Shade;
}

namespace {

void ShadeRow(const SpanTriangle& tri, const SpanTarget& target, int32_t y, int32_t x0, int32_t x1,
              SpanFallback fallback, void* context) {
    const TriangleSetup& t = *tri.Setup;
    const float dy = float(int32_t(PixelCentre(y) - t.OriginY));
    const float qRow = t.Q.Dy * dy, l1Row = t.Lambda1.Dy * dy, l2Row = t.Lambda2.Dy * dy;
    uint8_t* row = target.Pixels + size_t(y) * target.RowPitch;
    const DecodedTexture* texture = tri.Texture;
    const float width = texture ? float(texture->Width) : 0.0f;
    const float height = texture ? float(texture->Height) : 0.0f;
    const float color[4] = {tri.Color.x, tri.Color.y, tri.Color.z, tri.Color.w};
    for (int32_t x = x0; x < x1; ++x) {
        const float dx = float(int32_t(PixelCentre(x) - t.OriginX));
        // The grouping fixes the rounding: the dx term is added first, then the row term, as in
        // the vector kernel. Regrouping could change the last bit of a weight and with it an
        // output byte.
        const float q = (t.Q.At + t.Q.Dx * dx) + qRow;
        const float l1 = (t.Lambda1.At + t.Lambda1.Dx * dx) + l1Row;
        const float l2 = (t.Lambda2.At + t.Lambda2.Dx * dx) + l2Row;
        float b1 = 0.0f, b2 = 0.0f;
        // Where q is zero, negative or NaN both weights stay 0, which is finite, so the pixel is
        // shaded with the values of the first vertex rather than handed back.
        if (q > 0.0f) {
            const float r = 1.0f / q;
            b1 = l1 * r;
            b2 = l2 * r;
        }
        // A tiny q can make the reciprocal infinite, and 0 times infinity is NaN. Such a pixel is
        // left entirely to the callback; nothing is written for it here.
        if (!Finite(b1) || !Finite(b2)) {
            fallback(context, x, y);
            continue;
        }
        float src[4];
        if (texture) {
            const float u = (tri.U.A0 + b1 * tri.U.D1) + b2 * tri.U.D2;
            const float v = (tri.V.A0 + b1 * tri.V.D1) + b2 * tri.V.D2;
            // The half moves texel centres onto whole numbers. With a width of 4 and u = 0.5, sx
            // is 1.5, so fx is 0.5 and kx is 2: padded texels 2 and 3, which are texels 1 and 2.
            const float sx = Bound(u * width - 0.5f), sy = Bound(v * height - 0.5f);
            const float sx0 = std::floor(sx), sy0 = std::floor(sy);
            const float fx = sx - sx0, fy = sy - sy0;
            const float gx = 1.0f - fx, gy = 1.0f - fy;
            // Past an edge the clamped cell has the same edge texel on both sides, so the fraction
            // no longer matters. With a width of 4 and u = -1, sx0 is -5 and kx becomes 0, where
            // both columns repeat texel 0.
            const int32_t kx = ClampIndex(int32_t(sx0) + 1, texture->Width);
            const int32_t ky = ClampIndex(int32_t(sy0) + 1, texture->Height);
            const float* tl = &texture->Texels[size_t(ky) * (texture->Width + 2) + kx].x;
            const float* tr = tl + 4;
            const float* bl = tl + size_t(texture->Width + 2) * 4;
            const float* br = bl + 4;
            for (int c = 0; c < 4; ++c) {
                const float top = tl[c] * gx + tr[c] * fx;
                const float bottom = bl[c] * gx + br[c] * fx;
                src[c] = Clamp01((top * gy + bottom * fy) * color[c]);
            }
        } else {
            std::memcpy(src, color, sizeof src);
        }
        uint8_t* p = row + size_t(x) * 4;
        // Skips the decode and encode round trip for transparent pixels, with the same result as
        // blending them.
        if (src[3] == 0.0f) {
            if (target.Blend == SpanBlend::Additive) p[3] = 0;
            continue;
        }
        BlendPixel(target, p, src);
    }
}

} // namespace

uint64_t ShadeTrianglePortable(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                               SpanFallback fallback, void* context) {
    uint64_t covered = 0;
    RowWalker rows(*tri.Setup, clip.Y0, clip.X0, clip.X1);
    // The walker advances in the loop header so that it stays in step with y even when an empty
    // row is skipped.
    for (int32_t y = clip.Y0; y < clip.Y1; ++y, rows.Next()) {
        int32_t begin, end;
        if (!rows.Span(&begin, &end)) continue;
        // Counts covered pixels, including those passed to the fallback or left unchanged.
        covered += uint64_t(end - begin);
        ShadeRow(tri, target, y, begin, end, fallback, context);
    }
    return covered;
}

SpanKernel SpanKernelFor(programs::KernelIsa isa) {
    // Checked first, so that a vector kernel is never returned for a CPU that lacks its
    // instructions.
    if (!programs::IsaSupported(isa)) return &ShadeTrianglePortable;
    switch (isa) {
    case programs::KernelIsa::Avx512:
        return &ShadeTriangleAvx512;
    case programs::KernelIsa::Avx2:
        return &ShadeTriangleAvx2;
    case programs::KernelIsa::Portable:
        break;
    }
    return &ShadeTrianglePortable;
}

bool CellsMonotoneAlongRows(const SpanTriangle& tri) {
    const TriangleSetup& t = *tri.Setup;
    const auto direction = [](float slope, float d) {
        // Gives the sign of slope x d without multiplying, as a tiny product could round to 0 and
        // hide a direction. A slope of -2 with d = 3 gives -1.
        return slope == 0.0f || d == 0.0f ? 0 : (slope > 0.0f) == (d > 0.0f) ? 1 : -1;
    };
    // A term that does not move agrees with either direction. If one term rises and the other
    // falls the test fails, since their sum might turn back within a row.
    const auto together = [](int a, int b) { return a == 0 || b == 0 || a == b; };
    return together(direction(t.Lambda1.Dx, tri.U.D1), direction(t.Lambda2.Dx, tri.U.D2)) &&
           together(direction(t.Lambda1.Dx, tri.V.D1), direction(t.Lambda2.Dx, tri.V.D2));
}

} // namespace lumivo::device::cpu
