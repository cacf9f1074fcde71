// The tiled, parallel draw path against the plain one: byte-identical targets and
// depth buffers on random scenes, with either span kernel, at several worker counts.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <tbb/task_arena.h>

#include "DrawTestScene.h"

namespace lumivo::test {
namespace {

using dc::DrawPath;

struct Variant {
    const char* Name;
    DrawScene::Blending Blend;
    bool Textured;
    bool DefaultDepth; // null depth state over a depth buffer: test on, less, writes on
    bool TiltedAxes;   // squares not facing the camera, some through the near plane
    uint32_t Particles;
    bool Sprites = false; // textures transparent outside a disc, as particle images are
    bool Bright = false;  // a target of 254s and 255s, where the additive blend saturates
    bool Grey = false;    // textures with red = green = blue, as our particle images are
};

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
        b = uint8_t(byte(rng));
    return out;
}

// Random RGBA texels; with sprite set, alpha 0 outside the inscribed disc; with grey
// set, red = green = blue.
std::vector<uint8_t> TextureBytes(std::mt19937& rng, uint32_t width, uint32_t height, bool sprite, bool grey) {
    std::vector<uint8_t> out = RandomBytes(rng, size_t(width) * height * 4);
    if (grey)
        for (size_t i = 0; i < out.size(); i += 4)
            out[i + 1] = out[i + 2] = out[i];
    if (!sprite) return out;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float dx = (x + 0.5f) / width - 0.5f, dy = (y + 0.5f) / height - 0.5f;
            if (dx * dx + dy * dy > 0.25f) out[(size_t(y) * width + x) * 4 + 3] = 0;
        }
    return out;
}

// A scene of the engine's camera over a target two tiles wide and five high, the last
// ones cut short.
DrawScene MakeScene(const Variant& v, uint32_t seed, dv::Ref<dc::CpuTexture2D>* depth) {
    std::mt19937 rng(seed);
    DrawScene scene(dc::kDrawTileWidth + 75, dc::kDrawTileHeight * 4 + 29);
    scene.SetEngineCamera();
    if (v.TiltedAxes) {
        float* inv = scene.Geometry.g_mInvView;
        inv[0] = -0.8f, inv[1] = 0.0f, inv[2] = 0.6f; // right
        inv[4] = 0.0f, inv[5] = 0.6f, inv[6] = 0.8f;  // up
    }
    scene.SetBlend(v.Blend);
    // Across as much of the wide view as 900 units cover of a 203 x 157 one.
    const float across = 900.0f * (float(scene.Width()) / float(scene.Height())) / (203.0f / 157.0f);
    std::uniform_real_distribution<float> x(-across, across), y(-900, 900), z(-4000, 1500), size(-120, 120), unit(0, 1),
        life(-200, 3000), image(-0.8f, 3.4f);
    std::vector<ParticleRecord> records;
    for (uint32_t i = 0; i < v.Particles; ++i) {
        const float px = x(rng), py = y(rng);
        ParticleRecord p = MakeParticle(px, py, z(rng), i % 50 == 0 ? size(rng) * 8 : size(rng));
        p.life = {life(rng), 0.0f, life(rng) * 2, 0.0f};
        p.ImageIndex.x = image(rng);
        p.particleAlpha.x = unit(rng);
        records.push_back(p);
    }
    scene.SetParticles(records, {unit(rng), unit(rng), unit(rng), 0.5f + 0.5f * unit(rng)});
    scene.Geometry.m_ExternalAlpha.x = 0.9f;
    if (v.Textured) {
        scene.SetTexture(0, 16, 16, TextureBytes(rng, 16, 16, v.Sprites, v.Grey));
        scene.SetTexture(1, 7, 5, TextureBytes(rng, 7, 5, v.Sprites, v.Grey), dv::Format::R8G8B8A8UnormSrgb);
    }
    std::vector<uint8_t> target = RandomBytes(rng, size_t(scene.Width()) * scene.Height() * 4);
    if (v.Bright)
        for (size_t i = 0; i < target.size(); ++i)
            if (i % 4 != 3) target[i] = (i / 64) % 5 == 0 ? 254 : 255; // saturated runs, broken here and there
    scene.SetBytes(target);
    if (v.DefaultDepth) {
        std::vector<uint8_t> cleared(size_t(scene.Width()) * scene.Height() * 4, 0xFF);
        *depth = MakeTexture(scene.Width(), scene.Height(), dv::Format::D24UnormS8Uint, cleared);
        scene.State.DepthStencil = MakeObject<dc::CpuDepthStencilView>(*depth);
        scene.State.DepthStencilState = nullptr;
    }
    return scene;
}

