// Described effects through the particle system: the frame shows each particle where
// and as the description says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect/LumivoBase.h"

namespace lumivo {
namespace {

struct Picture {
    std::vector<uint8_t> Pixels;
    int Width, Height;
    const uint8_t* At(int x, int y) const { return &Pixels[(size_t(y) * Width + x) * 4]; }
};

Picture Render(LumivoBase& system, int width, int height, double t) {
    Picture p{std::vector<uint8_t>(size_t(width) * height * 4, 0), width, height};
    for (size_t i = 3; i < p.Pixels.size(); i += 4)
        p.Pixels[i] = 255;
    system.SetOutputFrame(p.Pixels.data(), width, height, 0);
    system.SeekTo(t);
    system.Render();
    return p;
}

bool Describe(LumivoBase& system, const std::string& text, std::string* message = nullptr) {
    std::string line;
    const bool ok = system.SetEffectDescription(text.data(), int32_t(text.size()), nullptr, &line) == 0;
    if (message) *message = line;
    EXPECT_TRUE(ok || message) << line;
    return ok;
}

TEST(DescribedRender, OneStillParticleIsDrawnAtItsOriginInItsColour) {
    LumivoBase system;
    system.SetAspectRatio(4, 3);
    ASSERT_TRUE(Describe(system, R"({"lumivo_effect": 1, "origin": [0.25, 0.75], "emitters": [{
        "bursts": [[0, 1]], "life": [10, 10], "speed": [0, 0], "size": 0.1, "color": "#ff0000"}]})"));
    const Picture p = Render(system, 160, 120, 1.0);
    const uint8_t* centre = p.At(40, 90);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(p.At(80, 60)[0], 0);
    // With an image, the image's texels are tinted by the colour.
    ASSERT_TRUE(Describe(system, R"({"lumivo_effect": 1, "origin": [0.25, 0.75], "emitters": [{
        "bursts": [[0, 1]], "life": [10, 10], "speed": [0, 0], "size": 0.1, "color": "#ff0000",
        "images": ["particle-2.PNG"]}]})"));
    const Picture q = Render(system, 160, 120, 1.0);
    EXPECT_GT(q.At(40, 90)[0], 200);
    EXPECT_EQ(q.At(40, 90)[1], 0);
}

} // namespace
} // namespace lumivo
