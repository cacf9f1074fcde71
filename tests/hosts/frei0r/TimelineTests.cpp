// Frames depend on their time and the parameters only: not on the order frames are asked for,
// on which instance or thread renders them, or on what the instance rendered before.
#include "PluginHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <thread>

namespace lumivo::frei0r::test {
namespace {

constexpr unsigned int kWidth = 322;
constexpr unsigned int kHeight = 241;

// Duration is in the plugin's unit of hundreds of seconds, so the looping case's 0.02 is a loop of
// 2 seconds, and the test's times 2.5, 3.9 and 5.2 fall in later rounds of it.
struct OrderCase {
    const char* Name;
    int Preset;
    double Duration;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.Name; }

class Frei0rFrameOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Frei0rFrameOrder, SameTimeGivesSameBytesInAnyOrderInstanceAndThread) {
    const OrderCase& c = GetParam();
    // The list is out of order, and each pass below derives its own order from it: ascending,
    // descending, and two rotations.
    const std::vector<double> times = {0.0, 0.4, 1.0, 1.7, 2.5, 3.9, 5.2, 0.7};
    const Frame input = PatternFrame(kWidth, kHeight);
    auto configure = [&](Instance& instance) {
        instance.Set(kPreset, PresetValue(c.Preset)).Set(kDuration, c.Duration);
    };

    // The keys are doubles compared exactly. That works because each lookup uses a value copied
    // from times, never a computed one; a key that was absent would silently insert an empty
    // frame.
    std::map<double, Frame> reference;
    {
        // The block ends this instance's life before the next ones are made, so the reference
        // frames are all that remains of the forward pass.
        Instance forward(FilterPlugin(), kWidth, kHeight);
        configure(forward);
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        for (double t : sorted)
            reference[t] = forward.Render(t, &input);
    }
    // Changed pixels are summed over all the times, so a single frame may equal the input, but not
    // the whole set.
    size_t changed = 0;
    for (const auto& [t, frame] : reference)
        changed += Compare(input, frame).Changed;
    ASSERT_GT(changed, 0u) << "the effect drew nothing, so order could not matter";

    Instance backward(FilterPlugin(), kWidth, kHeight);
    configure(backward);
    std::vector<double> reversed = times;
    // Sorting through reverse iterators puts the largest time first, so the instance steps
    // backwards from 5.2 to 0.0.
    std::sort(reversed.rbegin(), reversed.rend());
    for (double t : reversed)
        EXPECT_TRUE(SameFrame(reference[t], backward.Render(t, &input), kWidth)) << "reverse order, t=" << t;

