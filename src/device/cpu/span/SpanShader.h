// The fused span shader of the draw pipeline: the billboard pixel program, bilinear
// sampling with clamping, and the output merger's two particle blends over an sRGB
// target, run together over a triangle's rows in a tile with every per-triangle value
// hoisted. Each value goes through the same IEEE operations, in the same order, as in
// the plain path (Interpolate, SampleTexture, the pixel kernel, OutputMerger::Write),
// so the bytes are the same; pixels a blend cannot change are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/cpu/pipeline/Rasterizer.h"
#include "device/cpu/span/Srgb.h"
#include "programs/KernelIsa.h"
#include "programs/ProgramData.h"

namespace lumivo::device::cpu {

enum class SpanBlend : uint8_t {
    Normal,   // colour and alpha: src x src.a + dst x (1 - src.a)
    Additive, // colour: src x src.a + dst; alpha: 0
};

// A texture of byte texels decoded once per load to the floats the filter reads, every
// component in [0, 1], with a border of one texel all round that repeats the edge:
// padded texel (px, py) is texel (px - 1, py - 1) clamped to the texture. A filter
// whose left column is ix and top row iy reads padded texels kx and kx + 1 of rows
// ky and ky + 1, with kx = ix + 1 clamped to [0, Width] and ky = iy + 1 clamped to
// [0, Height]: exactly the four texels clamping picks, each row's two side by side.
// Beside it, per blend, a mask of the filter cells (kx, ky) that can change a pixel:
// a cell is clear when its four texels all have alpha 0 (the filtered alpha is 0
// whatever the weights, so the normal blend keeps the pixel and the additive one only
// clears its alpha), and for the additive blend also when they all have colour 0 (the
// colour added is 0 whatever the alpha).
struct DecodedTexture {
    const Float4* Texels = nullptr; // rows of Width + 2, Height + 2 of them
    // When every texel has red = green = blue (all our particle images are grey): the
    // same layout as (grey, alpha) pairs, so that a filter reads half the bytes and works
    // out one colour channel for three; null otherwise. kGreyWindowPairs spare pairs
    // follow the last row, so that a window of that many pairs may start at any texel.
    const float* Greys = nullptr;
    // Per blend (SpanBlend's order), rows ky = 0..Height of CellWords words; bit kx of a
    // row set when cell (kx, ky) can change a pixel.
    const uint64_t* Cells[2] = {};
    int32_t CellWords = 0;
    int32_t Width = 0, Height = 0;
};

// The (grey, alpha) pairs a vector kernel may read at once from one texel on.
inline constexpr int32_t kGreyWindowPairs = 16;

// Whether any bit from lo to hi (inclusive) is set in a row of cell words.
inline bool AnyCellSet(const uint64_t* row, int32_t lo, int32_t hi) {
    const int32_t first = lo >> 6, last = hi >> 6;
    const uint64_t head = ~uint64_t(0) << (lo & 63), tail = ~uint64_t(0) >> (63 - (hi & 63));
    if (first == last) return (row[first] & head & tail) != 0;
    if (row[first] & head) return true;
    for (int32_t w = first + 1; w < last; ++w)
        if (row[w]) return true;
    return (row[last] & tail) != 0;
}

// Owns what a DecodedTexture points into.
struct DecodedTextureStore {
    DecodedTextureStore() = default;
    DecodedTextureStore(const DecodedTextureStore&) = delete; // the view points into it
    DecodedTextureStore& operator=(const DecodedTextureStore&) = delete;
    DecodedTextureStore(DecodedTextureStore&&) = default;
    DecodedTextureStore& operator=(DecodedTextureStore&&) = default;

    std::vector<Float4> Padded;
    std::vector<float> Greys;
    std::vector<uint64_t> Cells;
    DecodedTexture View;
    // From width x height texels, rows packed, every component in [0, 1].
    void Build(const Float4* texels, int32_t width, int32_t height);
};

// Everything the shader reads of one triangle.
struct SpanTriangle {
    const TriangleSetup* Setup = nullptr;
    AttributeSetup U{}, V{};                 // texture coordinates
    Float4 Color{};                          // textured: the colour texels are multiplied by;
                                             // flat: the source colour, clamped
    const DecodedTexture* Texture = nullptr; // null: flat colour
};

struct SpanTarget {
    uint8_t* Pixels = nullptr; // R8G8B8A8 sRGB
    size_t RowPitch = 0;
    const SrgbTables* Tables = nullptr;
    SpanBlend Blend = SpanBlend::Normal;
};

// Pixels whose perspective weights are not finite take the general path: the shader
// hands them back one by one.
using SpanFallback = void (*)(void* context, int32_t x, int32_t y);

// Shades the pixels of clip that a triangle covers, row by row; returns how many.
using SpanKernel = uint64_t (*)(const SpanTriangle& triangle, const SpanTarget& target, const PixelRect& clip,
                                SpanFallback fallback, void* context);

// The kernel in portable scalar code, the reference, and SpanKernel.inc over the AVX2
// lane layer (8 lanes) and the AVX-512 one (16 lanes), the vector ones only where the
// CPU has them.
uint64_t ShadeTrianglePortable(const SpanTriangle& triangle, const SpanTarget& target, const PixelRect& clip,
                               SpanFallback fallback, void* context);
uint64_t ShadeTriangleAvx2(const SpanTriangle& triangle, const SpanTarget& target, const PixelRect& clip,
                           SpanFallback fallback, void* context);
uint64_t ShadeTriangleAvx512(const SpanTriangle& triangle, const SpanTarget& target, const PixelRect& clip,
                             SpanFallback fallback, void* context);
// The kernel of an instruction set; a vector one only where IsaSupported says so.
SpanKernel SpanKernelFor(programs::KernelIsa isa);

// For a textured triangle with one q (all three w equal, as for squares facing the
// camera): whether the filter cells kx and ky are monotone along every row. Each of b1
// and b2 is then a rounded affine function of the pixel's dx times one positive r, so
// monotone along a row; where u's two terms b1 x uD1 and b2 x uD2 do not move in
// opposite directions u is monotone too, and so are sx and kx (every step rounds
// monotonically), likewise for v and ky. The vector kernels then bound the cells a
// block of pixels reads by those of its first and its last pixel.
bool CellsMonotoneAlongRows(const SpanTriangle& triangle);

// What a draw's triangle needs.
enum class SpanWork : uint8_t {
    Skip,       // it cannot change a byte
    ClearAlpha, // additive with a source alpha of 0: covered pixels only get alpha 0
    Shade,      // the span shader
    General,    // the general per-pixel path
};

// Per-draw facts the per-triangle choice needs.
struct SpanDraw {
    SpanBlend Blend = SpanBlend::Normal;
    bool Textured = false; // the pixel program samples (m_Extend.x non-zero)
    // Per image slot: the decoded texture, or null when the slot samples as zeros;
    // Usable false when the slot holds a texture the shader cannot read.
    const DecodedTexture* Textures[3] = {};
    bool Usable[3] = {};
};

// Attributes of a triangle in the order the billboard pixel program reads them.
enum SpanAttribute : uint32_t {
    kSpanU = 0,
    kSpanV = 1,
    kSpanColor = 2, // four of them, red to alpha
    kSpanImage = 6,
    kSpanAttributes = 7
};

// Chooses the work for a triangle and, for Shade, fills *out.
SpanWork PrepareSpanTriangle(const SpanDraw& draw, const TriangleSetup& setup, const AttributeSetup* attributes,
                             SpanTriangle* out);

} // namespace lumivo::device::cpu
