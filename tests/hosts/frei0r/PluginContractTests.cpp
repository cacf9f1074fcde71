// The plugin as a frei0r host sees it: what it declares, and that bad values, bad times and
// any frame size neither crash the host nor stop the render.
#include "PluginHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace lumivo::frei0r::test {
namespace {

constexpr unsigned int kWidth = 322;
constexpr unsigned int kHeight = 241;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Frei0rPluginInfo, DeclaresBgraFilterAndSourceWithPositionalParameters) {
    struct Expected {
        Frei0rPlugin& Plugin;
        int Type;
    };
    for (const Expected& expected :
         {Expected{FilterPlugin(), F0R_PLUGIN_TYPE_FILTER}, Expected{SourcePlugin(), F0R_PLUGIN_TYPE_SOURCE}}) {
        ASSERT_TRUE(expected.Plugin.Loaded()) << expected.Plugin.Error();
        f0r_plugin_info_t info{};
        expected.Plugin.GetPluginInfo(&info);
        EXPECT_EQ(info.plugin_type, expected.Type);
        EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_BGRA8888);
        EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
        ASSERT_EQ(info.num_params, kPreroll + 1);

        // ffmpeg parses each positional value by the declared type; MLT addresses by name.
        const int types[] = {F0R_PARAM_DOUBLE, F0R_PARAM_BOOL,   F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE,
                             F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE, F0R_PARAM_STRING, F0R_PARAM_STRING, F0R_PARAM_STRING,
                             F0R_PARAM_STRING, F0R_PARAM_BOOL,   F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE,
                             F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE};
        std::set<std::string> names;
        for (int i = 0; i < info.num_params; ++i) {
            f0r_param_info_t param{};
            expected.Plugin.GetParamInfo(&param, i);
            ASSERT_NE(param.name, nullptr) << i;
            EXPECT_EQ(param.type, types[i]) << param.name;
            EXPECT_EQ(std::string(param.name).find(' '), std::string::npos) << param.name;
            names.insert(param.name);
        }
        EXPECT_EQ(names.size(), static_cast<size_t>(info.num_params));
    }
}

TEST(Frei0rPluginParams, StringParametersKeepTheHostsTextAfterItsBufferIsGone) {
    Instance instance(FilterPlugin(), kWidth, kHeight);
    ASSERT_TRUE(instance.Valid());
    EXPECT_EQ(instance.GetString(kTexture1), "");
    {
        std::string transient = "explosion.png";
        instance.Set(kTexture1, transient.c_str());
        transient.assign("XXXXXXXXXXXXX");
    }
    EXPECT_EQ(instance.GetString(kTexture1), "explosion.png");
    instance.Set(kTexture1, static_cast<const char*>(nullptr));
    EXPECT_EQ(instance.GetString(kTexture1), "");
}

// What a host reads from a fresh instance is what it shows its user before any change, and
// what the instance draws: Fountain with its own count, size and emitter. Parameters the host
// has not set follow the preset; those it has set stay.
TEST(Frei0rPluginParams, FreshInstanceReadsAsFountainAndUnsetValuesFollowThePreset) {
    for (Frei0rPlugin* plugin : {&FilterPlugin(), &SourcePlugin()}) {
        Instance instance(*plugin, kWidth, kHeight);
        ASSERT_TRUE(instance.Valid());
        EXPECT_DOUBLE_EQ(instance.GetDouble(kPreset), PresetValue(1));
        EXPECT_EQ(instance.GetDouble(kMilliseconds), 0.0);
        EXPECT_EQ(instance.GetDouble(kDuration), 0.0);
        EXPECT_DOUBLE_EQ(instance.GetDouble(kCount), 20000 / 50000.0);
        EXPECT_DOUBLE_EQ(instance.GetDouble(kSize), 20 / 200.0);
        EXPECT_DOUBLE_EQ(instance.GetDouble(kX), 0.5);
        EXPECT_DOUBLE_EQ(instance.GetDouble(kY), 1.0); // the bottom edge

        instance.Set(kCount, 0.01);
        instance.Set(kPreset, PresetValue(4)); // Snow: 300 particles of size 20, above the top edge
        EXPECT_DOUBLE_EQ(instance.GetDouble(kCount), 0.01);
        EXPECT_DOUBLE_EQ(instance.GetDouble(kSize), 20 / 200.0);
        EXPECT_DOUBLE_EQ(instance.GetDouble(kY), 0.0);
        instance.Set(kCount, -1.0);
        EXPECT_DOUBLE_EQ(instance.GetDouble(kCount), 300 / 50000.0);
    }

    const Frame input = PatternFrame(kWidth, kHeight);
    Instance fresh(FilterPlugin(), kWidth, kHeight);
    Instance spelled(FilterPlugin(), kWidth, kHeight);
    spelled.Set(kPreset, PresetValue(1)).Set(kCount, 0.4).Set(kSize, 0.1).Set(kX, 0.5).Set(kY, 1.0);
    const Frame drawn = fresh.Render(1.5, &input);
    EXPECT_GT(Compare(input, drawn).Changed, 0u);
    EXPECT_TRUE(SameFrame(spelled.Render(1.5, &input), drawn, kWidth));
}