    // Two instances on two threads, each with its own scattered order, as a host with one
    // instance per worker thread would ask.
    std::map<double, Frame> fromThreads[2];
    // Runs on a worker thread. Each call makes its own instance and writes only to its own map,
    // while times, input and the case are shared but only read, so no lock is needed.
    auto work = [&](int which) {
        Instance instance(FilterPlugin(), kWidth, kHeight);
        configure(instance);
        std::vector<double> order = times;
        // Thread 0 starts at index 3: 1.7, 2.5, 3.9, 5.2, 0.7, 0.0, 0.4, 1.0. Thread 1 starts at
        // index 5 and is then reversed: 2.5, 1.7, 1.0, 0.4, 0.0, 0.7, 5.2, 3.9. The offset must
        // stay within the eight times.
        std::rotate(order.begin(), order.begin() + 3 + which * 2, order.end());
        if (which == 1) std::reverse(order.begin(), order.end());
        for (double t : order)
            fromThreads[which][t] = instance.Render(t, &input);
    };
    std::thread first(work, 0), second(work, 1);
    // Both joins must come before the comparison, which reads the maps the threads fill.
    first.join();
    second.join();
    for (int which = 0; which < 2; ++which)
        for (double t : times)
            EXPECT_TRUE(SameFrame(reference[t], fromThreads[which][t], kWidth)) << "thread " << which << ", t=" << t;
}

INSTANTIATE_TEST_SUITE_P(Presets, Frei0rFrameOrder,
                         ::testing::Values(OrderCase{"Fountain", 1, 0.0}, OrderCase{"Bubbles", 3, 0.0},
                                           OrderCase{"BurstLooping", 6, 0.02}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Text decides the kind of parameter: when it is not null it is set as a string and Value is
// ignored, otherwise Value is set as a number.
struct ChangeCase {
    const char* Name;
    int Index;
    double Value;
    const char* Text;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.Name; }

class Frei0rParamChange : public ::testing::TestWithParam<ChangeCase> {};

// A parameter set after frames were rendered acts as if it had been set from the start, and it
// changes the picture (so the comparison is not vacuous).
TEST_P(Frei0rParamChange, TakesEffectOnTheNextFrameAsIfSetFromTheStart) {
    const ChangeCase& c = GetParam();
    if (c.Text) {
        ASSERT_TRUE(MediaFileExists(c.Text)) << "media not generated: " << c.Text;
    }
    const Frame input = PatternFrame(kWidth, kHeight);
    const double before = 0.6, after = 2.7;
    auto change = [&](Instance& instance) {
        if (c.Text)
            instance.Set(c.Index, c.Text);
        else
            instance.Set(c.Index, c.Value);
    };

    // Rendering at 0.6 first gives the instance a history under the old value, which the change
    // must not let through into the frame at 2.7.
    Instance changed(FilterPlugin(), kWidth, kHeight);
    changed.Set(kPreset, PresetValue(1));
    changed.Render(before, &input);
    change(changed);
    const Frame late = changed.Render(after, &input);

    Instance fromStart(FilterPlugin(), kWidth, kHeight);
    fromStart.Set(kPreset, PresetValue(1));
    change(fromStart);
    EXPECT_TRUE(SameFrame(fromStart.Render(after, &input), late, kWidth));

    Instance unchanged(FilterPlugin(), kWidth, kHeight);
    unchanged.Set(kPreset, PresetValue(1));
    EXPECT_FALSE(SameFrame(unchanged.Render(after, &input), late, kWidth)) << "the parameter made no difference";
}

// A new case needs a value whose picture at 2.7 seconds differs from plain preset 1, or the last
// check fails. The duration 0.02 does so by wrapping 2.7 to 0.7. Names become part of the test
// names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Params, Frei0rParamChange,
                         ::testing::Values(ChangeCase{"Preset", kPreset, PresetValue(4), nullptr},
                                           ChangeCase{"Count", kCount, 0.004, nullptr},
                                           ChangeCase{"Size", kSize, 0.25, nullptr}, ChangeCase{"X", kX, 0.2, nullptr},
                                           ChangeCase{"Y", kY, 0.3, nullptr},
                                           ChangeCase{"Duration", kDuration, 0.02, nullptr},
                                           ChangeCase{"Texture", kTexture0, 0.0, "explosion.png"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Frei0rTime, MillisecondsFlagReadsTheHostTimeAsMilliseconds) {
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance seconds(FilterPlugin(), kWidth, kHeight);
    Instance milliseconds(FilterPlugin(), kWidth, kHeight);
    seconds.Set(kPreset, PresetValue(2));
    milliseconds.Set(kPreset, PresetValue(2)).Set(kMilliseconds, 1.0);
    const Frame expected = seconds.Render(1.5, &input);
    EXPECT_TRUE(SameFrame(expected, milliseconds.Render(1500.0, &input), kWidth));
    // With the flag set, 1.5 means 0.0015 seconds, so an equal picture here would mean that the
    // flag is ignored.
    EXPECT_FALSE(SameFrame(expected, milliseconds.Render(1.5, &input), kWidth));
}

TEST(Frei0rTime, DurationIsInHundredsOfSecondsAndLoops) {
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance looping(FilterPlugin(), kWidth, kHeight);
    // 0.03 is a loop of 3 seconds, so 0.8, 3.8 and 6.8 are the same moment of it. The endless
    // instance shows that the picture at 3.8 repeats because of the loop.
    looping.Set(kPreset, PresetValue(2)).Set(kDuration, 0.03);
    const Frame early = looping.Render(0.8, &input);
    EXPECT_TRUE(SameFrame(early, looping.Render(3.8, &input), kWidth));
    EXPECT_TRUE(SameFrame(early, looping.Render(6.8, &input), kWidth));
    Instance endless(FilterPlugin(), kWidth, kHeight);
    endless.Set(kPreset, PresetValue(2));
    EXPECT_FALSE(SameFrame(early, endless.Render(3.8, &input), kWidth));
}

// The effect runs ahead of the host's time by the pre-roll, in the duration's units, also within a
// loop; unset, it starts with the host's time.
TEST(Frei0rTime, PrerollRunsTheEffectAheadOfTheHostsTime) {
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance plain(FilterPlugin(), kWidth, kHeight), ahead(FilterPlugin(), kWidth, kHeight);
    // 0.06 is 6 seconds, so host time 0.5 shows the effect at 6.5.
    ahead.Set(kPreroll, 0.06);
    EXPECT_EQ(ahead.GetDouble(kPreroll), 0.06);
    EXPECT_EQ(plain.GetDouble(kPreroll), 0.0);
    EXPECT_TRUE(SameFrame(plain.Render(6.5, &input), ahead.Render(0.5, &input), kWidth));
    EXPECT_FALSE(SameFrame(plain.Render(0.5, &input), ahead.Render(0.5, &input), kWidth));
    Instance loopPlain(FilterPlugin(), kWidth, kHeight), loopAhead(FilterPlugin(), kWidth, kHeight);
    loopPlain.Set(kDuration, 0.04);
    // The pre-roll is added before the loop wraps: 0.5 + 6 = 6.5, which in a loop of 4 seconds is
    // 2.5.
    loopAhead.Set(kDuration, 0.04).Set(kPreroll, 0.06);
    EXPECT_TRUE(SameFrame(loopPlain.Render(2.5, &input), loopAhead.Render(0.5, &input), kWidth));
}

// The preset's own images come from this build's media wherever the host runs.
TEST(Frei0rMedia, PresetImagesAreFoundWhateverTheCurrentDirectory) {
    ASSERT_TRUE(MediaFileExists("Gurgle.png")) << "media not generated in " << MediaDir();
    const Frame input = PatternFrame(kWidth, kHeight);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The directory is changed before the instance exists, so creation, parameters and rendering
    // all happen there. The check is an EXPECT because a fatal assertion cannot be used in a
    // function that returns a value.
    auto renderIn = [&](const std::string& dir, const char* texture) {
        EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
        Instance instance(FilterPlugin(), kWidth, kHeight);
        instance.Set(kPreset, PresetValue(3));
        if (texture) instance.Set(kTexture0, texture);
        return instance.Render(1.5, &input);
    };
    const Frame inRoot = renderIn("/", nullptr);
    // The current directory is already the root here, so a relative media path would be resolved
    // from there.
    const Frame besideMedia = renderIn(MediaDir() + "/..", nullptr);
    // The missing file replaces the preset's image. Without this frame, the other two would also
    // match if neither had found the image.
    const Frame withoutImage = renderIn("/", "/nonexistent/none.png");
    // The current directory belongs to the whole process, so it is restored before the comparisons
    // and for the tests that follow.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(SameFrame(besideMedia, inRoot, kWidth));
    EXPECT_FALSE(SameFrame(withoutImage, inRoot, kWidth)) << "the preset's image was not used";
}

} // namespace
} // namespace lumivo::frei0r::test
