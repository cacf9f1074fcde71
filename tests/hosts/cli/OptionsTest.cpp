// lumivo-render's command line: what it accepts, what it refuses and how it says so.
#include <gtest/gtest.h>

#include "Errors.h"
#include "Options.h"
#include "ParseOptions.h"
#include "RefusedOptions.h"

namespace lumivo::cli {
namespace {

// The arguments mix "--flag value" with "--flag=value" and use the short -b and -o, so one pass
// covers both ways of taking a value. The preset's odd capitals must still resolve to index 5.
TEST(RenderOptions, ReadsEveryValueInBothFlagForms) {
    const RenderOptions options = ParseOptions({"--preset",
                                                "sTaRfIeLd",
                                                "--size=640x360",
                                                "--fps",
                                                "25",
                                                "--duration",
                                                "4.5",
                                                "--start",
                                                "1",
                                                "--end=3.5",
                                                "--count",
                                                "250",
                                                "--particle-size",
                                                "12.5",
                                                "--position",
                                                "0.25,0.75",
                                                "--texture",
                                                "a.png",
                                                "--texture=b.png",
                                                "--aspect",
                                                "21:9",
                                                "-b",
                                                "#112233",
                                                "-o",
                                                "clip.webm",
                                                "--quiet"});
    EXPECT_EQ(options.preset, 5);
    EXPECT_FALSE(options.allPresets);
    EXPECT_EQ(options.size.width, 640);
    EXPECT_EQ(options.size.height, 360);
    // The rate is a fraction, so a whole number has the denominator 1.
    EXPECT_EQ(options.fps, (FrameRate{25, 1}));
    EXPECT_DOUBLE_EQ(options.duration, 4.5);
    EXPECT_DOUBLE_EQ(*options.start, 1.0);
    EXPECT_DOUBLE_EQ(*options.end, 3.5);
    EXPECT_EQ(*options.count, 250);
    EXPECT_FLOAT_EQ(*options.particleSize, 12.5f);
    EXPECT_FLOAT_EQ(options.position->first, 0.25f);
    EXPECT_FLOAT_EQ(options.position->second, 0.75f);
    // A repeated --texture adds to the list in the order given instead of replacing the earlier
    // one.
    EXPECT_EQ(options.textures, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(options.aspect->x, 21);
    EXPECT_EQ(options.aspect->y, 9);
    EXPECT_EQ(options.background, "#112233");
    EXPECT_EQ(options.outputKind, OutputKind::Webm);
    EXPECT_TRUE(options.quiet);
}

// These options stay empty rather than holding a default, so that "not given" can be told from any
// value the user might type, including one equal to the preset's own.
TEST(RenderOptions, LeavesUnsetEffectValuesToThePreset) {
    const RenderOptions options = ParseOptions({"--time", "2", "-o", "a.png"});
    EXPECT_FALSE(options.count);
    EXPECT_FALSE(options.particleSize);
    EXPECT_FALSE(options.position);
    EXPECT_TRUE(options.textures.empty());
    EXPECT_FALSE(options.aspect);
    EXPECT_EQ(options.outputKind, OutputKind::Png);
}

// A preset's index is its place in this list, from 0 to 6, and both spellings must lead to the
// same number. The 7 just past the end is among the refused cases below.
TEST(RenderOptions, AcceptsPresetNamesInAnyCaseAndIndices) {
    const std::vector<std::pair<std::string, int>> cases = {{"Plain", 0},   {"fountain", 1}, {"JET", 2},
                                                            {"bubbles", 3}, {"Snow", 4},     {"starfield", 5},
                                                            {"BURST", 6},   {"0", 0},        {"6", 6}};
    for (const auto& [name, index] : cases) {
        const RenderOptions options = ParseOptions({"--preset", name, "--time", "1", "-o", "a.png"});
        EXPECT_EQ(options.preset, index) << name;
    }
    // "all" is tried with a contact sheet because it is refused together with a video output.
    EXPECT_TRUE(ParseOptions({"--preset", "all", "--contact-sheet", "s.png"}).allPresets);
}

TEST(RenderOptions, RefusesBadArgumentsNamingTheProblem) {
    // Some messages name an option the user did not type. With --duration 0 the complaint is about
    // --end, since the end falls back to the duration and is then not after the start. With
    // --start 9 alone, the clip ends at the default duration of 8 s, so it would be empty. The
    // 641x360 row fails only for its odd width. A pattern may hold one frame number and no other
    // conversion, hence the refusals of %s, %n and a second %d.
    const std::vector<test::RefusedCase> cases = {
        {{}, "nothing to do"},
        {{"--preset", "Fireworks", "--time", "1", "-o", "a.png"}, "Fireworks"},
        {{"--preset", "7", "--time", "1", "-o", "a.png"}, "unknown preset '7'"},
        {{"--preset", "all", "-o", "a.mp4"}, "--preset all"},
        {{"--bogus", "-o", "a.mp4"}, "--bogus"},
        {{"stray", "-o", "a.mp4"}, "stray"},
        {{"-o"}, "-o needs a value"},
        {{"--quiet=yes", "-o", "a.mp4"}, "--quiet takes no value"},
        {{"--size", "1280", "-o", "a.mp4"}, "--size"},
        {{"--size", "0x720", "-o", "a.mp4"}, "--size"},
        {{"--size", "99999x720", "-o", "a.mp4"}, "--size"},
        {{"--size", "12ax720", "-o", "a.mp4"}, "--size"},
        {{"--size", "641x360", "-o", "a.mp4"}, "even width and height"},
        {{"--fps", "0", "-o", "a.mp4"}, "--fps"},
        {{"--fps", "2.5.1", "-o", "a.mp4"}, "--fps"},
        {{"--fps", "241", "-o", "a.mp4"}, "--fps"},
        {{"--fps", "30/0", "-o", "a.mp4"}, "--fps"},
        {{"--fps", "-24", "-o", "a.mp4"}, "--fps"},
        {{"--time", "-1", "-o", "a.png"}, "--time"},
        {{"--time", "nan", "-o", "a.png"}, "--time"},
        {{"--time", "inf", "-o", "a.png"}, "--time"},
        {{"--time", "1", "-o", "a.mp4"}, "--time"},
        {{"--time", "1", "--start", "0", "-o", "a.png"}, "--start"},
        {{"-o", "a.png"}, "--time"},
        {{"--start", "5", "--end", "3", "-o", "a.mp4"}, "--end"},
        {{"--start", "9", "-o", "a.mp4"}, "--start 9 is not before its end at 8 s (the effect's --duration)"},
        {{"--background", "transparent", "-o", "a.mp4"}, "MP4 has no transparency"},
        {{"--background", "none", "--contact-sheet", "s.png"}, "contact sheet needs a background"},
        {{"--duration", "0", "-o", "a.mp4"}, "--end"},
        {{"--count", "-5", "-o", "a.mp4"}, "--count"},
        {{"--count", "many", "-o", "a.mp4"}, "--count"},
        {{"--particle-size", "-1", "-o", "a.mp4"}, "--particle-size"},
        {{"--position", "0.5", "-o", "a.mp4"}, "--position"},
        {{"--aspect", "16:0", "-o", "a.mp4"}, "--aspect"},
        {{"--aspect", "16x9", "-o", "a.mp4"}, "--aspect"},
        {{"--texture", "a", "--texture", "b", "--texture", "c", "--texture", "d", "-o", "a.mp4"}, "three"},
        {{"-o", "a.avi"}, "a.avi"},
        {{"-o", "f_%d_%d.png"}, "exactly one"},
        {{"-o", "f_%s.png"}, "exactly one"},
        {{"-o", "f_%n.png"}, "exactly one"},
        {{"-o", "f_%04d.mp4"}, "must end in .png"},
        {{"--contact-sheet", "sheet.jpg"}, "sheet.jpg"},
        {{"--columns", "0", "--contact-sheet", "s.png"}, "--columns"},
    };
    test::ExpectRefused(cases);
}

TEST(RenderOptions, FrameRatesAreExactFractions) {
    const std::vector<std::pair<std::string, FrameRate>> cases = {
        {"30", {30, 1}},          {"+25", {25, 1}},          {"30000/1001", {30000, 1001}},
        {"60/2", {30, 1}},        {"23.976", {24000, 1001}}, {"23.98", {24000, 1001}},
        {"29.97", {30000, 1001}}, {"59.94", {60000, 1001}},  {"12.5", {25, 2}},
        {"24.0", {24, 1}},        {"0.5", {1, 2}},           {"999999999.999999", {999999999999999, 1000000}},
    };
    for (const auto& [text, rate] : cases) {
        FrameRate parsed;
        ASSERT_TRUE(ParseFrameRate(text, &parsed)) << text;
        EXPECT_EQ(parsed, rate) << text;
    }
    // Digits beyond what the arithmetic holds are refused, never wrapped to a small rate.
    for (const char* bad :
         {"", "x", "30/", "/2", "30/0", "0", "-1", "1e3", "2.", "2.5.1", "29.97.0", "1/2/3", "999999999999999.999999",
          "18446744073739.551616", "1000000000000000", "1/1000000000000000", "1234567890123.456"}) {
        // One value is chosen to wrap: 18446744073739.551616 times a million is 2^64 + 30000000,
        // which would pass for 30 fps in unsigned 64-bit arithmetic. The others sit at the edge of
        // the digit limit: 999999999.999999 above has 15 digits and is read, while
        // 1000000000000000 and 1234567890123.456 have 16 and are not.
        FrameRate parsed;
        EXPECT_FALSE(ParseFrameRate(bad, &parsed)) << bad;
    }
    const RenderOptions options = ParseOptions({"--fps", "30000/1001", "--duration", "2", "-o", "a.mp4"});
    // Two seconds hold 59.94 frame intervals, and the count is rounded up because frame 59, at
    // about 1.969 s, still starts before the end. Frame 30 lies at 30 * 1001 / 30000 = 1.001 s.
    EXPECT_EQ(FrameCount(EffectiveClip(options), options.fps), 60);
    EXPECT_DOUBLE_EQ(FrameTime(EffectiveClip(options), options.fps, 30), 1.001);
    EXPECT_EQ(options.fps.Text(), "30000/1001");
}

// The width in %04d is a minimum, so 123456 keeps all its digits. A doubled %% stands for one
// percent sign and does not count as a frame number, which is why the last pattern still has
// exactly one.
TEST(RenderOptions, SequenceNamesNumberTheirFrames) {
    const std::vector<std::tuple<std::string, long long, std::string>> cases = {
        {"frame_%04d.png", 7, "frame_0007.png"},
        {"frame_%04d.png", 123456, "frame_123456.png"},
        {"%d.png", 0, "0.png"},
        {"out/100%%_%02d.png", 3, "out/100%_03.png"},
    };
    for (const auto& [pattern, index, expected] : cases) {
        EXPECT_EQ(ClassifyOutput(pattern), OutputKind::PngSequence) << pattern;
        EXPECT_EQ(FormatFrameName(pattern, index), expected);
    }
    // Without a frame number the extension alone decides, in any case of letters.
    EXPECT_EQ(ClassifyOutput("Shot.PNG"), OutputKind::Png);
    EXPECT_EQ(ClassifyOutput("clip.MP4"), OutputKind::Mp4);
    EXPECT_EQ(ClassifyOutput("layer.mov"), OutputKind::Mov);
}

// The end is exclusive: two seconds at 25 fps give frames 0 to 49, the last at 3.96 s, and no
// frame at 4 s.
TEST(RenderOptions, ClipFramesStartAtStartAndStopBeforeEnd) {
    const RenderOptions options = ParseOptions({"--start", "2", "--end", "4", "--fps", "25", "-o", "a.mp4"});
    const ClipRange clip = EffectiveClip(options);
    ASSERT_EQ(FrameCount(clip, options.fps), 50);
    EXPECT_DOUBLE_EQ(FrameTime(clip, options.fps, 0), 2.0);
    EXPECT_DOUBLE_EQ(FrameTime(clip, options.fps, 49), 2.0 + 49.0 / 25.0);
    // Without --end the clip is the effect's duration.
    EXPECT_EQ(FrameCount(EffectiveClip(ParseOptions({"--duration", "3", "-o", "a.mp4"})), kDefaultFps), 90);

    // The four sheet times must rise strictly and lie inside the clip, touching neither its start
    // nor its end.
    const std::vector<double> times = SheetTimes(clip, 4);
    ASSERT_EQ(times.size(), 4u);
    for (size_t i = 0; i < times.size(); ++i) {
        // The first time is held against the clip's start and each later one against the time
        // before it.
        EXPECT_GT(times[i], i == 0 ? 2.0 : times[i - 1]);
        EXPECT_LT(times[i], 4.0);
    }
}

// The size is divided by its greatest common divisor, with no rounding to a familiar ratio:
// 1280x720 divides by 80 to 16:9, but 1366x768 only by 2, to 683:384.
TEST(RenderOptions, AspectDefaultsToTheReducedFrameSize) {
    const RenderOptions options = ParseOptions({"--time", "1", "-o", "a.png"});
    const std::vector<std::tuple<int, int, int, int>> cases = {
        {1280, 720, 16, 9}, {800, 600, 4, 3}, {1920, 1080, 16, 9}, {333, 333, 1, 1}, {1366, 768, 683, 384}};
    for (const auto& [w, h, x, y] : cases) {
        const Ratio ratio = EffectiveAspect(options, FrameSize{w, h});
        EXPECT_EQ(ratio.x, x) << w << "x" << h;
        EXPECT_EQ(ratio.y, y) << w << "x" << h;
    }
    // A given aspect wins over the 16:9 that this size would yield, and it is kept as typed: 21:9
    // is not reduced to 7:3.
    const Ratio given = EffectiveAspect(ParseOptions({"--aspect", "21:9", "--time", "1", "-o", "a.png"}), {1280, 720});
    EXPECT_EQ(given.x, 21);
    EXPECT_EQ(given.y, 9);
}

} // namespace
} // namespace lumivo::cli
