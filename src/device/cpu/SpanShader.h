// The fused span shader of the draw pipeline: the billboard pixel program, bilinear
// sampling with clamping, and the output merger's two particle blends over an sRGB
// target, run together over a row span with every per-triangle value hoisted. Each
// value goes through the same IEEE operations, in the same order, as in the plain
// path (Interpolate, SampleTexture, the pixel kernel, OutputMerger::Write), so the
// bytes are the same; pixels a blend cannot change are skipped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/cpu/Rasterizer.h"
#include "device/cpu/Srgb.h"
#include "programs/ProgramData.h"

namespace lumivo::device::cpu {

// A texture of byte texels decoded once per draw to the floats the filter reads, every
// component in [0, 1], laid out so that each filter row is one 32-byte read: pair
// (kx, ky) holds the texels at columns kx - 1 and kx of row ky - 1, each clamped to
// the texture, for kx in [0, Width] and ky in [0, Height + 1]. A filter whose left
// column is ix and top row iy, both clamped to [-1, size - 1], reads pairs
// (ix + 1, iy + 1) and (ix + 1, iy + 2), which hold exactly the four texels clamping
// would pick.
struct DecodedTexture {
    const Float4* Pairs = nullptr; // two Float4 per pair, rows of Width + 1 pairs
    int32_t Width = 0, Height = 0;
};

// Floats of the pair layout of a width x height texture.
size_t TexelPairFloats(int32_t width, int32_t height);
// Lays out texels (width x height, rows packed) as pairs; out holds TexelPairFloats.
void BuildTexelPairs(const Float4* texels, int32_t width, int32_t height, float* out);

enum class SpanBlend : uint8_t {
    Normal,   // colour and alpha: src x src.a + dst x (1 - src.a)
    Additive, // colour: src x src.a + dst; alpha: 0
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

// Shades the pixels [x0, x1) of row y of a triangle.
using SpanKernel = void (*)(const SpanTriangle& triangle, const SpanTarget& target, int32_t y, int32_t x0, int32_t x1,
                            SpanFallback fallback, void* context);

// The same kernel in 8-wide AVX2 (only where the CPU has it) and in portable scalar code.
void ShadeSpanPortable(const SpanTriangle& triangle, const SpanTarget& target, int32_t y, int32_t x0, int32_t x1,
                       SpanFallback fallback, void* context);
void ShadeSpanAvx2(const SpanTriangle& triangle, const SpanTarget& target, int32_t y, int32_t x0, int32_t x1,
                   SpanFallback fallback, void* context);
bool CpuHasAvx2();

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