// Every value in range is the host's own: 0 particles is one particle, the edges are the frame's.
TEST(Frei0rPluginParams, InRangeValuesAreLiteral) {
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance none(FilterPlugin(), kWidth, kHeight);
    Instance one(FilterPlugin(), kWidth, kHeight);
    none.Set(kCount, 0.0);
    one.Set(kCount, 1.0 / 50000);
    EXPECT_TRUE(SameFrame(one.Render(1.0, &input), none.Render(1.0, &input), kWidth));
    Instance own(FilterPlugin(), kWidth, kHeight);
    EXPECT_FALSE(SameFrame(own.Render(1.0, &input), none.Render(1.0, &input), kWidth));
}

struct BadValueCase {
    const char* Name;
    int Index;
    double Value;
    const char* Text;
    // The in-range value it must behave as; NaN when there is none to compare with.
    double SameAs;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.Name; }

class Frei0rBadValues : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(Frei0rBadValues, RenderGoesOnAndOutOfRangeValuesActAsTheNearestValidOne) {
    const BadValueCase& c = GetParam();
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance bad(FilterPlugin(), kWidth, kHeight);
    ASSERT_TRUE(bad.Valid());
    bad.Set(kPreset, PresetValue(2));
    if (c.Index >= kTexture0)
        bad.Set(c.Index, c.Text);
    else
        bad.Set(c.Index, c.Value);
    const Frame out = bad.Render(1.0, &input);

    EXPECT_GT(Compare(input, out).Changed, 0u) << "no particles drawn";
    if (!std::isnan(c.SameAs)) {
        Instance good(FilterPlugin(), kWidth, kHeight);
        good.Set(kPreset, PresetValue(2)).Set(c.Index, c.SameAs);
        EXPECT_TRUE(SameFrame(good.Render(1.0, &input), out, kWidth));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, Frei0rBadValues,
    ::testing::Values(BadValueCase{"PresetAbove", kPreset, 42.0, nullptr, 1.0},
                      BadValueCase{"PresetBelow", kPreset, -3.0, nullptr, 0.0},
                      BadValueCase{"PresetNaN", kPreset, kNaN, nullptr, 0.0},
                      BadValueCase{"PresetBetweenSixths", kPreset, 0.3, nullptr, PresetValue(2)},
                      BadValueCase{"CountNegative", kCount, -5.0, nullptr, -1.0},
                      BadValueCase{"CountHuge", kCount, 1e9, nullptr, 1.0},
                      BadValueCase{"CountInfinite", kCount, kInf, nullptr, 1.0},
                      BadValueCase{"SizeHuge", kSize, 1e30, nullptr, 1.0},
                      BadValueCase{"SizeNaN", kSize, kNaN, nullptr, -1.0},
                      BadValueCase{"XAbove", kX, 7.0, nullptr, 1.0}, BadValueCase{"XNaN", kX, kNaN, nullptr, -1.0},
                      BadValueCase{"YVeryNegative", kY, -1e300, nullptr, -1.0},
                      BadValueCase{"DurationNegative", kDuration, -4.0, nullptr, 0.0},
                      BadValueCase{"DurationInfinite", kDuration, kInf, nullptr, 1.0},
                      BadValueCase{"MillisecondsNaN", kMilliseconds, kNaN, nullptr, 0.0},
                      BadValueCase{"MissingImageFile", kTexture0, 0.0, "/nonexistent/none.png", kNaN},
                      BadValueCase{"DirectoryAsImage", kTexture1, 0.0, "/", kNaN},
                      BadValueCase{"InvalidUtf8Name", kTexture2, 0.0, "\xff\xfe\xc3", kNaN},
                      BadValueCase{"NullName", kTexture0, 0.0, nullptr, kNaN}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Frei0rBadTimes, NonFiniteAndExtremeTimesReturnAndLeaveTheInstanceSound) {
    const Frame input = PatternFrame(kWidth, kHeight);
    Instance instance(FilterPlugin(), kWidth, kHeight);
    instance.Set(kPreset, PresetValue(6));
    // Far-future times are left out: reaching them is the engine's own work, not the plugin's.
    for (const double time : {kNaN, kInf, -kInf, -1e300, -5.0, 40.0}) {
        const Frame out = instance.Render(time, &input);
        EXPECT_GT(Compare(input, out).Unchanged, 0u) << time;
    }
    Instance fresh(FilterPlugin(), kWidth, kHeight);
    fresh.Set(kPreset, PresetValue(6));
    EXPECT_TRUE(SameFrame(fresh.Render(1.0, &input), instance.Render(1.0, &input), kWidth));
}

struct SizeCase {
    unsigned int Width;
    unsigned int Height;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.Width << "x" << c.Height; }

class Frei0rFrameSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Frei0rFrameSizes, AnySizeRendersAndKeepsTheFrameOutsideParticles) {
    const SizeCase& c = GetParam();
    const Frame input = PatternFrame(c.Width, c.Height);
    Instance instance(FilterPlugin(), c.Width, c.Height);
    ASSERT_TRUE(instance.Valid());
    instance.Set(kPreset, PresetValue(6));
    const Frame out = instance.Render(0.5, &input);
    const FrameDiff diff = Compare(input, out);
    EXPECT_EQ(diff.Changed + diff.Unchanged, input.size());
    if (c.Width >= 64 && c.Height >= 64) {
        EXPECT_GT(diff.Changed, 0u);
        EXPECT_GT(diff.Unchanged, 0u);
    }
    // A source of that size fills every pixel too.
    Instance source(SourcePlugin(), c.Width, c.Height);
    source.Set(kPreset, PresetValue(6));
    const Frame generated = source.Render(0.5, nullptr);
    for (uint32_t pixel : generated)
        ASSERT_NE(pixel, 0xDEADBEEFu);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Frei0rFrameSizes,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{7, 3}, SizeCase{322, 241}, SizeCase{2050, 64},
                                           SizeCase{64, 2050}, SizeCase{2501, 1407}),
                         [](const auto& info) {
                             return std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height);
                         });

