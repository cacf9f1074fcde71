// Backgrounds: colours, gradients, pictures and videos land in the host frame in its
// byte order (blue, green, red, alpha).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Background.h"
#include "Errors.h"
#include "TestSupport.h"

namespace lumivo::cli {
namespace {

using test::TempDir;

// Copies the four bytes out as a value, so a whole pixel compares in one check and the result no
// longer depends on the frame, which may be filled again.
std::array<uint8_t, 4> PixelAt(const Frame& frame, int x, int y) {
    const uint8_t* p = frame.Pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

using Bgra = std::array<uint8_t, 4>;

TEST(Background, ParsesColours) {
    // Texts paired with nullopt must be refused. In the short form each digit is doubled, so #fa0
    // gives FF, AA, 00; five or seven digits, a missing # and unlisted names give no colour.
    const std::vector<std::pair<std::string, std::optional<Colour>>> cases = {
        {"#203040", Colour{0x20, 0x30, 0x40}},
        {"#A0b0C0", Colour{0xA0, 0xB0, 0xC0}},
        {"#fa0", Colour{0xFF, 0xAA, 0x00}},
        {"black", Colour{0, 0, 0}},
        {"White", Colour{255, 255, 255}},
        {"#12345", std::nullopt},
        {"#1234567", std::nullopt},
        {"#ggg", std::nullopt},
        {"203040", std::nullopt},
        {"", std::nullopt},
        {"chartreuse", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<Colour> colour = ParseColour(text);
        // Stops the test on a mismatch. Past this line both sides agree, so skipping an empty
        // colour also guarantees that expected holds a value where it is dereferenced below.
        ASSERT_EQ(colour.has_value(), expected.has_value()) << text;
        if (!colour) continue;
        EXPECT_EQ(colour->r, expected->r) << text;
        EXPECT_EQ(colour->g, expected->g) << text;
        EXPECT_EQ(colour->b, expected->b) << text;
    }
}

// #203040 has three different channels, so a swapped order shows: the bytes must come out as 40,
// 30, 20 and then an opaque 255.
TEST(Background, SolidColourFillsEveryPixelInHostByteOrder) {
    Frame frame(FrameSize{5, 3});
    CreateBackground("#203040", frame.size, kDefaultFps)->Fill(frame, 0.0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(PixelAt(frame, x, y), (Bgra{0x40, 0x30, 0x20, 255}));
}

TEST(Background, GradientRunsFromTopColourToBottomColour) {
    // Eleven rows put row 5 exactly halfway between rows 0 and 10. Red and blue are both 127.5
    // there, and the expected 128 fixes the rounding as upwards.
    Frame frame(FrameSize{2, 11});
    CreateBackground("gradient:#ff0000:#0000ff", frame.size, kDefaultFps)->Fill(frame, 0.0);
    EXPECT_EQ(PixelAt(frame, 1, 0), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(frame, 0, 10), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(frame, 0, 5), (Bgra{128, 0, 128, 255}));
    // Byte 0 is blue, which grows towards the bottom colour. Equal neighbours are allowed, a step
    // back is not.
    for (int y = 1; y < 11; ++y)
        EXPECT_GE(PixelAt(frame, 0, y)[0], PixelAt(frame, 0, y - 1)[0]);
}

TEST(Background, PictureCoversTheFrameCroppingTheOverflow) {
    TempDir dir;
    // 4x2: columns red, green, blue, white.
    Frame bars(FrameSize{4, 2});
    // Written in the frame's byte order, so red is {0, 0, 255, 255}.
    const Bgra columns[] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            std::copy(columns[x].begin(), columns[x].end(), bars.Pixel(x, y));
    const std::string path = dir.File("bars.png");
    // The picture goes through a real PNG file, so the checks below cover writing, decoding and
    // channel order together.
    WritePng(path, bars);

    Frame same(FrameSize{4, 2});
    CreateBackground(path, same.size, kDefaultFps)->Fill(same, 0.0);
    EXPECT_EQ(PixelAt(same, 0, 0), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(same, 1, 1), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(same, 2, 0), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(same, 3, 1), (Bgra{255, 255, 255, 255}));

    // A square frame keeps the middle two columns.
    Frame square(FrameSize{2, 2});
    // The heights already match, so covering the frame needs no scaling: one column is cut from
    // each side, leaving green and blue. Squeezing the picture instead would mix in red and white.
    CreateBackground(path, square.size, kDefaultFps)->Fill(square, 0.0);
    EXPECT_EQ(PixelAt(square, 0, 0), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(square, 1, 1), (Bgra{255, 0, 0, 255}));
}

// The two error types are part of the contract: a bad spec or a missing file is a UsageError,
// while a file that exists but cannot be read as a picture is a RenderError.
TEST(Background, RefusesMalformedSpecsAndMissingOrBrokenFiles) {
    TempDir dir;
    const std::string broken = dir.File("broken.png");
    test::WriteText(broken, "not a picture at all");
    const FrameSize size{8, 8};
    EXPECT_THROW(CreateBackground("gradient:#fff", size, kDefaultFps), UsageError);
    EXPECT_THROW(CreateBackground("gradient:#fff:nope", size, kDefaultFps), UsageError);
    EXPECT_THROW(CreateBackground("#12345", size, kDefaultFps), UsageError);
    try {
        CreateBackground(dir.File("missing.jpg"), size, kDefaultFps);
        // Reached only when nothing was thrown; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const UsageError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.jpg"), std::string::npos) << error.what();
    }
    try {
        CreateBackground(broken, size, kDefaultFps);
        ADD_FAILURE() << "a broken picture was accepted";
    } catch (const RenderError& error) {
        EXPECT_NE(std::string(error.what()).find("broken.png"), std::string::npos) << error.what();
    }
}

TEST(Background, PictureOurDecoderDoesNotReadGoesThroughFfmpeg) {
    if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string path = dir.File("two.ppm");
    // The length 6 is needed because the pixel bytes contain zeros: built from the bare literal,
    // the string would end after its first byte. The pixels are red, then blue, in RGB order.
    test::WriteText(path, std::string("P6\n2 1\n255\n") + std::string("\xff\x00\x00\x00\x00\xff", 6));
    Frame frame(FrameSize{2, 1});
    // A still picture has to give the same pixels at a time other than zero.
    CreateBackground(path, frame.size, kDefaultFps)->Fill(frame, 3.0);
    EXPECT_EQ(PixelAt(frame, 0, 0), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(frame, 1, 0), (Bgra{255, 0, 0, 255}));
}

// A lossless two-second video: red for the first second, blue for the second.
std::string MakeRedThenBlueVideo(const TempDir& dir) {
    const std::string path = dir.File("red-blue.mkv");
    // At 10 frames per second, frames 0 to 9 are red and 10 to 19 blue, so the colour changes
    // exactly at 1.0 s.
    const test::RunResult made =
        test::RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                          "color=c=red:s=64x48:r=10:d=1[a];color=c=blue:s=64x48:r=10:d=1[b];[a][b]concat=n=2:v=1:a=0",
                          "-c:v", "ffv1", "-pix_fmt", "bgr0", path},
                         dir.Path());
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return path;
}

TEST(Background, VideoFramesFollowTheTimeForwardsBackwardsAndPastTheEnd) {
    if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string video = MakeRedThenBlueVideo(dir);
    Frame frame(FrameSize{32, 24});
    // One background serves the whole sequence, so each fill starts from the state the previous
    // one left. Its rate equals the video's.
    const auto background = CreateBackground(video, frame.size, FrameRate{10, 1});
    const Bgra red{0, 0, 255, 255};
    const Bgra blue{255, 0, 0, 255};
    // The step from 1.1 to 0.3 goes back across the colour change, and 5.0 lies beyond the
    // two-second end, where the last blue picture must stay.
    const std::vector<std::pair<double, Bgra>> sequence = {{0.0, red},  {0.1, red}, {0.9, red},  {1.0, blue},
                                                           {1.1, blue}, {0.3, red}, {1.5, blue}, {5.0, blue}};
    // The colour source goes through YUV, so full red comes back as 253.
    auto near = [](const Bgra& a, const Bgra& b) {
        // The bytes are promoted to int before the subtraction, so 253 against 255 gives -2 and
        // passes instead of wrapping round.
        for (size_t i = 0; i < 4; ++i)
            if (std::abs(a[i] - b[i]) > 4) return false;
        return true;
    };
    for (const auto& [t, expected] : sequence) {
        background->Fill(frame, t);
        EXPECT_TRUE(near(PixelAt(frame, 0, 0), expected)) << "t = " << t;
        // The opposite corner shows that the picture reaches the end of the frame, not just its
        // first pixel.
        EXPECT_TRUE(near(PixelAt(frame, 31, 23), expected)) << "t = " << t;
    }
}

} // namespace
} // namespace lumivo::cli
