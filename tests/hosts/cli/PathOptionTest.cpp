// Emitter paths in lumivo-render: the path text every host shares, the --path and
// --path-smooth options, and the tool run with them against the real engine (a trail
// along the path) and against a library without the extension.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Errors.h"
#include "Options.h"
#include "ParseOptions.h"
#include "PathText.h"
#include "TestSupport.h"

namespace lumivo::cli::test {
namespace {

TEST(PathText, ReadsKeysSeparatedBySpacesOrSemicolons) {
    // The text starts out non-empty so that the check below proves a successful parse clears an
    // old error.
    std::string error = "stale";
    // The input packs in the accepted variety: outer blanks, a semicolon followed by a tab, a
    // newline as separator, a plus sign, exponents, and a negative Y, which places a key outside
    // the frame.
    const std::vector<LumivoPathKey> keys = host::ParsePathText(" 0:0.2,0.9;\t+1.5:0.5,-0.25\n4e0:1,1e-1 ", &error);
    EXPECT_TRUE(error.empty()) << error;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].Time, 0.0);
    EXPECT_EQ(keys[0].X, 0.2f);
    EXPECT_EQ(keys[0].Y, 0.9f);
    EXPECT_EQ(keys[1].Time, 1.5);
    EXPECT_EQ(keys[1].Y, -0.25f);
    EXPECT_EQ(keys[2].Time, 4.0);
    EXPECT_EQ(keys[2].Y, 0.1f);

    // The limit is inclusive, so exactly PATH_MAX_KEYS keys must pass. Using the index as the time
    // keeps the times increasing, leaving the count as the only thing tested.
    std::string most;
    for (int i = 0; i < lumivo::PATH_MAX_KEYS; ++i)
        most += std::to_string(i) + ":0.5,0.5 ";
    EXPECT_EQ(host::ParsePathText(most, &error).size(), size_t(lumivo::PATH_MAX_KEYS)) << error;
}

TEST(PathText, RefusesMalformedPathsWithOneLineNamingTheKey) {
    std::string tooMany;
    // The <= makes one key more than the limit.
    for (int i = 0; i <= lumivo::PATH_MAX_KEYS; ++i)
        tooMany += std::to_string(i) + ":0.5,0.5 ";
    // Keys are numbered from 1 in messages, and text made only of separators counts as empty.
    // Values that are not finite are refused as malformed, including 1e999, which overflows. Equal
    // times are refused as well as falling ones.
    const struct {
        std::string Text;
        std::string Mentions;
    } cases[] = {
        {"", "at least one key"},
        {" ;; ", "at least one key"},
        {"0:0.2", "key 1 (\"0:0.2\")"},
        {"0:0.2,0.9 1,0.5:0.5", "key 2"},
        {"0:0.2,0.9x", "T:X,Y"},
        {"0:0.2,,0.9", "T:X,Y"},
        {"nan:0.2,0.9", "T:X,Y"},
        {"0:inf,0.9", "T:X,Y"},
        {"0:0.2,1e999", "T:X,Y"},
        {"1:0.2,0.9 0.5:0.3,0.3", "times must increase"},
        {"1:0.2,0.9 1:0.3,0.3", "times must increase"},
        {tooMany, "at most 4096 keys"},
        {"\x1b[2J" + std::string(500, 'z'), "..."},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(host::ParsePathText(c.Text, &error).empty()) << c.Text.substr(0, 40);
        EXPECT_NE(error.find(c.Mentions), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // The last case has 500 letters after a terminal escape sequence, so the quoted key has to
        // be cut short, and the loop below checks that no control character reaches the message.
        EXPECT_LT(error.size(), 160u);
        for (char ch : error)
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << error;
    }
}

// Smoothing without a path has nothing to act on, and a path and a fixed position would both place
// the emitter, so each of these is a usage error, as is a malformed path.
TEST(PathOption, GoesWithItsSmoothingAndNotWithAPosition) {
    const RenderOptions o =
        ParseOptions({"--path", "0:0.2,0.9 4:0.8,0.9", "--path-smooth", "--time", "4", "-o", "a.png"});
    ASSERT_EQ(o.path.size(), 2u);
    EXPECT_TRUE(o.pathSmooth);
    EXPECT_EQ(o.path[1].X, 0.8f);
    EXPECT_THROW(ParseOptions({"--path-smooth", "--time", "1", "-o", "a.png"}), UsageError);
    EXPECT_THROW(ParseOptions({"--path", "0:0.5,0.5", "--position", "0.5,0.5", "--time", "1", "-o", "a.png"}),
                 UsageError);
    EXPECT_THROW(ParseOptions({"--path", "0:0.5", "--time", "1", "-o", "a.png"}), UsageError);
}

// The left-to-right path along the bottom over 4 s, at 4 s: the fountain stands at the
// right end, and a trail of particles born on the way covers the left of the frame,
// which stays empty when the emitter stands at the end all along.
TEST(RenderToolWithEngine, APathLeavesATrailAcrossTheFrame) {
    TempDir dir;
    const std::vector<std::string> common = {"--time", "4", "--size", "320x180", "--background", "#000000", "--quiet"};
    // The extra arguments are taken by value because the lambda builds the whole command line in
    // them, with the common ones in front and the output last.
    const auto render = [&](std::vector<std::string> extra, const std::string& name) {
        extra.insert(extra.begin(), common.begin(), common.end());
        extra.insert(extra.end(), {"-o", name});
        const RunResult run = RunTool(extra, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return LoadPng(dir.File(name));
    };
    const RgbaImage trail = render({"--path", "0:0.2,0.9 4:0.8,0.9"}, "trail.png");
    // This and the next render differ only in the flag, so a difference in pixels must come from
    // smoothing. The middle key is raised to 0.6 to give the path a bend to smooth.
    const RgbaImage smooth = render({"--path", "0:0.2,0.9 2:0.5,0.6 4:0.8,0.9", "--path-smooth"}, "smooth.png");
    const RgbaImage straight = render({"--path", "0:0.2,0.9 2:0.5,0.6 4:0.8,0.9"}, "straight.png");
    const RgbaImage still = render({"--position", "0.8,0.9"}, "still.png");
    ASSERT_EQ(trail.width, 320);
    ASSERT_EQ(still.width, 320);
    // Lit pixels in the left third of the frame.
    const auto litOnTheLeft = [](const RgbaImage& image) {
        long long lit = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width / 3; ++x) {
                const unsigned char* p = &image.rgba[(size_t(y) * image.width + x) * 4];
                // A pixel counts as lit when any colour channel is not zero; alpha is ignored.
                // That works only on the pure black background set in the common arguments.
                lit += (p[0] | p[1] | p[2]) != 0;
            }
        return lit;
    };
    // The threshold is 960 pixels, about a twentieth of the left third.
    EXPECT_GT(litOnTheLeft(trail), 320LL * 180 / 3 / 20) << "no trail behind the emitter";
    EXPECT_LT(litOnTheLeft(still), litOnTheLeft(trail) / 10);
    EXPECT_NE(smooth.rgba, straight.rgba) << "--path-smooth changes nothing";
}

// The tool must fail rather than draw without the path, and it must leave no picture that could be
// mistaken for a good one.
TEST(RenderTool, SaysSoWhenTheLibraryHasNoPaths) {
    TempDir dir;
    const RunResult run =
        RunTool({"--library", FakeEnginePath(), "--path", "0:0.2,0.9", "--time", "1", "-o", "a.png"}, dir.Path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("has no emitter paths"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.png")));
}

} // namespace
} // namespace lumivo::cli::test
