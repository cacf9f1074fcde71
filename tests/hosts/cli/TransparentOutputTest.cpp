// --background transparent: the particles alone with straight alpha, in PNG, PNG sequences,
// WebM (VP9 with alpha) and MOV (ProRes 4444); composited over black or white it is the
// render over black or white.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "TestSupport.h"

namespace lumivo::cli::test {
namespace {

// The layer over an opaque colour, as a compositing host does it, against a render over it.
int WorstOver(const RgbaImage& layer, const RgbaImage& rendered, int background) {
    int worst = 0;
    for (size_t i = 0; i < layer.rgba.size(); i += 4) {
        const int a = layer.rgba[i + 3];
        for (int c = 0; c < 3; ++c) {
            const int over = (layer.rgba[i + c] * a + background * (255 - a) + 127) / 255;
            worst = std::max(worst, std::abs(over - rendered.rgba[i + c]));
        }
    }
    return worst;
}

TEST(TransparentOutput, APngLayerOverBlackOrWhiteIsTheRenderOverIt) {
    TempDir dir;
    const std::vector<std::string> common = {"--preset", "Bubbles", "--size", "160x120", "--time", "2", "--quiet"};
    for (const char* background : {"transparent", "black", "white"}) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--background", background, "-o", std::string(background) + ".png"});
        const RunResult run = RunTool(args, dir.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const RgbaImage layer = LoadPng(dir.File("transparent.png"));
    long long shown = 0;
    for (size_t i = 3; i < layer.rgba.size(); i += 4)
        shown += layer.rgba[i] != 0;
    EXPECT_GT(shown, 160 * 120 / 50);
    EXPECT_LT(shown, 160 * 120);
    EXPECT_LE(WorstOver(layer, LoadPng(dir.File("black.png")), 0), 1);
    EXPECT_LE(WorstOver(layer, LoadPng(dir.File("white.png")), 255), 1);
}

// The first frame of each kind of transparent output, decoded with its alpha.
TEST(TransparentOutput, SequencesWebmAndMovCarryAlpha) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    struct Case {
        std::string output, decoder, first;
    };
    for (const Case& c :
         {Case{"seq_%02d.png", "", "seq_00.png"}, Case{"layer.webm", "libvpx-vp9", ""}, Case{"layer.mov", "", ""}}) {
        SCOPED_TRACE(c.output);
        const RunResult run = RunTool({"--preset", "Snow", "--background", "none", "--size", "160x120", "--start", "2",
                                       "--end", "2.2", "--quiet", "-o", c.output},
                                      dir.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string frame = c.first.empty() ? "" : dir.File(c.first);
        if (frame.empty()) {
            frame = dir.File(c.output + ".png");
            std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
            // VP9's alpha is decoded by libvpx, not by ffmpeg's own decoder.
            if (!c.decoder.empty()) argv.insert(argv.end(), {"-c:v", c.decoder});
            argv.insert(argv.end(), {"-i", c.output, "-frames:v", "1", "-pix_fmt", "rgba", frame});
            const RunResult decode = RunProgram(argv, dir.Path());
            ASSERT_EQ(decode.exitCode, 0) << decode.err;
        }
        const RgbaImage image = LoadPng(frame);
        ASSERT_EQ(image.width, 160);
        long long clear = 0, opaqueOrPartial = 0;
        for (size_t i = 3; i < image.rgba.size(); i += 4)
            (image.rgba[i] < 8 ? clear : opaqueOrPartial)++;
        EXPECT_GT(clear, 160 * 120 / 2) << "most of the layer is clear";
        EXPECT_GT(opaqueOrPartial, 20) << "the particles have alpha";
    }
}

} // namespace
} // namespace lumivo::cli::test
