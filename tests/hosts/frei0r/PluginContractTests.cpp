// The plugin as a frei0r host sees it: what it declares, and that bad values, bad times and
// any frame size neither crash the host nor stop the render.
#include "PluginHarness.h"

#include <gtest/gtest.h>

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
        ASSERT_EQ(info.num_params, kTexture2 + 1);

        // ffmpeg parses each positional value by the declared type; MLT addresses by name.
        const int types[] = {F0R_PARAM_DOUBLE, F0R_PARAM_BOOL,   F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE,
                             F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE, F0R_PARAM_STRING, F0R_PARAM_STRING, F0R_PARAM_STRING};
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
    ::testing::Values(
        BadValueCase{"PresetAbove", kPreset, 42.0, nullptr, 1.0},
        BadValueCase{"PresetBelow", kPreset, -3.0, nullptr, 0.0},
        BadValueCase{"PresetNaN", kPreset, kNaN, nullptr, 0.0},
        BadValueCase{"PresetBetweenSixths", kPreset, 0.3, nullptr, PresetValue(2)},
        BadValueCase{"CountNegative", kCount, -5.0, nullptr, 0.0}, BadValueCase{"CountHuge", kCount, 1e9, nullptr, 1.0},
        BadValueCase{"CountInfinite", kCount, kInf, nullptr, 1.0}, BadValueCase{"SizeHuge", kSize, 1e30, nullptr, 1.0},
        BadValueCase{"SizeNaN", kSize, kNaN, nullptr, 0.0}, BadValueCase{"XAbove", kX, 7.0, nullptr, 1.0},
        BadValueCase{"XNaN", kX, kNaN, nullptr, -1.0}, BadValueCase{"YVeryNegative", kY, -1e300, nullptr, -1.0},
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

Frame ColourOnly(Frame f) {
    for (uint32_t& p : f) p &= 0x00FFFFFFu;
    return f;
}

// The source's colours are the filter's over transparent black; its alpha is the
// engine's, while a filter hands back its input's alpha (an additive square would
// otherwise punch a hole in the host's picture).
TEST(Frei0rSource, IsTheFilterOverTransparentBlackAndIgnoresAnyInput) {
    for (int preset : {3, 1}) { // normal and additive blending
        SCOPED_TRACE(preset);
        Instance filter(FilterPlugin(), kWidth, kHeight);
        Instance source(SourcePlugin(), kWidth, kHeight);
        filter.Set(kPreset, PresetValue(preset));
        source.Set(kPreset, PresetValue(preset));
        const Frame black = SolidFrame(kWidth, kHeight, 0u);
        const Frame pattern = PatternFrame(kWidth, kHeight);
        const Frame generated = source.Render(1.2, nullptr);
        EXPECT_GT(Compare(black, generated).Changed, 0u);
        EXPECT_TRUE(SameFrame(ColourOnly(filter.Render(1.2, &black)), ColourOnly(generated), kWidth));
        EXPECT_TRUE(SameFrame(source.Render(1.2, &pattern), generated, kWidth));
        const Frame filtered = filter.Render(1.2, &pattern);
        EXPECT_GT(Compare(pattern, filtered).Changed, 0u);
        for (size_t i = 0; i < pattern.size(); ++i)
            ASSERT_EQ(filtered[i] >> 24, pattern[i] >> 24) << "alpha of pixel " << i;
    }
}

} // namespace
} // namespace lumivo::frei0r::test
