// The described sprites' programs on the CPU pipeline: each sprite lands where its
// centre and axes say, in its own colour and opacity, rotated and stretched, and every
// draw path (the span kernel and the plain reference) gives the same bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "DrawTestScene.h"
#include "programs/DescribedPrograms.h"

namespace lumivo::test {
namespace {

using dc::DrawPath;

// A scene drawing DescribedSprites: simulation space is pixels, y up.
class SpriteScene : public DrawScene {
  public:
    SpriteScene(uint32_t width, uint32_t height) : DrawScene(width, height) {
        State.VertexShader = MakeObject<dc::CpuVertexShader>(programs::ProgramId::DescribedVertex);
        State.GeometryShader = MakeObject<dc::CpuGeometryShader>(programs::ProgramId::DescribedGeometry);
        State.InputLayout.Reset();
        State.VertexBuffers[0] = {};
        m_Constants.Transform = {2.0f / float(width), 2.0f / float(height), -1.0f, -1.0f};
    }
    void SetSprites(const std::vector<DescribedSprite>& sprites) {
        m_Sprites = MakeBuffer(sprites.data(), sprites.size() * sizeof(DescribedSprite), dv::kBindShaderResource);
        dc::CpuViewData data;
        data.Resource = m_Sprites;
        data.Buffer = m_Sprites.Get();
        data.NumElements = uint32_t(sprites.size());
        data.ElementBytes = sizeof(DescribedSprite);
        State.Vertex.Views[0] = MakeObject<dc::CpuShaderResourceView>(std::move(data));
        m_Count = uint32_t(sprites.size());
    }
    void DrawSprites(DrawPath path) {
        State.Geometry.Constants[0] = MakeBuffer(&m_Constants, sizeof m_Constants, dv::kBindConstantBuffer);
        State.Pixel.Constants[0] = MakeBuffer(&Pixels, sizeof Pixels, dv::kBindConstantBuffer);
        dc::ExecuteDraw(Workspace, State, m_Count, 0, path);
    }

  private:
    DescribedConstants m_Constants{};
    dv::Ref<dc::CpuBuffer> m_Sprites;
    uint32_t m_Count = 0;
};

DescribedSprite Sprite(float x, float y, float halfWidth, float halfHeight, float degrees, Float4 color) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    return {{x, y, 0, 0}, {c * halfWidth, s * halfWidth, -s * halfHeight, c * halfHeight}, color, {0, 0, 1, 1}, {}};
}

TEST(DrawDescribed, SpritesTakeTheirPlaceColourAndOpacity) {
    for (DrawPath path : {DrawPath::Tiled, DrawPath::Reference}) {
        SpriteScene scene(64, 64);
        scene.Fill({0, 0, 0, 255});
        // A red square of 8 x 8 at (16, 48) from the bottom left, a half-transparent green one at (48, 16).
        scene.SetSprites({Sprite(16, 48, 4, 4, 0, {1, 0, 0, 1}), Sprite(48, 16, 4, 4, 0, {0, 1, 0, 0.5f})});
        scene.DrawSprites(path);
        EXPECT_EQ(scene.At(16, 15), (Pixel{255, 0, 0, 255})); // row 15 from the top is y = 48.5 from the bottom
        EXPECT_EQ(scene.At(16, 20), (Pixel{0, 0, 0, 255}));   // outside it
        const Pixel green = scene.At(48, 47);
        EXPECT_EQ(green[0], 0);
        EXPECT_GT(green[1], 150); // half of full green in linear light is about 188 in sRGB
        EXPECT_LT(green[1], 220);
    }
}

TEST(DrawDescribed, RotatedAndStretchedSpritesMatchTheReferencePath) {
    std::vector<DescribedSprite> sprites;
    for (int i = 0; i < 40; ++i)
        sprites.push_back(Sprite(10.0f + 3.7f * float(i), 20.0f + 2.3f * float(i % 17), 2.0f + float(i % 9),
                                 1.0f + float(i % 4), 17.0f * float(i), {0.9f, 0.5f, 0.2f * float(i % 5), 0.6f}));
    std::vector<uint8_t> frames[2];
    int k = 0;
    for (DrawPath path : {DrawPath::Tiled, DrawPath::Reference}) {
        SpriteScene scene(160, 96);
        scene.Fill({20, 30, 40, 255});
        scene.SetBlend(DrawScene::Blending::Additive);
        scene.SetSprites(sprites);
        scene.DrawSprites(path);
        frames[k++] = scene.Bytes();
    }
    EXPECT_EQ(frames[0], frames[1]);
    // A sprite turned by 90 degrees swaps its width and height: 2 wide and 8 tall becomes 8 wide.
    SpriteScene scene(32, 32);
    scene.Fill({0, 0, 0, 255});
    scene.SetSprites({Sprite(16, 16, 1, 4, 90, {1, 1, 1, 1})});
    scene.DrawSprites(DrawPath::Tiled);
    EXPECT_EQ(scene.At(12, 16)[0], 255);
    EXPECT_EQ(scene.At(16, 12)[0], 0);
}

} // namespace
} // namespace lumivo::test
