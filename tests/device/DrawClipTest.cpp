// Squares through the near plane and seen at a slant: clipping keeps exactly the
// part in front, and interpolation follows the perspective.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "DrawTestScene.h"

namespace lumivo::test {
namespace {

using dc::DrawPath;

// Clip position (x, y, z - 1, z): the near plane is world z = 1, w is world z.
Matrix DepthIsZ() {
    Matrix m{};
    m.m[0] = 1.0f;
    m.m[5] = 1.0f;
    m.m[10] = 1.0f;
    m.m[11] = 1.0f;
    m.m[14] = -1.0f;
    return m;
}

Matrix Axes(Float4 right, Float4 up) {
    Matrix m{};
    m.m[0] = right.x;
    m.m[1] = right.y;
    m.m[2] = right.z;
    m.m[4] = up.x;
    m.m[5] = up.y;
    m.m[6] = up.z;
    m.m[15] = 1.0f;
    return m;
}

TEST(DrawClip, SquareThroughTheNearPlaneKeepsOnlyItsFrontPart) {
    // Centre (0, 0, 1), half side 2, up axis tilted to (0, 1, 1): the top edge lies at
    // z = 3, the bottom edge at z = -1, behind the eye. In front: world y >= 0, a
    // trapezoid from normalised y 0 (x within +-2) up to y 2/3 (x within +-2/3). On a
    // 60 x 60 viewport row r is covered for r = 10..29, at columns c with
    // |c + 0.5 - 30| < 2 (r + 0.5).
    // Texture: top texel red, bottom texel blue; the visible part is the square's
    // upper half, so it must come out red rather than blue.
    for (DrawPath path : {DrawPath::Tiled, DrawPath::Reference}) {
        DrawScene scene(60, 60, dv::Format::R8G8B8A8Unorm);
        scene.SetBlend(DrawScene::Blending::None);
        scene.SetMatrices(DepthIsZ(), Axes({1, 0, 0, 0}, {0, 1, 1, 0}));
        scene.SetParticles({MakeParticle(0, 0, 1, 2)}, {1, 1, 1, 1});
        scene.SetTexture(0, 1, 2, {255, 0, 0, 255, 0, 0, 255, 255});
        scene.Draw(path);
        for (int r = 0; r < 60; ++r)
            for (int c = 0; c < 60; ++c) {
                const bool expected = r >= 10 && r <= 29 && std::abs(c + 0.5 - 30.0) < 2.0 * (r + 0.5);
                const Pixel p = scene.At(uint32_t(c), uint32_t(r));
                ASSERT_EQ(p[3] != 0, expected) << c << "," << r << " (" << (path == DrawPath::Tiled) << ")";
                if (expected) {
                    ASSERT_GT(p[0], p[2]) << c << "," << r;
                }
            }
        EXPECT_EQ(scene.At(30, 12), (Pixel{255, 0, 0, 255})); // well inside the top quarter
    }
}

TEST(DrawClip, DepthClipOffStillClipsAtTheEye) {
    // The same square with depth clipping off: the part behind the eye (w < 0) must
    // still go, while the part between eye and near plane now shows.
    DrawScene scene(60, 60, dv::Format::R8G8B8A8Unorm);
    scene.SetBlend(DrawScene::Blending::None);
    scene.SetRasterizer(dv::CullMode::Back, false, false);
    scene.SetMatrices(DepthIsZ(), Axes({1, 0, 0, 0}, {0, 1, 1, 0}));
    scene.SetParticles({MakeParticle(0, 0, 1, 2)}, {1, 1, 1, 1});
    scene.Draw();
    // World y in [-1, 0) has 0 < w <= 1: normalised y = y / (1 + y) runs to -infinity,
    // so every row below the middle is covered across the whole width.
    for (int r = 30; r < 60; ++r)
        for (int c = 0; c < 60; ++c)
            ASSERT_NE(scene.At(uint32_t(c), uint32_t(r))[3], 0) << c << "," << r;
    EXPECT_EQ(scene.At(30, 5)[3], 0);
}

TEST(DrawClip, TexturesFollowThePerspective) {
    // Right axis (1, 0, 1): the square runs from z = 2 on the left to z = 4 on the
    // right. A 256-texel ramp shows u on screen: at normalised x = X the world offset
    // is a = 3X / (1 - X) and u = (a + 1) / 2, texel byte about u x 256 - 0.5. An
    // interpolation linear on screen is off by up to 40 bytes here.
    std::vector<uint8_t> ramp;
    for (int i = 0; i < 256; ++i)
        ramp.insert(ramp.end(), {uint8_t(i), 0, 0, 255});
    for (DrawPath path : {DrawPath::Tiled, DrawPath::Reference}) {
        DrawScene scene(64, 64, dv::Format::R8G8B8A8Unorm);
        scene.SetBlend(DrawScene::Blending::None);
        scene.SetMatrices(DepthIsZ(), Axes({1, 0, 1, 0}, {0, 1, 0, 0}));
        scene.SetParticles({MakeParticle(0, 0, 3, 1)}, {1, 1, 1, 1});
        scene.SetTexture(0, 256, 1, ramp);
        scene.Draw(path);
        const uint32_t row = 31;
        for (int c = 0; c < 64; ++c) {
            const double X = (c + 0.5) / 32.0 - 1.0;
            const Pixel p = scene.At(uint32_t(c), row);
            const bool inside = X > -0.5 && X < 0.25;
            ASSERT_EQ(p[3] != 0, inside) << c;
            if (!inside) continue;
            const double a = 3.0 * X / (1.0 - X);
            const double texel = std::clamp((a + 1.0) / 2.0 * 256.0 - 0.5, 0.0, 255.0);
            EXPECT_NEAR(double(p[0]), texel, 1.0) << "column " << c;
        }
    }
}

} // namespace
} // namespace lumivo::test
