// Settings, aspect ratio, duration and effect type as the host exchanges them.
#include <gtest/gtest.h>

#include "effect/LumivoBase.h"

namespace {

using lumivo::LumivoBase;

// Sends settings, aspect ratios and effect types into a LumivoBase and checks both what it reports
// back and the values it derives. Positions go in as fractions of the canvas, are held as scene
// coordinates on the emitter, and are turned back into fractions by GetSettings. The canvas is
// 1000 high and its width follows the aspect ratio, so the order of SetAspectRatio and SetSettings
// matters. None of these tests calls Initialize.
EffectSettings Settings(float x, float y, int32_t count = 100) {
    EffectSettings s;
    s.ParticleCount = count;
    s.PositionX = x;
    s.PositionY = y;
    return s;
}

// Takes the settings by value so that a temporary can be passed, since SetSettings wants a
// pointer.
void Apply(LumivoBase& system, EffectSettings settings) { system.SetSettings(&settings); }

TEST(Settings, FreshSystemHoldsPresetZero) {
    LumivoBase system;
    int32_t ax = 0, ay = 0;
    system.GetAspectRatio(&ax, &ay);
    EXPECT_EQ(ax, 4);
    EXPECT_EQ(ay, 3);
    EXPECT_EQ(system.GetDuration(), 0.0);
    EffectSettings s;
    system.GetSettings(&s);
    EXPECT_EQ(s.ParticleCount, 100);
    EXPECT_EQ(s.Size, 5.0f);
    EXPECT_EQ(s.PositionX, 0.5f);
    EXPECT_EQ(s.PositionY, 0.5f);
    EXPECT_EQ(s.TextureCount, 1);
    EXPECT_EQ(system.BatchSize(), 3);
    EXPECT_EQ(system.CanvasWidth(), 1333);
}

TEST(Settings, AspectRatioSetsCanvasWidthAndRefusesUndefinedRatios) {
    struct Case {
        int32_t x, y, width;
    };
    // The width is 1000 * x / y cut towards zero: 16000 / 9 gives 1777, and -4000 / 3 gives -1333.
    const Case cases[] = {{16, 9, 1777}, {4, 3, 1333}, {1, 1, 1000}, {-4, 3, -1333}};
    for (const Case& c : cases) {
        LumivoBase system;
        system.SetAspectRatio(c.x, c.y);
        EXPECT_EQ(system.CanvasWidth(), c.width) << c.x << ":" << c.y;
        EXPECT_EQ(system.CanvasHeight(), 1000);
    }
    LumivoBase system;
    system.SetAspectRatio(16, 9);
    // 5:0 would divide by zero. 2147484 * 1000 is 2147484000, just above the int32 maximum of
    // 2147483647, and the negative one falls just below the minimum. A refused ratio leaves the
    // previous one in force.
    for (auto [x, y] : {std::pair{5, 0}, std::pair{2147484, 1}, std::pair{-2147484, 1}}) {
        system.SetAspectRatio(x, y);
        int32_t ax = 0, ay = 0;
        system.GetAspectRatio(&ax, &ay);
        EXPECT_EQ(ax, 16);
        EXPECT_EQ(ay, 9);
        EXPECT_EQ(system.CanvasWidth(), 1777);
    }
}

TEST(Settings, PositionsMapOntoTheCanvas) {
    LumivoBase system;
    Apply(system, Settings(0.5f, 0.5f));
    for (const auto& p : system.Emitter().ImagePosition) {
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
    }
    // Scene x grows to the left and y upwards from the centre: x is (0.5 - 0) * 1333 = 666.5 and y
    // is (0.5 - 1) * 1000 = -500.
    Apply(system, Settings(0.0f, 1.0f));
    EXPECT_EQ(system.Emitter().ImagePosition[0].x, 666.5f);
    EXPECT_EQ(system.Emitter().ImagePosition[0].y, -500.0f);
    Apply(system, Settings(1.0f, 0.0f));
    EXPECT_EQ(system.Emitter().ImagePosition[2].x, -666.5f);
    EXPECT_EQ(system.Emitter().ImagePosition[2].y, 500.0f);

    LumivoBase bubbles;
    bubbles.SetEffectType(3);
    Apply(bubbles, Settings(0.5f, 0.5f, 1000));
    // This preset lifts the second and third emitter positions by 100. The position read back
    // comes out as 0.5, not 0.4, so the lift does not leak into the settings.
    EXPECT_EQ(bubbles.Emitter().ImagePosition[0].y, 0.0f);
    EXPECT_EQ(bubbles.Emitter().ImagePosition[1].y, 100.0f);
    EXPECT_EQ(bubbles.Emitter().ImagePosition[2].y, 100.0f);
    EffectSettings back;
    bubbles.GetSettings(&back);
    EXPECT_EQ(back.PositionY, 0.5f);
}

TEST(Settings, GetSettingsFollowsALaterCanvasChange) {
    LumivoBase system;
    Apply(system, Settings(0.0f, 0.5f));
    system.SetAspectRatio(16, 9);
    EffectSettings back;
    system.GetSettings(&back);
    // The scene coordinate 666.5 set on the 1333 canvas is kept, not the fraction. On the 1777
    // canvas it reads back as about 0.125 instead of 0.
    EXPECT_NEAR(back.PositionX, 0.5 - 666.5 / 1777.0, 1e-6);
}

TEST(Settings, SameCountKeepsTheArrayAndNewCountReplacesIt) {
    LumivoBase system;
    // Preset 0 already has 100 particles, so the same address shows that the array was not
    // allocated again.
    const lumivo::ParticleRecord* before = system.Particles().data();
    Apply(system, Settings(0.5f, 0.5f, 100));
    EXPECT_EQ(system.Particles().data(), before);
    Apply(system, Settings(0.5f, 0.5f, 250));
    EXPECT_EQ(system.Particles().size(), 250u);
    EXPECT_EQ(system.ParticleCount(), 250);
}

TEST(Settings, NegativeCountBehavesAsZeroAndHugeCountChangesNothing) {
    LumivoBase system;
    Apply(system, Settings(0.5f, 0.5f, -5));
    EffectSettings back;
    system.GetSettings(&back);
    EXPECT_EQ(back.ParticleCount, 0);
    EXPECT_EQ(system.Particles().size(), 0u);

    Apply(system, Settings(0.25f, 0.5f, 300));
    // A count too large to accept refuses the whole call: size and position, though valid
    // themselves, must not be taken over either.
    EffectSettings huge = Settings(0.9f, 0.9f, 2000000000);
    huge.Size = 99.0f;
    system.SetSettings(&huge);
    system.GetSettings(&back);
    EXPECT_EQ(back.ParticleCount, 300);
    EXPECT_EQ(back.Size, 5.0f);
    EXPECT_NEAR(back.PositionX, 0.25f, 1e-6);
    EXPECT_EQ(system.Particles().size(), 300u);
}

TEST(Settings, NullTextureNamesBecomeEmptyNames) {
    LumivoBase system;
    EffectSettings s;
    s.Texture0 = nullptr;
    s.Texture2 = nullptr;
    system.SetSettings(&s);
    EffectSettings back;
    system.GetSettings(&back);
    // Callers can read the returned names without a null check, even after passing null.
    ASSERT_NE(back.Texture0, nullptr);
    ASSERT_NE(back.Texture2, nullptr);
    EXPECT_EQ(back.Texture0[0], L'\0');
}

TEST(Settings, PresetReplacesSettingsAndUnknownIndexKeepsThem) {
    LumivoBase system;
    Apply(system, Settings(0.1f, 0.2f, 42));
    // A preset overwrites the settings applied before it, including the position.
    system.SetEffectType(6);
    EffectSettings back;
    system.GetSettings(&back);
    EXPECT_EQ(back.ParticleCount, 5000);
    EXPECT_EQ(back.Size, 10.0f);
    EXPECT_EQ(back.TextureCount, 3);
    EXPECT_EQ(back.PositionX, 0.5f);
    EXPECT_EQ(std::wstring(back.Texture1), L"explosion.png");
    EXPECT_EQ(system.BatchSize(), 3336);

    for (int32_t unknown : {7, -1}) {
        // An unknown index is not an error: the call returns 0 and does nothing.
        EXPECT_EQ(system.SetEffectType(unknown), 0);
        EffectSettings same;
        system.GetSettings(&same);
        EXPECT_EQ(same.ParticleCount, 5000);
        // Compares addresses, not text: the stored name is not even replaced by an equal one.
        EXPECT_EQ(same.Texture1, back.Texture1);
    }
}

} // namespace
