// The draw pipeline on hand-countable scenes: fill rule, culling, blending over sRGB
// and unorm targets, texturing, image choice, depth, and hostile positions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DrawTestScene.h"
#include "device/cpu/span/Srgb.h"

namespace lumivo::test {
namespace {

using dc::DrawPath;

// Tests that loop over this hold the tiled path and the plain reference path to the same expected
// bytes, so a failure on one path alone points at that path.
const DrawPath kPaths[] = {DrawPath::Tiled, DrawPath::Reference};
const char* PathName(DrawPath p) { return p == DrawPath::Tiled ? "tiled" : "reference"; }

// Half open: X1 and Y1 lie outside. {4, 4, 8, 8} holds pixels 4..7 in both directions, and {0, 0,
// 0, 0} holds none, which is how a case says that nothing is covered.
struct Rect {
    int X0, Y0, X1, Y1;
    bool Contains(int x, int y) const { return x >= X0 && x < X1 && y >= Y0 && y < Y1; }
};

struct Square {
    float X, Y, S; // screen centre and half side
};

// Squares of flat colour 0.5 added (one, one) onto black: a pixel covered once holds
// 128, twice 255.
DrawScene CoverageScene(const std::vector<Square>& squares, uint32_t size = 12) {
    // A unorm target stores blended values without sRGB encoding, so 0.5 becomes 127.5 and rounds
    // to 128. Over an sRGB target the counts 128 and 255 that the tests compare with would not
    // hold.
    DrawScene scene(size, size, dv::Format::R8G8B8A8Unorm);
    scene.SetBlend(DrawScene::Blending::AddOne);
    std::vector<ParticleRecord> records;
    for (const Square& s : squares)
        records.push_back(scene.ScreenParticle(s.X, s.Y, s.S));
    scene.SetParticles(records, {0.5f, 0.5f, 0.5f, 1.0f});
    scene.Geometry.m_ExternalAlpha.x = 0.5f;
    // The target must start at zero, since the tests read the red byte as a coverage count: a
    // second layer takes 128 to 255, and a non-zero start would shift both values.
    scene.Fill({0, 0, 0, 0});
    return scene;
}

// Draws the red channel as text, one line per row from the top, for failure messages: '.'
// uncovered, '1' covered once, '2' covered twice. A '?' is a value that no whole number of layers
// gives, so it hints at wrong blending rather than wrong coverage.
std::string Show(const DrawScene& s) {
    std::string out;
    for (uint32_t y = 0; y < s.Height(); ++y) {
        for (uint32_t x = 0; x < s.Width(); ++x) {
            const uint8_t v = s.At(x, y)[0];
            out += v == 0 ? '.' : v == 128 ? '1' : v == 255 ? '2' : '?';
        }
        out += '\n';
    }
    return out;
}

TEST(Draw, FillRuleCoversEachPixelCentreOnce) {
    constexpr float kEighth = 1.0f / 1024.0f; // a quarter of the 1/256 snapping step
    struct Case {
        const char* Name;
        std::vector<Square> Squares;
        Rect Covered;
    };
    // Covered follows from centre plus or minus half side, keeping the pixels whose centre c + 0.5
    // falls inside. "fractional" spans x 3.6 to 7.0, so the centres 4.5, 5.5 and 6.5 give columns
    // 4..6; its y runs from 4.4 to 7.8, giving rows 4..7. An offset of 3/1024 rounds up to one
    // whole step of 1/256, which moves the left edge just past the centre at 4.5 and the right
    // edge just past 8.5, hence 5..8. Neighbours share an edge through centres at 6.5, which must
    // go to exactly one of them.
    const Case cases[] = {
        {"edges on pixel corners", {{6, 6, 2}}, {4, 4, 8, 8}},
        // Left and top edges own the centres on them, right and bottom edges do not;
        // the diagonal the two triangles share runs through centres too.
        {"edges through pixel centres", {{6.5f, 6.5f, 2}}, {4, 4, 8, 8}},
        {"snapped onto the centres", {{6.5f + kEighth, 6.5f + kEighth, 2}}, {4, 4, 8, 8}},
        {"snapped past the centres", {{6.5f + 3 * kEighth, 6.5f + 3 * kEighth, 2}}, {5, 5, 9, 9}},
        {"fractional", {{5.3f, 6.1f, 1.7f}}, {4, 4, 7, 8}},
        {"one centre", {{6.5f, 6.5f, 0.25f}}, {6, 6, 7, 7}},
        {"between centres", {{6.2f, 6.2f, 0.2f}}, {0, 0, 0, 0}},
        {"neighbours left and right", {{4.5f, 6.5f, 2}, {8.5f, 6.5f, 2}}, {2, 4, 10, 8}},
        {"neighbours above and below", {{6.5f, 4.5f, 2}, {6.5f, 8.5f, 2}}, {4, 2, 8, 10}},
        {"beyond the target", {{11, 11, 3}}, {8, 8, 12, 12}},
    };
    for (const Case& c : cases)
        for (DrawPath path : kPaths) {
            DrawScene scene = CoverageScene(c.Squares);
            scene.Draw(path);
            bool ok = true;
            // Each pixel is compared with exactly 128 or 0, so a gap along a shared edge (0) and a
            // double hit (255) both fail. The results are gathered into one flag so that the
            // picture of the whole target is printed once per case.
            for (uint32_t y = 0; y < scene.Height(); ++y)
                for (uint32_t x = 0; x < scene.Width(); ++x)
                    ok &= scene.At(x, y)[0] == (c.Covered.Contains(int(x), int(y)) ? 128 : 0);
            EXPECT_TRUE(ok) << c.Name << " (" << PathName(path) << ")\n" << Show(scene);
        }
}

TEST(Draw, BackFacesCulledUnderTheRasteriserState) {
    struct Case {
        bool Mirrored; // screen x flipped: the squares turn counter-clockwise
        bool HasState;
        dv::CullMode Cull;
        bool FrontCounterClockwise;
        bool Drawn;
    };
    // With HasState false no rasteriser state is set, and the Cull and FrontCounterClockwise
    // columns have no effect. In the other rows a square is drawn unless its winding falls on the
    // culled side: mirrored squares are counter-clockwise, so they count as front faces when
    // FrontCounterClockwise is true and as back faces when it is false, where culling the front
    // leaves them visible.
    const Case cases[] = {
        {false, false, dv::CullMode::Back, false, true}, // default state: clockwise front, back culled
        {true, false, dv::CullMode::Back, false, false},  {true, true, dv::CullMode::None, false, true},
        {true, true, dv::CullMode::Back, true, true},     {false, true, dv::CullMode::Back, true, false},
        {false, true, dv::CullMode::Front, false, false}, {true, true, dv::CullMode::Front, false, true},
    };
    for (const Case& c : cases) {
        DrawScene scene = CoverageScene({{6, 6, 2}});
        // Negating the x scale alone would move the square off the target; the translation of 1
        // brings it back, so that x is flipped about the middle. The square is centred at 6 of 12,
        // so it covers the same pixels either way and the checks below need no mirrored
        // coordinates.
        if (c.Mirrored) {
            scene.Geometry.g_mWorldViewProj[0] = -scene.Geometry.g_mWorldViewProj[0];
            scene.Geometry.g_mWorldViewProj[12] = 1.0f;
        }
        if (c.HasState) scene.SetRasterizer(c.Cull, c.FrontCounterClockwise);
        scene.Draw();
        // Mirrored, the square lands on pixels 4..7 counted from the right.
        EXPECT_EQ(scene.At(5, 5)[0], c.Drawn ? 128 : 0) << c.Mirrored << c.HasState << int(c.Cull);
        EXPECT_EQ(scene.At(6, 6)[0], c.Drawn ? 128 : 0);
    }
}

TEST(Draw, NormalBlendOverSrgbTarget) {
    // Colour (1, 0, 0) at alpha 0.5 over (0, 0, 0, 255): linear 0.5 encodes to 187.52,
    // alpha 0.5 x 0.5 + 1 x 0.5 = 0.75 stores 191.25. Flat and through a white texture.
    for (bool textured : {false, true})
        for (DrawPath path : kPaths) {
            DrawScene scene(8, 8);
            scene.SetParticles({scene.ScreenParticle(4, 4, 2)}, {1.0f, 0.0f, 0.0f, 0.5f});
            // A white texel multiplies the colour by 1, so the textured draw must store the same
            // bytes as the flat one.
            if (textured) scene.SetTexture(0, 1, 1, {255, 255, 255, 255});
            scene.Fill({0, 0, 0, 255});
            scene.Draw(path);
            EXPECT_EQ(scene.At(3, 3), (Pixel{188, 0, 0, 191})) << textured << PathName(path);
            EXPECT_EQ(scene.At(1, 1), (Pixel{0, 0, 0, 255}));
        }
}

TEST(Draw, AdditiveBlendAddsColourAndClearsAlpha) {
    struct Case {
        bool Additive;
        float ExternalAlpha;
    };
    // With external alpha 0 the source adds no colour, so the background bytes must survive being
    // decoded to linear and encoded again. The additive blend still clears the target's alpha
    // then, while the normal one keeps it.
    const Case cases[] = {{true, 1.0f}, {true, 0.0f}, {false, 0.0f}};
    const Pixel background{10, 100, 200, 77};
    const Float4 color{0.2f, 0.4f, 0.1f, 0.5f};
    for (const Case& c : cases) {
        DrawScene scene(8, 8);
        scene.SetBlend(c.Additive ? DrawScene::Blending::Additive : DrawScene::Blending::Normal);
        scene.SetParticles({scene.ScreenParticle(4, 4, 2)}, color);
        scene.Geometry.m_ExternalAlpha.x = c.ExternalAlpha;
        scene.Fill(background);
        scene.Draw();
        const float a = color.w * c.ExternalAlpha;
        const float channel[3] = {color.x, color.y, color.z};
        const Pixel got = scene.At(4, 4);
        for (int k = 0; k < 3; ++k) {
            // This is the additive sum in linear light. It also fits the normal case only because
            // a is 0 there, so a normal case with another alpha would need its own formula. For
            // the first channel at full external alpha: byte 10 is about 0.003, plus 0.2 x 0.5
            // gives 0.103, which encodes to about 90.
            const float expected = dc::SrgbByteToLinear(background[k]) + channel[k] * a;
            EXPECT_EQ(got[k], dc::SrgbEncodeByteExact(expected)) << c.Additive << c.ExternalAlpha << k;
            // Needs no encoder to judge: adding light must never darken a channel, whatever the
            // rounding.
            EXPECT_GE(got[k], background[k]);
        }
        EXPECT_EQ(got[3], c.Additive ? 0 : background[3]);
        EXPECT_EQ(scene.At(0, 0), background); // uncovered
        EXPECT_EQ(scene.At(7, 7), background);
    }
}

TEST(Draw, TextureOrientationChannelOrderAndMirroredNegativeSize) {
    // 2 x 2 texture, each texel its own bytes; first byte the first channel.
    const std::vector<uint8_t> texels = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    const Pixel tl{10, 20, 30, 255}, tr{40, 50, 60, 255}, bl{70, 80, 90, 255}, br{100, 110, 120, 255};
    struct Case {
        float Size;
        Pixel TopLeft, TopRight, BottomLeft, BottomRight;
    };
    // A negative size reverses both axes, which turns the square without changing its winding, so
    // it is not culled as a back face. Reversing one axis alone would mirror it.
    const Case cases[] = {{4.0f, tl, tr, bl, br}, {-4.0f, br, bl, tr, tl}}; // negative: turned 180 degrees
    for (const Case& c : cases)
        for (DrawPath path : kPaths) {
            DrawScene scene(12, 12, dv::Format::R8G8B8A8Unorm);
            scene.SetBlend(DrawScene::Blending::None);
            scene.SetParticles({scene.ScreenParticle(6, 6, c.Size)}, {1, 1, 1, 1});
            // Eight pixels span two texels. Pixel 2 has u = 0.5 / 8 = 0.0625, texel position
            // 0.0625 x 2 - 0.5 = -0.375, which clamps to texel 0; pixel 9 lands at 1.375 and
            // clamps to texel 1. Pixels nearer the middle would mix texels, so only the corners
            // are compared.
            scene.SetTexture(0, 2, 2, texels);
            scene.Draw(path);
            // The square covers pixels 2..9; its corner pixels clamp to single texels.
            EXPECT_EQ(scene.At(2, 2), c.TopLeft) << c.Size << PathName(path);
            EXPECT_EQ(scene.At(9, 2), c.TopRight) << c.Size;
            EXPECT_EQ(scene.At(2, 9), c.BottomLeft) << c.Size;
            EXPECT_EQ(scene.At(9, 9), c.BottomRight) << c.Size;
            EXPECT_EQ(scene.At(1, 1), (Pixel{0, 0, 0, 0}));
        }
}

TEST(Draw, ImageIndexSelectsTextureAndMissingImagesAreTransparent) {
    struct Case {
        float Image;
        Pixel Expected;
    };
    const Pixel background{0, 0, 255, 255};
    // The index drops its fraction towards zero: -0.5 still picks image 0, and 1.7 picks image 1,
    // where rounding would reach the empty slot 2. An image that is absent must leave the
    // background as it was, alpha included.
    const Case cases[] = {
        {0.0f, {255, 0, 0, 255}}, {-0.5f, {255, 0, 0, 255}},
        {1.7f, {0, 255, 0, 255}}, {2.0f, background}, // slot 2 holds no texture
        {3.0f, background},                           // no fourth image
    };
    for (const Case& c : cases) {
        DrawScene scene(8, 8, dv::Format::R8G8B8A8Unorm);
        ParticleRecord p = scene.ScreenParticle(4, 4, 2);
        p.ImageIndex.x = c.Image;
        scene.SetParticles({p}, {1, 1, 1, 1});
        scene.SetTexture(0, 1, 1, {255, 0, 0, 255});
        scene.SetTexture(1, 1, 1, {0, 255, 0, 255});
        scene.Fill(background);
        scene.Draw();
        EXPECT_EQ(scene.At(4, 4), c.Expected) << c.Image;
    }
}

TEST(Draw, LaterParticlesBlendOverEarlierOnes) {
    for (DrawPath path : kPaths) {
        DrawScene scene(8, 8, dv::Format::R8G8B8A8Unorm);
        ParticleRecord second = scene.ScreenParticle(5, 5, 2);
        second.particleAlpha.x = 0.5f;
        // The first square covers pixels 1..4 and the second 3..6, so they overlap on 3..4.
        scene.SetParticles({scene.ScreenParticle(3, 3, 2), second}, {1, 1, 1, 1});
        scene.SetTexture(0, 1, 1, {255, 255, 255, 255});
        scene.Fill({0, 0, 0, 0});
        scene.Draw(path);
        EXPECT_EQ(scene.At(2, 2), (Pixel{255, 255, 255, 255})) << PathName(path); // first only
        EXPECT_EQ(scene.At(6, 6), (Pixel{128, 128, 128, 64}));                    // second only over black
        // Overlap: second at 0.5 over the opaque first.
        EXPECT_EQ(scene.At(4, 4), (Pixel{255, 255, 255, 191}));
    }
}

TEST(Draw, DepthFollowsTheBoundState) {
    // Two squares at the same depth (the ortho camera puts every point at 0.5).
    struct Case {
        const char* Name;
        bool NullState;
        dv::DepthStencilDesc Desc;
        bool SecondVisible;
        uint32_t DepthAfter;
    };
    dv::DepthStencilDesc lessEqualNoWrite;
    lessEqualNoWrite.DepthEnable = true;
    lessEqualNoWrite.DepthFunc = 4;
    // Under "less" the second square fails against the equal depth that the first one wrote, so
    // the first stays visible. Depth 0.5 x 0xFFFFFF = 8388607.5 is stored as 0x800000. Without
    // writes the buffer stays at its cleared 0xFFFFFF, and both squares pass. A
    // default-constructed description leaves the depth test off.
    const Case cases[] = {
        {"device default: less, writes on", true, {}, false, 0x800000u},
        {"off, as the engine binds it", false, {}, true, 0xFFFFFFu},
        {"less-equal without writes", false, lessEqualNoWrite, true, 0xFFFFFFu},
    };
    for (const Case& c : cases)
        for (DrawPath path : kPaths) {
            DrawScene scene(8, 8, dv::Format::R8G8B8A8Unorm);
            scene.SetBlend(DrawScene::Blending::None);
            ParticleRecord second = scene.ScreenParticle(4, 4, 2);
            second.ImageIndex.x = 1.0f;
            // Both squares cover the same pixels and differ only in their image, so the colour
            // tells which one was drawn last.
            scene.SetParticles({scene.ScreenParticle(4, 4, 2), second}, {1, 1, 1, 1});
            scene.SetTexture(0, 1, 1, {255, 0, 0, 255});
            scene.SetTexture(1, 1, 1, {0, 255, 0, 255});
            // Depth 1.0 with stencil 0x5A, which a depth write must keep.
            const uint32_t cleared = 0x5AFFFFFFu;
            std::vector<uint8_t> depth(8 * 8 * 4);
            for (size_t i = 0; i < 64; ++i)
                std::memcpy(&depth[i * 4], &cleared, 4);
            auto depthTexture = MakeTexture(8, 8, dv::Format::D24UnormS8Uint, depth);
            scene.State.DepthStencil = MakeObject<dc::CpuDepthStencilView>(depthTexture);
            // A null state stands for the device default, which tests and writes depth; it is not
            // the same as a state with depth turned off.
            scene.State.DepthStencilState = c.NullState ? nullptr : MakeObject<dc::CpuDepthStencilState>(c.Desc);
            scene.Draw(path);
            EXPECT_EQ(scene.At(4, 4), c.SecondVisible ? (Pixel{0, 255, 0, 255}) : (Pixel{255, 0, 0, 255}))
                << c.Name << PathName(path);
            uint32_t stored;
            // Four bytes per pixel, so offset 16 in row 4 is pixel (4, 4), inside the squares;
            // pixel (0, 0), read further down, is outside them and must keep its cleared value.
            std::memcpy(&stored, depthTexture->Row(4) + 16, 4);
            EXPECT_EQ(stored, (0x5Au << 24) | c.DepthAfter) << c.Name;
            std::memcpy(&stored, depthTexture->Row(0), 4);
            EXPECT_EQ(stored, cleared) << c.Name;
        }
}

TEST(Draw, ShortBuffersReadAsZeros) {
    // Three points over two records and one colour: point 2 has life 0 and is not
    // drawn; point 1 has colour (0, 0, 0, 0), so additively it clears alpha only.
    DrawScene scene(12, 4, dv::Format::R8G8B8A8Unorm);
    scene.SetBlend(DrawScene::Blending::Additive);
    // The last argument limits the colours to one, while the draw below asks for three points, so
    // point 1 reads past the colours and point 2 past the records too.
    scene.SetParticles({scene.ScreenParticle(2, 2, 2), scene.ScreenParticle(6, 2, 2)}, {1, 1, 1, 1}, 1);
    scene.Fill({10, 10, 10, 200});
    scene.Draw(3, DrawPath::Tiled);
    EXPECT_EQ(scene.At(2, 2), (Pixel{255, 255, 255, 0}));
    // The cleared alpha is the proof that point 1 was rasterised although it added no colour. At x
    // = 10 the alpha of 200 survives, so point 2 produced no pixels at all.
    EXPECT_EQ(scene.At(6, 2), (Pixel{10, 10, 10, 0}));
    EXPECT_EQ(scene.At(10, 2), (Pixel{10, 10, 10, 200}));
}

TEST(Draw, NothingDrawnWithoutViewportOrWithAnInvalidOne) {
    const Pixel background{1, 2, 3, 4};
    // Zero width, NaN width, negative height, and an origin far outside any usable range.
    const dv::Viewport invalid[] = {
        {0, 0, 0, 8, 0, 1}, {0, 0, NAN, 8, 0, 1}, {0, 0, 8, -8, 0, 1}, {1e9f, 0, 8, 8, 0, 1}};
    for (int i = -1; i < int(std::size(invalid)); ++i) {
        DrawScene scene(8, 8);
        // Half side 8 around the centre covers the whole target, so a draw that slipped through
        // would change the pixels that are checked.
        scene.SetParticles({scene.ScreenParticle(4, 4, 8)}, {1, 1, 1, 1});
        if (i < 0)
            scene.State.HasViewport = false;
        else
            scene.State.Viewport = invalid[i];
        scene.Fill(background);
        scene.Draw();
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                ASSERT_EQ(scene.At(x, y), background) << i;
    }
}

TEST(Draw, ViewportOffsetAndScissor) {
    // A viewport of 4 x 4 at (2, 2): the square spanning it fills exactly those pixels.
    DrawScene scene = CoverageScene({{6, 6, 100}});
    scene.State.Viewport = {2.0f, 2.0f, 4.0f, 4.0f, 0.0f, 1.0f};
    scene.Draw();
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 12; ++x)
            EXPECT_EQ(scene.At(x, y)[0], (Rect{2, 2, 6, 6}.Contains(int(x), int(y)) ? 128 : 0)) << x << "," << y;
}

TEST(Draw, HostilePositionsAndSizesAreCulledOrClipped) {
    struct Case {
        const char* Name;
        Float4 Pos;
        float Size;
        bool EngineCamera;
        bool FillsTarget; // otherwise nothing drawn
    };
    // 3e38 is still a finite float, close to the largest of about 3.4e38, so testing the inputs
    // for NaN and infinity does not catch it; the later arithmetic has to cope. Sizes 1e9 and 1e30
    // stand on either side of what clipping can still resolve: the first must fill the target, the
    // second must draw nothing.
    const Case cases[] = {
        {"NaN position", {NAN, 6, 0, 0}, 2, false, false},
        {"infinite position", {INFINITY, 6, 0, 0}, 2, false, false},
        {"huge position", {3e38f, 3e38f, 0, 0}, 2, false, false},
        {"NaN size", {6, 6, 0, 0}, NAN, false, false},
        {"infinite size", {6, 6, 0, 0}, INFINITY, false, false},
        {"large size", {6, 6, 0, 0}, 1e9f, false, true},
        // Too large to clip to a fraction of a pixel in double precision: culled.
        {"huge size", {6, 6, 0, 0}, 1e30f, false, false},
        {"largest size", {6, 6, 0, 0}, 3e38f, false, false},
        {"at the eye", {0, 0, 1210, 0}, 2, true, false},
        {"behind the eye", {0, 0, 5000, 0}, 1000, true, false},
        {"beyond the far plane", {0, 0, -600000, 0}, 1e6f, true, false},
        {"just in front of the near plane, covering", {0, 0, 1199, 0}, 50, true, true},
    };
    for (const Case& c : cases)
        for (DrawPath path : kPaths) {
            // An empty scene supplies the blend, target and external alpha; the particle is set
            // afterwards because its position is given in world space, not on screen.
            DrawScene scene = CoverageScene({});
            if (c.EngineCamera) scene.SetEngineCamera();
            ParticleRecord p = MakeParticle(c.Pos.x, c.Pos.y, c.Pos.z, c.Size);
            scene.SetParticles({p}, {0.5f, 0.5f, 0.5f, 1.0f});
            scene.Draw(path);
            // Only pixels covered exactly once count, so for a filling case a hole or a seam drawn
            // twice brings the total below 12 x 12 = 144.
            int covered = 0;
            for (uint32_t y = 0; y < 12; ++y)
                for (uint32_t x = 0; x < 12; ++x)
                    covered += scene.At(x, y)[0] == 128;
            EXPECT_EQ(covered, c.FillsTarget ? 144 : 0) << c.Name << " (" << PathName(path) << ")\n" << Show(scene);
        }
}

TEST(Draw, RenderTargetBoundAsTextureReadsAsEmpty) {
    // Reading the texture being drawn would race with the tiles writing it; the slot
    // reads as empty instead, so additively the square only clears alpha.
    for (DrawPath path : kPaths) {
        DrawScene scene(8, 8, dv::Format::R8G8B8A8Unorm);
        scene.SetBlend(DrawScene::Blending::Additive);
        scene.SetParticles({scene.ScreenParticle(4, 4, 2)}, {1, 1, 1, 1});
        scene.Fill({200, 100, 50, 255});
        dv::Ref<dc::CpuTexture2D> target = dv::Ref<dc::CpuTexture2D>::Share(&scene.Target());
        // The target itself is bound as image 0, directly and not through SetTexture. Had its
        // texels been read, the red byte of 200 would have grown; an empty image adds zero and
        // leaves the colour as filled.
        scene.State.Pixel.Views[0] = MakeTextureView(target);
        scene.Pixels.m_Extend.x = 1.0f;
        scene.Draw(path);
        EXPECT_EQ(scene.At(4, 4), (Pixel{200, 100, 50, 0})) << PathName(path);
    }
}

} // namespace
} // namespace lumivo::test
