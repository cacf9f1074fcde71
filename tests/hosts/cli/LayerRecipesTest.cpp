// The README's command lines for compositing a transparent layer over a clip, run as
// written: each must give about the picture lumivo-render draws over the clip itself,
// where a layer that lost its alpha covers the clip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TestSupport.h"

namespace lumivo::cli::test {
namespace {

// The lines of the shell block after the README's "layer recipes" marker.
std::vector<std::string> Recipes() {
    std::ifstream readme(LUMIVO_README);
    std::vector<std::string> lines;
    bool marked = false, inBlock = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "<!-- layer recipes -->")
            marked = true;
        else if (marked && line.rfind("```", 0) == 0) {
            if (inBlock) break;
            inBlock = true;
        } else if (inBlock && !line.empty())
            lines.push_back(line);
    }
    return lines;
}

// The peak signal-to-noise ratio of a video against another in RGB, as ffmpeg's psnr says.
double Psnr(const TempDir& dir, const std::string& video, const std::string& reference) {
    const RunResult run = RunProgram({"ffmpeg", "-hide_banner", "-i", video, "-i", reference, "-lavfi",
                                      "[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]psnr", "-f", "null", "-"},
                                     dir.Path());
    const size_t at = run.err.find("average:");
    return at == std::string::npos ? 0.0 : std::atof(run.err.c_str() + at + 8);
}

TEST(LayerRecipes, TheReadmesCommandLinesCompositeTheLayerAsTheDirectRenderDraws) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::vector<std::string> recipes = Recipes();
    ASSERT_EQ(recipes.size(), 3u) << "the README's layer recipes are gone";
    TempDir dir;
    const RunResult clip =
        RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2", "-c:v",
                    "libx264", "-pix_fmt", "yuv420p", "clip.mp4"},
                   dir.Path());
    ASSERT_EQ(clip.exitCode, 0) << clip.err;
    const std::vector<std::string> layer = {"--preset", "Snow", "--size", "320x180", "--duration", "2", "--quiet"};
    for (const char* output : {"direct.mp4", "snow.webm", "snow.mov", "snow_%04d.png"}) {
        std::vector<std::string> args = layer;
        args.insert(args.end(),
                    {"--background", output == std::string("direct.mp4") ? "clip.mp4" : "transparent", "-o", output});
        const RunResult run = RunTool(args, dir.Path());
        ASSERT_EQ(run.exitCode, 0) << output << run.err;
    }
    for (const std::string& recipe : recipes) {
        const RunResult run = RunProgram({"bash", "-c", recipe}, dir.Path());
        ASSERT_EQ(run.exitCode, 0) << recipe << "\n" << run.err;
        const std::string output = recipe.substr(recipe.rfind(' ') + 1);
        EXPECT_GT(Psnr(dir, output, "direct.mp4"), 30.0) << recipe;
    }
    // What the WebM recipe guards against: without libvpx the layer covers the clip.
    const RunResult plain = RunProgram({"ffmpeg", "-v", "error", "-i", "clip.mp4", "-i", "snow.webm", "-filter_complex",
                                        "[0:v][1:v]overlay=format=rgb", "plain.mp4"},
                                       dir.Path());
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_LT(Psnr(dir, "plain.mp4", "direct.mp4"), 15.0);
}

} // namespace
} // namespace lumivo::cli::test
