// The span shader's vector kernels against the portable one on crafted triangles: the same
// bytes and the same pixels handed to the general path, over spans that cut blocks
// and chunks anywhere, perspective weights that overflow in some lanes, textures with
// transparent regions, and both blends. Besides the kernels this CPU runs, the kernel
// over the generic sixteen-lane layer, so that sixteen-lane chunks are checked on any
// machine. The draw tests tie the portable kernel to the plain path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "device/cpu/pipeline/Rasterizer.h"
#include "device/cpu/span/LanesGeneric.h"
#include "device/cpu/span/SpanShader.h"
#include "device/cpu/span/Srgb.h"

namespace lumivo::device::cpu {
namespace lanes::generic {
namespace {
#include "device/cpu/span/SpanKernel.inc"
} // namespace
} // namespace lanes::generic

namespace {

constexpr int32_t kTargetWidth = 300, kTargetHeight = 40;

using Texture = DecodedTextureStore;

// Random texels, with alpha 0 outside a disc and in a band of rows, as sprites have;
// grey ones (red = green = blue) take the kernels' grey path.
Texture MakeTexture(std::mt19937& rng, int32_t width, int32_t height, bool grey = false) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Float4> texels(size_t(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const float dx = x + 0.5f - width * 0.5f, dy = y + 0.5f - height * 0.5f;
            const bool band = height >= 6 && y >= height / 3 && y < height / 3 + 2;
            const bool clear = dx * dx + dy * dy > width * height * 0.2f || band;
            const float r = byte(rng) / 255.0f, g = grey ? r : byte(rng) / 255.0f, b = grey ? r : byte(rng) / 255.0f;
            texels[size_t(y) * width + x] = {r, g, b, clear ? 0.0f : byte(rng) / 255.0f};
        }
    Texture t;
    t.Build(texels.data(), width, height);
    return t;
}

// A triangle covering the whole target, its texture coordinates running over [-0.2, 1.2]
// (so that clamping picks edge texels) or, mirrored, backwards. Facing the camera, its
// vertices share one w and the perspective sum is constant. Skewed, its edges and the
// directions of u and v lie across the rows, so that along a row both weights change
// and the cells read change row; the terms of u (and of v) move the same way along a
// row, or, opposed, against each other.
enum class Skew { None, Skewed, Opposed };
void MakeTriangle(bool mirrored, bool facing, TriangleSetup* t, AttributeSetup* uv, Skew skew = Skew::None) {
    const bool skewed = skew != Skew::None;
    const ScreenVertex upright[3] = {
        {-256, -256, 0.5}, {kTargetWidth * 2 * 256, -256, 0.5}, {-256, kTargetHeight * 2 * 256, 0.5}};
    const ScreenVertex slanted[3] = {{-30 * 256, -256, 0.5},
                                     {kTargetWidth * 256, kTargetHeight / 2 * 256, 0.5},
                                     {kTargetWidth / 3 * 256, kTargetHeight * 3 * 256, 0.5}};
    const ScreenVertex* s = skewed ? slanted : upright;
    ClipVertex v[3] = {};
    const double w[3] = {1.0, 1.5, 2.0};
    // Along a row the first weight grows and, skewed, the second falls.
    const double us[3][3] = {{-0.2, 2.6, -0.2}, {0.2, 1.4, -0.6}, {-0.2, 1.4, 0.9}};
    const double vs[3][3] = {{-0.2, -0.2, 2.6}, {-0.1, 2.4, -0.3}, {-0.2, 0.6, 2.1}};
    const int k0 = int(skew);
    for (int k = 0; k < 3; ++k) {
        v[k].Position[3] = facing ? 1.75 : w[k];
        v[k].Attributes[0] = mirrored ? 1.0 - us[k0][k] : us[k0][k];
        v[k].Attributes[1] = vs[k0][k];
    }
    const ClipVertex* p[3] = {&v[0], &v[1], &v[2]};
    RasterSettings settings;
    settings.Cull = CullMode::None;
    settings.Scissor = {0, 0, kTargetWidth, kTargetHeight};
    settings.AttributeCount = 2;
    ASSERT_TRUE(SetupTriangle(p, s, settings, t, uv));
}

using Pixels = std::vector<std::pair<int32_t, int32_t>>;

void Record(void* context, int32_t x, int32_t y) { static_cast<Pixels*>(context)->push_back({x, y}); }

struct Outcome {
    std::vector<uint8_t> Bytes;
    Pixels Fallback;
    uint64_t Covered;
};

Outcome Shade(SpanKernel kernel, const SpanTriangle& triangle, SpanBlend blend, const PixelRect& clip,
              const std::vector<uint8_t>& before) {
    Outcome o{before, {}, 0};
    const SpanTarget target{o.Bytes.data(), size_t(kTargetWidth) * 4, &GetSrgbTables(), blend};
    o.Covered = kernel(triangle, target, clip, &Record, &o.Fallback);
    std::sort(o.Fallback.begin(), o.Fallback.end());
    return o;
}

struct VectorKernel {
    const char* Name;
    SpanKernel Kernel;
};

// The vector kernels this CPU runs, and the generic one.
std::vector<VectorKernel> VectorKernels() {
    std::vector<VectorKernel> kernels{{"generic", &lanes::generic::ShadeTriangle}};
    for (programs::KernelIsa isa : {programs::KernelIsa::Avx2, programs::KernelIsa::Avx512})
        if (programs::IsaSupported(isa)) kernels.push_back({programs::IsaName(isa), SpanKernelFor(isa)});
    return kernels;
}

TEST(DrawSpanKernel, VectorKernelsMatchPortable) {
    const std::vector<VectorKernel> kernels = VectorKernels();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> before(size_t(kTargetWidth) * kTargetHeight * 4);
    for (uint8_t& b : before)
        b = uint8_t(byte(rng));
    const Texture wide = MakeTexture(rng, 37, 23), tiny = MakeTexture(rng, 1, 2), grey = MakeTexture(rng, 37, 23, true);
    // About one texel per pixel: a block of sixteen pixels reads fifteen texel columns
    // or sixteen, at the edge of what one window of them holds.
    const Texture fineGrey = MakeTexture(rng, 214, 23, true);
    // Half that grain: a block of sixteen reads eight or nine columns, windows of one
    // register or of two.
    const Texture halfFineGrey = MakeTexture(rng, 107, 23, true);
    ASSERT_TRUE(grey.View.Greys && fineGrey.View.Greys && halfFineGrey.View.Greys && !wide.View.Greys);

    struct Case {
        const char* Name;
        const DecodedTexture* Texture; // null: flat colour
        bool Mirrored;
        bool Facing;   // equal w at the vertices
        bool Overflow; // perspective weights overflow in a band of pixels
        PixelRect Clip;
        Skew Skewed = Skew::None;
    };
    const PixelRect whole{0, 0, kTargetWidth, kTargetHeight};
    const Case cases[] = {
        {"textured, whole rows (several chunks)", &wide.View, false, false, false, whole},
        {"textured, mirrored", &wide.View, true, false, false, whole},
        {"textured, short spans off the block grid", &wide.View, false, false, false, {181, 3, 184, 30}},
        {"textured, one pixel wide", &wide.View, false, false, false, {130, 0, 131, kTargetHeight}},
        {"one-texel-wide texture", &tiny.View, false, false, false, {5, 5, 250, 20}},
        {"textured, facing the camera", &wide.View, false, true, false, whole},
        {"textured, facing the camera, short spans", &wide.View, true, true, false, {181, 3, 184, 30}},
        {"textured, facing the camera, skewed", &wide.View, false, true, false, whole, Skew::Skewed},
        {"textured, facing the camera, skewed, mirrored", &wide.View, true, true, false, whole, Skew::Skewed},
        {"textured, facing the camera, opposed", &wide.View, false, true, false, whole, Skew::Opposed},
        {"grey texture, facing the camera, skewed", &grey.View, false, true, false, whole, Skew::Skewed},
        {"textured, facing the camera, overflowing weights", &wide.View, false, true, true, whole},
        {"textured, overflowing weights", &wide.View, false, false, true, whole},
        {"grey texture", &grey.View, false, false, false, whole},
        {"grey texture, facing the camera, short spans", &grey.View, true, true, false, {181, 3, 184, 30}},
        {"grey texture, facing the camera", &grey.View, false, true, false, whole},
        {"grey texture, facing the camera, mirrored", &grey.View, true, true, false, whole},
        {"finely grained grey texture, facing the camera", &fineGrey.View, false, true, false, whole},
        {"grey texture of half that grain, facing the camera", &halfFineGrey.View, false, true, false, whole},
        {"flat, overflowing weights", nullptr, false, false, true, {7, 1, 203, 39}},
        {"flat, facing the camera", nullptr, false, true, false, whole},
        {"flat", nullptr, false, false, false, whole},
    };
    for (const Case& c : cases)
        for (SpanBlend blend : {SpanBlend::Normal, SpanBlend::Additive}) {
            TriangleSetup t;
            AttributeSetup uv[2];
            MakeTriangle(c.Mirrored, c.Facing, &t, uv, c.Skewed);
            EXPECT_EQ(c.Facing, t.Q.Dx == 0.0f && t.Q.Dy == 0.0f) << c.Name;
            if (c.Overflow && !c.Facing) {
                // q falls along x from a denormal through zero: 1 / q is finite at
                // first, then overflows, then q <= 0 weights the pixels 0.
                t.Q = {4.0e-39f, -1.0e-43f, 0.0f};
            } else if (c.Overflow) {
                // One tiny q, so 1 / q is finite, and a steep first weight that overflows
                // partway along each row.
                t.Q = {1.0e-38f, 0.0f, 0.0f};
                t.Lambda1 = {t.Lambda1.At * 1000.0f, t.Lambda1.Dx * 1000.0f, t.Lambda1.Dy * 1000.0f};
            }
            SpanTriangle triangle;
            triangle.Setup = &t;
            triangle.U = uv[0];
            triangle.V = uv[1];
            triangle.Color = c.Texture ? Float4{0.9f, 1.3f, 0.5f, 0.8f} : Float4{0.2f, 0.7f, 1.0f, 0.6f};
            triangle.Texture = c.Texture;
            const Outcome portable = Shade(&ShadeTrianglePortable, triangle, blend, c.Clip, before);
            const char* mode = blend == SpanBlend::Normal ? "normal" : "additive";
            // Texels at the clamped edge are transparent: the overflowing textured case
            // may leave the target as it was.
            if (!c.Overflow || !c.Texture) {
                EXPECT_TRUE(portable.Bytes != before) << c.Name << ", " << mode << ": the case must draw";
            }
            for (const VectorKernel& k : kernels) {
                const Outcome vector = Shade(k.Kernel, triangle, blend, c.Clip, before);
                EXPECT_TRUE(vector.Bytes == portable.Bytes) << k.Name << ": " << c.Name << ", " << mode;
                EXPECT_EQ(vector.Fallback, portable.Fallback) << k.Name << ": " << c.Name << ", " << mode;
                EXPECT_EQ(vector.Covered, portable.Covered) << k.Name << ": " << c.Name << ", " << mode;
            }
            if (c.Overflow) {
                EXPECT_FALSE(portable.Fallback.empty()) << c.Name << ": some weights must overflow";
                EXPECT_LT(portable.Fallback.size(), size_t(c.Clip.X1 - c.Clip.X0) * (c.Clip.Y1 - c.Clip.Y0))
                    << c.Name << ": some weights must stay finite";
            }
        }
}

// Texels at the edges of what the culling rules skip: columns of alpha 0 under colour,
// of colour 0 under alpha (the additive blend adds nothing there), of the smallest
// visible alpha and colour beside them, a band of rows of alpha 0; and a target whose pixels sit at 255 in every
// channel, in all but one, or in all a colour can raise.
// With clearColumns, the columns left of it have alpha 0 too: a texture wider than 64
// cells can end its clear columns just past a word of the cell mask.
Texture MakeEdgeTexture(std::mt19937& rng, int32_t width, int32_t height, int32_t clearColumns = 0) {
    std::uniform_int_distribution<int> byte(1, 255);
    std::vector<Float4> texels(size_t(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            Float4 t{byte(rng) / 255.0f, byte(rng) / 255.0f, byte(rng) / 255.0f, byte(rng) / 255.0f};
            if (x < 9) t.w = 0.0f;
            if (x >= 9 && x < 18) t.x = t.y = t.z = 0.0f;
            if (x == 18 && y % 3 == 0) t.w = 1.0f / 255.0f;
            if (x == 19 && y % 3 == 1) t = {0.0f, 1.0f / 255.0f, 0.0f, t.w};
            if (x > 19 && x < 25 && y % 4 != 0) t.w = 0.0f;
            if (x >= 25 && y >= 7 && y < 11) t.w = 0.0f; // a clear band of cell rows beside set ones
            if (x < clearColumns) t.w = 0.0f;
            texels[size_t(y) * width + x] = t;
        }
    Texture t;
    t.Build(texels.data(), width, height);
    return t;
}

TEST(DrawSpanKernel, CullingMatchesPortableAtItsBoundaries) {
    const std::vector<VectorKernel> kernels = VectorKernels();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> before(size_t(kTargetWidth) * kTargetHeight * 4);
    const uint8_t patterns[][3] = {{255, 255, 255}, {254, 255, 255}, {255, 254, 255}, {255, 255, 254}, {255, 0, 255}};
    for (size_t p = 0; p < before.size() / 4; ++p) {
        // Runs of sixteen pixels (a block of the widest kernel) share a pattern, so that
        // whole blocks are saturated.
        const size_t kind = (p / 16) % 7;
        for (int c = 0; c < 3; ++c)
            before[p * 4 + c] = kind < 5 ? patterns[kind][c] : uint8_t(byte(rng));
        before[p * 4 + 3] = uint8_t(byte(rng));
    }
    const Texture edges = MakeEdgeTexture(rng, 37, 23), wideEdges = MakeEdgeTexture(rng, 150, 23, 66);
    const Float4 colours[] = {{0.9f, 1.3f, 0.5f, 0.8f}, {0.9f, 0.0f, 0.5f, 0.8f}, {0.9f, -0.5f, 0.5f, 0.8f}};
    for (const Float4& colour : colours)
        for (const DecodedTexture* texture :
             {&edges.View, &wideEdges.View, static_cast<const DecodedTexture*>(nullptr)})
            for (int shape = 0; shape < 4; ++shape) // facing (upright, skewed, opposed), not facing
                for (SpanBlend blend : {SpanBlend::Normal, SpanBlend::Additive}) {
                    const bool facing = shape < 3;
                    const Skew skew = shape == 1 ? Skew::Skewed : shape == 2 ? Skew::Opposed : Skew::None;
                    TriangleSetup t;
                    AttributeSetup uv[2];
                    MakeTriangle(false, facing, &t, uv, skew);
                    SpanTriangle triangle;
                    triangle.Setup = &t;
                    triangle.U = uv[0];
                    triangle.V = uv[1];
                    // A flat triangle carries its source colour clamped, as PrepareSpanTriangle gives it.
                    const auto clamp = [](float c) { return std::clamp(c, 0.0f, 1.0f); };
                    triangle.Color =
                        texture ? colour : Float4{clamp(colour.x), clamp(colour.y), clamp(colour.z), clamp(colour.w)};
                    triangle.Texture = texture;
                    const PixelRect whole{0, 0, kTargetWidth, kTargetHeight};
                    const Outcome portable = Shade(&ShadeTrianglePortable, triangle, blend, whole, before);
                    const std::string name = std::string(blend == SpanBlend::Normal ? "normal" : "additive") +
                                             (texture == &wideEdges.View ? ", wide texture"
                                              : texture                  ? ", textured"
                                                                         : ", flat") +
                                             (facing ? ", facing" : "") +
                                             (skew == Skew::Skewed    ? ", skewed"
                                              : skew == Skew::Opposed ? ", opposed"
                                                                      : "") +
                                             ", colour " + std::to_string(colour.y);
                    EXPECT_TRUE(portable.Bytes != before) << name << ": the case must draw";
                    for (const VectorKernel& k : kernels) {
                        const Outcome vector = Shade(k.Kernel, triangle, blend, whole, before);
                        EXPECT_TRUE(vector.Bytes == portable.Bytes) << k.Name << ": " << name;
                        EXPECT_EQ(vector.Covered, portable.Covered) << k.Name << ": " << name;
                    }
                }
}

TEST(DrawSpanKernel, UnormDecodeWithoutDivisionIsExact) {
    // The vector kernels decode a target's alpha as byte x (1 / 255) in double precision.
    const SrgbTables& tables = GetSrgbTables();
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(float(double(b) * (1.0 / 255.0)), tables.UnormDecode[b]) << b;
}

} // namespace
} // namespace lumivo::device::cpu
