// The PNG writer: the frame's exact bytes in the colour type asked for, nothing but the
// image's own chunks, and no file at all when libpng refuses the frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Errors.h"
#include "TestSupport.h"

namespace lumivo::cli {
namespace {

using test::TempDir;

// Writes frames of scrambled pixels with WritePng and checks each file in two independent ways.
// The chunks are walked by hand from the raw bytes, which shows any extra chunk or wrong header
// field, and the picture is then decoded with LoadPng and compared channel by channel. Frames hold
// BGRA and decoded images RGBA, so the comparison swaps red and blue. The last case takes the
// failure path, where the error must name the file and the folder must stay empty.
uint32_t BigEndian(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// The chunk names of a PNG file in order, and the IHDR's bit depth and colour type.
struct PngLayout {
    std::vector<std::string> chunks;
    int bitDepth = 0;
    int colourType = -1;
};

PngLayout ReadLayout(const std::string& bytes) {
    PngLayout layout;
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // A chunk is four length bytes, four name bytes, the data and a four-byte CRC, hence 12 +
    // length per step. The bound keeps the length and name reads inside the file.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = BigEndian(bytes, at);
        const std::string name = bytes.substr(at + 4, 4);
        if (name == "IHDR") {
            // The data starts at at + 8 with width and height, four bytes each, so the bit depth
            // is at + 16 and the colour type at + 17.
            layout.bitDepth = static_cast<uint8_t>(bytes[at + 16]);
            layout.colourType = static_cast<uint8_t>(bytes[at + 17]);
        }
        // Neighbouring chunks of one name count once, because a larger picture may be split over
        // several IDAT chunks.
        if (layout.chunks.empty() || layout.chunks.back() != name) layout.chunks.push_back(name);
        at += 12 + length;
    }
    return layout;
}

// Every byte value in every channel, in no regular pattern.
Frame ScrambledFrame(FrameSize size) {
    Frame frame(size);
    uint32_t state = 12345;
    for (uint8_t& byte : frame.bgra) {
        // Unsigned arithmetic wraps, and the fixed seed gives the same frame on every run. Bits 16
        // to 23 are used because the lowest bits of such a generator repeat after a few steps.
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return frame;
}

TEST(PngOutput, WritesTheFrameExactlyAsRgbOrRgba) {
    TempDir dir;
    for (const FrameSize size : {FrameSize{1, 1}, FrameSize{5, 3}, FrameSize{257, 40}}) {
        for (const bool alpha : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + (alpha ? " RGBA" : " RGB"));
            const Frame frame = ScrambledFrame(size);
            const std::string path = dir.File("frame.png");
            WritePng(path, frame, alpha);

            const PngLayout layout = ReadLayout(test::ReadText(path));
            EXPECT_EQ(layout.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
            EXPECT_EQ(layout.bitDepth, 8);
            EXPECT_EQ(layout.colourType, alpha ? 6 : 2);

            const RgbaImage image = test::LoadPng(path);
            ASSERT_EQ(image.width, size.width);
            ASSERT_EQ(image.height, size.height);
            long long differing = 0;
            for (size_t p = 0; p < frame.bgra.size(); p += 4) {
                // Without alpha the decoded image must be opaque, whatever alpha the frame held.
                const uint8_t expected[4] = {frame.bgra[p + 2], frame.bgra[p + 1], frame.bgra[p],
                                             alpha ? frame.bgra[p + 3] : uint8_t{255}};
                for (int c = 0; c < 4; ++c)
                    differing += image.rgba[p + c] != expected[c];
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST(PngOutput, AFrameLibpngRefusesLeavesNoFile) {
    TempDir dir;
    const std::string path = dir.File("empty.png");
    try {
        WritePng(path, Frame(FrameSize{0, 0}));
        ADD_FAILURE() << "an empty frame was written";
    } catch (const RenderError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot encode " + path + ": "), std::string::npos) << error.what();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "something was left in the folder";
}

} // namespace
} // namespace lumivo::cli