std::vector<uint8_t> DepthBytes(const dv::Ref<dc::CpuTexture2D>& depth) {
    if (!depth) return {};
    return std::vector<uint8_t>(depth->Data(), depth->Data() + depth->Size());
}

TEST(DrawTiled, MatchesThePlainPathAtEveryWorkerCount) {
    const Variant variants[] = {
        {"normal, flat", DrawScene::Blending::Normal, false, false, false, 600},
        {"normal, textured", DrawScene::Blending::Normal, true, false, false, 600},
        {"additive, textured", DrawScene::Blending::Additive, true, false, false, 600},
        {"textured, default depth", DrawScene::Blending::Normal, true, true, false, 600},
        {"tilted squares", DrawScene::Blending::Normal, true, false, true, 600},
        {"several geometry chunks", DrawScene::Blending::Additive, true, false, false, 7000},
        {"normal, sprites", DrawScene::Blending::Normal, true, false, false, 600, true},
        {"additive, sprites", DrawScene::Blending::Additive, true, false, false, 600, true},
        {"additive, sprites, bright target", DrawScene::Blending::Additive, true, false, false, 600, true, true},
        {"additive, flat, bright target", DrawScene::Blending::Additive, false, false, false, 600, false, true},
        {"normal, grey sprites", DrawScene::Blending::Normal, true, false, false, 600, true, false, true},
        {"additive, grey sprites, bright target", DrawScene::Blending::Additive, true, false, false, 600, true, true,
         true},
    };
    for (const Variant& v : variants)
        for (uint32_t seed : {1u, 2u}) {
            dv::Ref<dc::CpuTexture2D> depth;
            DrawScene reference = MakeScene(v, seed, &depth);
            const std::vector<uint8_t> before = reference.Bytes();
            reference.Draw(DrawPath::Reference);
            const std::vector<uint8_t> expected = reference.Bytes();
            const std::vector<uint8_t> expectedDepth = DepthBytes(depth);
            size_t changed = 0;
            for (size_t i = 0; i < before.size(); ++i)
                changed += before[i] != expected[i];
            ASSERT_GT(changed, before.size() / 100) << v.Name << ": the scene must draw something";

            for (DrawPath path : {DrawPath::Tiled, DrawPath::TiledPortable})
                for (int workers : {1, 2, 7}) {
                    dv::Ref<dc::CpuTexture2D> tiledDepth;
                    DrawScene tiled = MakeScene(v, seed, &tiledDepth);
                    tbb::task_arena arena(workers);
                    arena.execute([&] { tiled.Draw(path); });
                    const char* kernel = path == DrawPath::Tiled ? "tiled" : "tiled portable";
                    EXPECT_TRUE(tiled.Bytes() == expected)
                        << v.Name << ", seed " << seed << ", " << kernel << ", " << workers << " workers";
                    EXPECT_TRUE(DepthBytes(tiledDepth) == expectedDepth)
                        << v.Name << ", " << kernel << ", " << workers << " workers";
                }
        }
}

TEST(DrawTiled, RepeatedDrawsReuseScratchAndStayExact) {
    // A large draw, then a small one on the same thread: the scratch of the first
    // must not leak triangles into the second.
    const Variant big{"big", DrawScene::Blending::Normal, true, false, false, 7000};
    const Variant small{"small", DrawScene::Blending::Normal, true, false, false, 30};
    dv::Ref<dc::CpuTexture2D> unused;
    DrawScene first = MakeScene(big, 3, &unused);
    first.Draw(DrawPath::Tiled);
    DrawScene expected = MakeScene(small, 4, &unused);
    expected.Draw(DrawPath::Reference);
    DrawScene second = MakeScene(small, 4, &unused);
    second.Draw(DrawPath::Tiled);
    EXPECT_TRUE(second.Bytes() == expected.Bytes());
}

} // namespace
} // namespace lumivo::test
