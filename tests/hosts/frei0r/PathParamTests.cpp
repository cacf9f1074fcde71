// The emitter path parameters of the frei0r plugins: a path set after frames acts as if set
// from the start, smoothing and clearing act, and a text that is no path changes nothing.
#include "PluginHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivo::frei0r::test {
namespace {

constexpr unsigned int kWidth = 192;
constexpr unsigned int kHeight = 108;
constexpr const char* kPathText = "0:0.2,0.9 2:0.5,0.5 4:0.8,0.9";

Instance& Fountain(Instance& instance) { return instance.Set(kPreset, PresetValue(1)); }

TEST(Frei0rPath, TakesEffectOnTheNextFrameAsIfSetFromTheStart) {
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance late(FilterPlugin(), kWidth, kHeight), fromStart(FilterPlugin(), kWidth, kHeight),
        none(FilterPlugin(), kWidth, kHeight);
    Fountain(late).Render(3.5, &input);
    late.Set(kPath, kPathText);
    Fountain(fromStart).Set(kPath, kPathText);
    Fountain(none);
    const Frame withPath = late.Render(3.0, &input);
    EXPECT_TRUE(SameFrame(fromStart.Render(3.0, &input), withPath, kWidth));
    EXPECT_FALSE(SameFrame(none.Render(3.0, &input), withPath, kWidth)) << "the path made no difference";
    EXPECT_EQ(late.GetString(kPath), kPathText);

    // Smoothing bends the path; set on both, they agree again.
    late.Set(kPathSmooth, 1.0);
    const Frame smooth = late.Render(3.0, &input);
    EXPECT_FALSE(SameFrame(withPath, smooth, kWidth)) << "path_smooth made no difference";
    fromStart.Set(kPathSmooth, 1.0);
    EXPECT_TRUE(SameFrame(fromStart.Render(3.0, &input), smooth, kWidth));
    EXPECT_EQ(late.GetDouble(kPathSmooth), 1.0);

    // Clearing gives the frames of an instance that never had a path.
    late.Set(kPath, "");
    EXPECT_TRUE(SameFrame(none.Render(3.0, &input), late.Render(3.0, &input), kWidth));
}

// A text that is no path shows the problem in the picture over the untouched frame until it is
// mended; the path before it stays the engine's.
TEST(Frei0rPath, TextThatIsNoPathShowsAMessageUntilMended) {
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance reference(FilterPlugin(), kWidth, kHeight), instance(FilterPlugin(), kWidth, kHeight);
    Fountain(reference).Set(kPath, kPathText);
    Fountain(instance).Set(kPath, kPathText);
    const Frame expected = reference.Render(2.5, &input);
    for (const char* bad : {"0:0.2", "2:0.5,0.5 1:0.2,0.2", "nan:0.5,0.5", "0:0.5,0.5 junk", "\x1b[2J"}) {
        instance.Set(kPath, bad);
        EXPECT_EQ(instance.GetString(kPath), bad);
        EXPECT_TRUE(IsMessageOver(input, instance.Render(2.5, &input), kWidth)) << bad;
        instance.Set(kPath, kPathText);
        EXPECT_TRUE(SameFrame(expected, instance.Render(2.5, &input), kWidth)) << bad;
    }
    // The source plugin takes the same parameter.
    Instance source(SourcePlugin(), kWidth, kHeight), sourceNone(SourcePlugin(), kWidth, kHeight);
    Fountain(source).Set(kPath, kPathText);
    Fountain(sourceNone);
    EXPECT_FALSE(SameFrame(source.Render(2.5, nullptr), sourceNone.Render(2.5, nullptr), kWidth));
}

// An editor keyframes x and y and hands the keyframes over as the path too: while the path is
// in force x and y change no byte; without it they move the emitter again.
TEST(Frei0rPath, SetsTheHostsPositionAsideWhileInForce) {
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance reference(FilterPlugin(), kWidth, kHeight), moved(FilterPlugin(), kWidth, kHeight);
    Fountain(reference).Set(kPath, kPathText);
    Fountain(moved).Set(kPath, kPathText);
    const Frame expected = reference.Render(3.0, &input);
    for (const double x : {0.1, 0.8, 0.35}) {
        moved.Set(kX, x).Set(kY, 1.0 - x);
        EXPECT_TRUE(SameFrame(expected, moved.Render(3.0, &input), kWidth)) << x;
    }
    Instance fixed(FilterPlugin(), kWidth, kHeight);
    Fountain(fixed).Set(kX, 0.35).Set(kY, 0.65);
    moved.Set(kPath, "");
    EXPECT_TRUE(SameFrame(fixed.Render(3.0, &input), moved.Render(3.0, &input), kWidth));
}

} // namespace
} // namespace lumivo::frei0r::test
