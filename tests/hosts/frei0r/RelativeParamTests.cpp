// The relative parameters (amount, scale, offset_x, offset_y): shares of the preset's own count
// and size and a move of its own emitter, which an editor can write into a project and which
// stay right when the user picks another preset; the absolute ones win when set.
#include "PluginHarness.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumivo::frei0r::test {
namespace {

constexpr unsigned int kWidth = 160;
constexpr unsigned int kHeight = 90;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Half the particles, one and a half times their size, the emitter a tenth of the frame right
// and up.
Instance& Relative(Instance& instance) {
    return instance.Set(kAmount, 0.125).Set(kScale, 0.375).Set(kOffsetX, 0.55).Set(kOffsetY, 0.45);
}

TEST(Frei0rRelativeParams, FreshInstanceReadsAsNeutralAndDrawsThePresetsOwn) {
    for (Frei0rPlugin* plugin : {&FilterPlugin(), &SourcePlugin()}) {
        Instance fresh(*plugin, kWidth, kHeight);
        ASSERT_TRUE(fresh.Valid());
        EXPECT_EQ(fresh.GetDouble(kAmount), 0.25);
        EXPECT_EQ(fresh.GetDouble(kScale), 0.25);
        EXPECT_EQ(fresh.GetDouble(kOffsetX), 0.5);
        EXPECT_EQ(fresh.GetDouble(kOffsetY), 0.5);
    }
    // Bubbles raises two of its kinds above the first: the neutral values keep that too.
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance neutral(FilterPlugin(), kWidth, kHeight), own(FilterPlugin(), kWidth, kHeight);
    neutral.Set(kPreset, PresetValue(3)).Set(kAmount, 0.25).Set(kScale, 0.25).Set(kOffsetX, 0.5).Set(kOffsetY, 0.5);
    own.Set(kPreset, PresetValue(3));
    EXPECT_TRUE(SameFrame(own.Render(2.0, &input), neutral.Render(2.0, &input), kWidth));
}

// The fault this guards against: an editor writes every control, so after another preset is
// picked the controls must still mean that preset's own look (scaled and moved as the user set).
TEST(Frei0rRelativeParams, APresetPickedLaterIsThatPresetWithTheRelativeValues) {
    const Frame input = PatternFrame(kWidth, kHeight);
    for (int preset = 0; preset < 7; ++preset) {
        Instance picked(FilterPlugin(), kWidth, kHeight), direct(FilterPlugin(), kWidth, kHeight),
            plain(FilterPlugin(), kWidth, kHeight);
        Relative(picked.Set(kPreset, PresetValue(1))).Render(1.0, &input);
        picked.Set(kPreset, PresetValue(preset));
        Relative(direct.Set(kPreset, PresetValue(preset)));
        plain.Set(kPreset, PresetValue(preset));
        const Frame frame = picked.Render(2.0, &input);
        EXPECT_TRUE(SameFrame(direct.Render(2.0, &input), frame, kWidth)) << preset;
        EXPECT_FALSE(SameFrame(plain.Render(2.0, &input), frame, kWidth)) << preset << ": the values did nothing";
    }
    // In numbers: Snow (300 particles of size 20, its emitter a tenth of the frame above the top
    // edge) at twice the size, moved a fifth right and six tenths down.
    Instance snow(FilterPlugin(), kWidth, kHeight), absolute(FilterPlugin(), kWidth, kHeight);
    snow.Set(kPreset, PresetValue(4)).Set(kScale, 0.5).Set(kOffsetX, 0.6).Set(kOffsetY, 0.8);
    absolute.Set(kPreset, PresetValue(4)).Set(kCount, 300 / 50000.0).Set(kSize, 40 / 200.0).Set(kX, 0.7).Set(kY, 0.5);
    EXPECT_TRUE(SameFrame(absolute.Render(3.0, &input), snow.Render(3.0, &input), kWidth));
}

// A count is released at the preset's own pace: Fountain's 40000 are its own 20000 for the
// first 20 s. The amount scales the pace with the count, so twice the particles show at once.
TEST(Frei0rRelativeParams, AmountScalesTheReleasePaceWithTheCount) {
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance own(FilterPlugin(), kWidth, kHeight), counted(FilterPlugin(), kWidth, kHeight),
        doubled(FilterPlugin(), kWidth, kHeight);
    counted.Set(kCount, 40000 / 50000.0);
    doubled.Set(kAmount, 0.5);
    const Frame ownFrame = own.Render(2.0, &input);
    EXPECT_TRUE(SameFrame(ownFrame, counted.Render(2.0, &input), kWidth));
    EXPECT_FALSE(SameFrame(ownFrame, doubled.Render(2.0, &input), kWidth));
}

TEST(Frei0rRelativeParams, AbsoluteValuesWinAndAPathSetsTheOffsetsAside) {
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance both(FilterPlugin(), kWidth, kHeight), absolute(FilterPlugin(), kWidth, kHeight);
    Relative(both).Set(kCount, 0.01).Set(kSize, 0.05).Set(kX, 0.3).Set(kY, 0.8);
    absolute.Set(kCount, 0.01).Set(kSize, 0.05).Set(kX, 0.3).Set(kY, 0.8);
    EXPECT_TRUE(SameFrame(absolute.Render(2.0, &input), both.Render(2.0, &input), kWidth));

    constexpr const char* kPathText = "0:0.2,0.9 4:0.8,0.9";
    Instance moved(FilterPlugin(), kWidth, kHeight), path(FilterPlugin(), kWidth, kHeight);
    // Amount and scale still act under a path; the emitter is the path's.
    Relative(moved).Set(kPath, kPathText);
    path.Set(kAmount, 0.125).Set(kScale, 0.375).Set(kPath, kPathText);
    EXPECT_TRUE(SameFrame(path.Render(2.0, &input), moved.Render(2.0, &input), kWidth));
    // Without the path the offsets move the emitter again.
    Instance offsetOnly(FilterPlugin(), kWidth, kHeight);
    Relative(offsetOnly);
    moved.Set(kPath, "");
    EXPECT_TRUE(SameFrame(offsetOnly.Render(2.0, &input), moved.Render(2.0, &input), kWidth));
}

TEST(Frei0rRelativeParams, OutOfRangeAndNaNActAsTheNearestValidValue) {
    struct Case {
        int Index;
        double Value;
        double SameAs;
    };
    const Frame input = PatternFrame(kWidth, kHeight);
    for (const Case& c :
         {Case{kAmount, kNaN, 0.25}, Case{kAmount, 9.0, 1.0}, Case{kAmount, -2.0, 0.0}, Case{kScale, kInf, 1.0},
          Case{kScale, kNaN, 0.25}, Case{kOffsetX, kNaN, 0.5}, Case{kOffsetX, -7.0, 0.0}, Case{kOffsetY, 1e300, 1.0}}) {
        Instance bad(FilterPlugin(), kWidth, kHeight), good(FilterPlugin(), kWidth, kHeight);
        bad.Set(kPreset, PresetValue(1)).Set(c.Index, c.Value);
        good.Set(kPreset, PresetValue(1)).Set(c.Index, c.SameAs);
        EXPECT_EQ(bad.GetDouble(c.Index), c.SameAs) << c.Index << " " << c.Value;
        EXPECT_TRUE(SameFrame(good.Render(1.5, &input), bad.Render(1.5, &input), kWidth)) << c.Index << " " << c.Value;
    }
}

} // namespace
} // namespace lumivo::frei0r::test
