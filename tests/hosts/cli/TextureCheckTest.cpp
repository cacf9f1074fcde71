// lumivo-render decodes every --texture with the engine's own decoder before it starts:
// an image the engine would drop (and draw flat squares for) ends the run with one line
// naming the file and the reason, and every format the engine takes draws the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "TestSupport.h"

namespace lumivo::cli::test {
namespace {

// A BMP header that claims 20000x20000 pixels and holds none.
std::string HugeBmpHeader() {
    std::string b(54, '\0');
    b[0] = 'B', b[1] = 'M', b[10] = 54, b[14] = 40, b[26] = 1, b[28] = 24;
    const int32_t side = 20000;
    std::memcpy(&b[18], &side, 4);
    std::memcpy(&b[22], &side, 4);
    return b;
}

TEST(RenderToolTextures, AnImageTheEngineWouldDropEndsTheRunWithOneLine) {
    TempDir dir;
    WriteText(dir.File("bad.png"), "not a picture at all\n");
    WriteText(dir.File("empty.png"), "");
    WriteText(dir.File("huge.bmp"), HugeBmpHeader());
    std::filesystem::create_directory(dir.File("folder.png"));
    const std::string cut = ReadText(std::string(LUMIVO_TEST_IMAGES) + "/progressive.jpg");
    WriteText(dir.File("cut.jpg"), cut.substr(0, cut.size() / 2));
    struct Case {
        const char* Texture;
        const char* Line;
    };
    const Case cases[] = {
        {"bad.png", "lumivo-render: error: texture bad.png: not an image\n"},
        {"empty.png", "lumivo-render: error: texture empty.png: not an image: the file is empty\n"},
        {"huge.bmp", "lumivo-render: error: texture huge.bmp: too large: 20000x20000, the limit is 8192x8192\n"},
        {"folder.png", "lumivo-render: error: texture folder.png: is a directory\n"},
        {"cut.jpg", "lumivo-render: error: texture cut.jpg: truncated JPEG\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Texture);
        const RunResult run = RunTool({"--library", FakeEnginePath(), "--preset", "snow", "--texture", c.Texture,
                                       "--time", "1", "--size", "64x64", "-o", "frame.png"},
                                      dir.Path());
        EXPECT_EQ(run.exitCode, 2) << "refused before the render starts, as a bad argument is";
        EXPECT_EQ(run.err, c.Line);
        EXPECT_FALSE(std::filesystem::exists(dir.File("frame.png")));
    }
    const RunResult missing =
        RunTool({"--library", FakeEnginePath(), "--texture", "missing.png", "--time", "1", "-o", "f.png"}, dir.Path());
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err.rfind("lumivo-render: error: texture not found: missing.png", 0), 0u) << missing.err;
}

// The same picture as PNG, BMP (stored and run-length), TGA (true colour and colour
// mapped) and GIF: the engine draws the same frame from each.
TEST(RenderToolWithEngineTextures, EveryLosslessFormatDrawsAsItsPng) {
    TempDir dir;
    const auto render = [&](const std::string& texture, const std::string& output) {
        const RunResult run =
            RunTool({"--preset", "snow", "--texture", std::string(LUMIVO_TEST_IMAGES) + "/" + texture, "--size",
                     "160x90", "--time", "2", "--background", "#203040", "--quiet", "-o", output},
                    dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return LoadPng(dir.File(output));
    };
    const RgbaImage reference = render("opaque.png", "reference.png");
    ASSERT_GT(CountDiffering(reference, 0x20, 0x30, 0x40), 0) << "the sprites drew nothing";
    for (const char* texture : {"rgb24.bmp", "rle8.bmp", "rgb24.tga", "palette.tga", "interlaced.gif"}) {
        SCOPED_TRACE(texture);
        EXPECT_EQ(render(texture, "frame.png").rgba, reference.rgba);
    }
}

} // namespace
} // namespace lumivo::cli::test
