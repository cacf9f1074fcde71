// The facade's copies of the settings record and its answers without a particle system.
#include <gtest/gtest.h>

#include "engine/LumivoEngine.h"

namespace {

TEST(Facade, SettingsRoundTripKeepsCountsAndPointers) {
    lumivo::LumivoEngine engine;
    const wchar_t* names[3] = {L"a.png", L"b.png", L"c.png"};
    EffectSettings in;
    in.ParticleCount = 321;
    in.Size = 7.5f;
    in.PositionX = 0.25f;
    in.PositionY = 0.75f;
    in.TextureCount = 3;
    in.Texture0 = names[0];
    in.Texture1 = names[1];
    in.Texture2 = names[2];
    engine.SetSettings(&in);
    EffectSettings out;
    engine.GetSettings(&out);
    EXPECT_EQ(out.ParticleCount, 321);
    EXPECT_EQ(out.TextureCount, 3);
    // Comparing wchar_t pointers compares addresses, not text: the host gets back the very
    // pointers it passed in.
    EXPECT_EQ(out.Texture0, names[0]);
    EXPECT_EQ(out.Texture1, names[1]);
    EXPECT_EQ(out.Texture2, names[2]);
    EXPECT_FLOAT_EQ(out.Size, 7.5f);
    // Positions may come back up to 1e-6 off, unlike the counts and pointers, which must match
    // exactly.
    EXPECT_NEAR(out.PositionX, 0.25f, 1e-6);
    EXPECT_NEAR(out.PositionY, 0.75f, 1e-6);
}

TEST(Facade, NullPointersFromTheHostAreIgnored) {
    lumivo::LumivoEngine engine;
    engine.SetSettings(nullptr);
    engine.GetSettings(nullptr);
    engine.GetAspectRatio(nullptr, nullptr);
    EffectSettings out;
    engine.GetSettings(&out);
    // 100 is the count a fresh engine reports, so the null SetSettings changed nothing here and
    // GetSettings still works after the null calls.
    EXPECT_EQ(out.ParticleCount, 100);
}

} // namespace