TEST(Frei0rFrameSizes, EmptyFrameIsHarmless) {
    for (const SizeCase c : {SizeCase{0, 0}, SizeCase{0, 5}, SizeCase{5, 0}}) {
        Instance instance(FilterPlugin(), c.Width, c.Height);
        if (!instance.Valid()) continue;
        const Frame input;
        EXPECT_TRUE(instance.Set(kPreset, PresetValue(1)).Render(1.0, &input).empty());
    }
}

// MLT's "threads" property hands one instance, built for a band of the frame, every band of
// the frame in turn at one time: each band would get a whole effect squeezed into it. The
// instance refuses once it sees that, and the bands pass through untouched.
TEST(Frei0rSlicing, BandsOfOneFrameAreRefusedRatherThanEachGivenAnEffect) {
    constexpr unsigned int kBands = 3;
    constexpr unsigned int kBandHeight = 80;
    const Frame input = PatternFrame(kWidth, kBandHeight * kBands);
    const size_t band = static_cast<size_t>(kWidth) * kBandHeight;
    Instance sliced(FilterPlugin(), kWidth, kBandHeight);
    for (const double time : {1.0, 1.04, 1.08}) {
        Frame output(input.size(), 0xDEADBEEFu);
        for (unsigned int i = 0; i < kBands; ++i)
            sliced.Update(time, input.data() + i * band, output.data() + i * band);
        const bool first = time == 1.0;
        // The first band is drawn before the second shows the slicing; every band after is the input.
        const Frame rest(output.begin() + (first ? band : 0), output.end());
        EXPECT_TRUE(SameFrame(Frame(input.begin() + (first ? band : 0), input.end()), rest, kWidth)) << time;
    }
    // One instance per frame size, whole frames at one time again (a host showing a still): drawn.
    Instance whole(FilterPlugin(), kWidth, kHeight);
    const Frame frame = PatternFrame(kWidth, kHeight);
    const Frame first = whole.Render(1.0, &frame);
    EXPECT_GT(Compare(frame, first).Changed, 0u);
    EXPECT_TRUE(SameFrame(first, whole.Render(1.0, &frame), kWidth));
}

// One time rendered twice into buffers that happen to lie one frame apart, from inputs that do
// not (a host refreshing a still): both drawn, nothing mistaken for slicing.
TEST(Frei0rSlicing, ARepeatedTimeInAdjacentBuffersIsNotSlicing) {
    const size_t pixels = static_cast<size_t>(kWidth) * kHeight;
    const Frame pattern = PatternFrame(kWidth, kHeight);
    Frame inputs(3 * pixels), outputs(2 * pixels, 0xDEADBEEFu);
    std::copy(pattern.begin(), pattern.end(), inputs.begin());
    std::copy(pattern.begin(), pattern.end(), inputs.begin() + 2 * pixels);
    Instance filter(FilterPlugin(), kWidth, kHeight);
    filter.Update(1.0, inputs.data(), outputs.data());
    filter.Update(1.0, inputs.data() + 2 * pixels, outputs.data() + pixels);
    const Frame first(outputs.begin(), outputs.begin() + pixels), second(outputs.begin() + pixels, outputs.end());
    EXPECT_GT(Compare(pattern, first).Changed, 0u);
    EXPECT_TRUE(SameFrame(first, second, kWidth));
}

// A source draws over nothing, whatever the host hands in (its layer: TransparentLayerTests).
TEST(Frei0rSource, IgnoresAnyInput) {
    Instance source(SourcePlugin(), kWidth, kHeight);
    source.Set(kPreset, PresetValue(3));
    const Frame pattern = PatternFrame(kWidth, kHeight);
    const Frame generated = source.Render(1.2, nullptr);
    EXPECT_GT(Compare(SolidFrame(kWidth, kHeight, 0u), generated).Changed, 0u);
    EXPECT_TRUE(SameFrame(source.Render(1.2, &pattern), generated, kWidth));
}

} // namespace
} // namespace lumivo::frei0r::test
