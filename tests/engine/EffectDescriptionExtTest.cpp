// Effect descriptions through the extension, as a host uses them: version 2, the one
// line of a refusal written into the host's buffer and cut to its size, a refusal that
// changes nothing, settings answered and adjusted relative to the description.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/LumivoEngine.h"
#include "lumivo/ILumivoEngineExt.h"

namespace {

using Frame = std::vector<unsigned char>;
constexpr int kWidth = 128, kHeight = 72;

const std::string kSparks = R"({"lumivo_effect": 1, "origin": [0.5, 0.8], "seed": 3,
  "emitters": [{"rate": 120, "max_particles": 400, "life": [1, 2], "speed": [0.2, 0.5], "spread": 60,
                "gravity": [0, -0.4], "size": 0.03, "color": "#ffc060"},
               {"bursts": [[0.5, 30]], "max_particles": 100, "speed": [0.1, 0.3], "spread": 360, "size": 0.02}]})";

Frame Render(ILumivoEngine* engine, double t) {
    Frame frame(size_t(kWidth) * kHeight * 4, 40);
    engine->SetOutputFrame(frame.data(), kWidth, kHeight, 0);
    engine->SeekTo(t);
    engine->Render();
    return frame;
}

int32_t Set(ILumivoEngineExt* ext, const std::string& text, char* message = nullptr, int32_t size = 0) {
    return ext->SetEffectDescription(text.data(), int32_t(text.size()), nullptr, message, size);
}

TEST(EffectDescriptionExt, RefusalsWriteTheirLineAndChangeNothing) {
    lumivo::LumivoEngine engine;
    engine.SetAspectRatio(16, 9);
    ILumivoEngineExt* ext = GetLumivoEngineExt(&engine);
    ASSERT_GE(ext->GetVersion(), 2);
    ASSERT_EQ(Set(ext, kSparks), 0);
    const Frame before = Render(&engine, 1.5);
    char message[256];
    const std::string bad = R"({"lumivo_effect": 1, "emitters": [{"life": [2, 1]}]})";
    EXPECT_EQ(Set(ext, bad, message, sizeof message), lumivo::E_INVALIDARG);
    EXPECT_STREQ(message, "line 1, column 44: emitters[0].life: expected [min, max] seconds with 0 < min <= max <= 60");
    char small[12];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(Set(ext, bad, small, sizeof small), lumivo::E_INVALIDARG);
    EXPECT_STREQ(small, "line 1, col"); // cut to the buffer, terminated
    EXPECT_EQ(
        Set(ext, R"({"lumivo_effect": 1, "emitters": [{"images": ["no-such-image.png"]}]})", message, sizeof message),
        lumivo::E_INVALIDARG);
    EXPECT_STREQ(message, "line 1, column 47: emitters[0].images[0]: expected an image file that exists and decodes "
                          "(\"no-such-image.png\": it is not in the base folder or the media)");
    EXPECT_EQ(ext->SetEffectDescription(nullptr, 5, nullptr, message, sizeof message), lumivo::E_INVALIDARG);
    EXPECT_EQ(ext->SetEffectDescription("{}", -1, nullptr, message, sizeof message), lumivo::E_INVALIDARG);
    EXPECT_EQ(ext->SetFrameRate(0, 1), lumivo::E_INVALIDARG);
    EXPECT_EQ(ext->SetFrameRate(30000, 1001), 0);
    // Every refusal left the description as it was.
    EXPECT_EQ(Render(&engine, 1.5), before);
    // A fresh engine given the same calls and one seek: the same frame.
    lumivo::LumivoEngine fresh;
    fresh.SetAspectRatio(16, 9);
    ASSERT_EQ(Set(GetLumivoEngineExt(&fresh), kSparks), 0);
    EXPECT_EQ(Render(&fresh, 1.5), before);
}

TEST(EffectDescriptionExt, SettingsAnswerAndAdjustTheDescription) {
    lumivo::LumivoEngine engine;
    engine.SetAspectRatio(16, 9);
    ILumivoEngineExt* ext = GetLumivoEngineExt(&engine);
    ASSERT_EQ(Set(ext, kSparks), 0);
    EffectSettings s;
    engine.GetSettings(&s);
    EXPECT_EQ(s.ParticleCount, 500);
    EXPECT_FLOAT_EQ(s.Size, 5.0f);
    EXPECT_FLOAT_EQ(s.PositionX, 0.5f);
    EXPECT_FLOAT_EQ(s.PositionY, 0.8f);
    const Frame own = Render(&engine, 1.0);
    engine.SetSettings(&s); // the same values: the same effect
    EXPECT_EQ(Render(&engine, 1.0), own);
    s.PositionX = 0.2f;
    s.ParticleCount = 250;
    s.Size = 10.0f;
    engine.SetSettings(&s);
    EffectSettings after;
    engine.GetSettings(&after);
    EXPECT_EQ(after.ParticleCount, 250);
    EXPECT_FLOAT_EQ(after.Size, 10.0f);
    EXPECT_FLOAT_EQ(after.PositionX, 0.2f);
    const Frame moved = Render(&engine, 1.0);
    EXPECT_NE(moved, own);
    // The same adjusted description in a fresh engine, set in the other order: the same frame.
    lumivo::LumivoEngine fresh;
    fresh.SetAspectRatio(16, 9);
    ASSERT_EQ(Set(GetLumivoEngineExt(&fresh), kSparks), 0);
    fresh.SetSettings(&s);
    Render(&fresh, 3.0);
    EXPECT_EQ(Render(&fresh, 1.0), moved);
}

// The host's texture names replace the description's images in order: the same frame as
// the description written with that image.
TEST(EffectDescriptionExt, TextureNamesReplaceTheImages) {
    const std::string star = R"({"lumivo_effect": 1, "emitters": [{"rate": 40, "size": 0.08, "spread": 360,
        "images": ["particle-2.PNG"]}]})";
    std::string snow = star;
    snow.replace(snow.find("particle-2.PNG"), 14, "SNOW.png");
    lumivo::LumivoEngine engine, written;
    ASSERT_EQ(Set(GetLumivoEngineExt(&engine), star), 0);
    ASSERT_EQ(Set(GetLumivoEngineExt(&written), snow), 0);
    EffectSettings s;
    engine.GetSettings(&s);
    EXPECT_EQ(s.TextureCount, 1);
    EXPECT_STREQ(s.Texture0, L"particle-2.PNG");
    const Frame before = Render(&engine, 2.0);
    s.Texture0 = L"SNOW.png";
    engine.SetSettings(&s);
    const Frame after = Render(&engine, 2.0);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, Render(&written, 2.0));
}

} // namespace
