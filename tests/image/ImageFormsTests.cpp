// The image decoders on valid files: every form of every format, written by ImageMagick
// (tests/data/images, made by make-fixtures.sh) or built here where ImageMagick has no
// switch for it, gives the picture of the same image as PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "image/FormatDecoders.h"
#include "image/ImageDecoder.h"
#include "image/ImageTestSupport.h"

namespace lumivo::image {
namespace {

int MaxDifference(const DecodedImage& a, const DecodedImage& b) {
    int worst = 0;
    for (size_t i = 0; i < a.Rgba.size() && i < b.Rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(a.Rgba[i]) - int(b.Rgba[i])));
    return worst;
}

TEST(ImageForms, EveryFormGivesThePictureOfItsPng) {
    struct Form {
        const char* File;
        const char* Same; // the PNG it must equal
        int Tolerance;    // per channel: JPEG is lossy, 16-bit colour rounds
    };
    const Form forms[] = {
        {"rgba16.png", "rgba.png", 0},
        {"interlaced.png", "rgba.png", 0},
        {"palette.png", "palette.png.ref.png", 0},
        {"gray.png", "gray.png.ref.png", 0},
        {"baseline.jpg", "baseline.jpg.ref.png", 1},
        {"progressive.jpg", "progressive.jpg.ref.png", 1},
        {"gray.jpg", "gray.jpg.ref.png", 1},
        {"cmyk.jpg", "cmyk.jpg.ref.png", 2},
        {"progressive.jpg", "opaque.png", 12},
        {"rgba32.bmp", "rgba.png", 0},
        {"rgb24.bmp", "opaque.png", 0},
        {"palette4.bmp", "opaque.png", 0},
        {"rle8.bmp", "opaque.png", 0},
        {"mono.bmp", "mono.bmp.ref.png", 0},
        {"rgb565.bmp", "rgb565.bmp.ref.png", 1},
        {"rgb555.bmp", "rgb555.bmp.ref.png", 1},
        {"rgba32.tga", "rgba.png", 0},
        {"rle32.tga", "rgba.png", 0},
        {"rgb24.tga", "opaque.png", 0},
        {"palette.tga", "opaque.png", 0},
        {"gray-rle.tga", "gray.png.ref.png", 0},
        {"interlaced.gif", "opaque.png", 0},
        {"transparent.gif", "transparent.gif.ref.png", 0},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.File);
        const DecodedImage picture = LoadFixture(form.File);
        const DecodedImage same = LoadFixture(form.Same);
        ASSERT_EQ(picture.Width, 7u);
        ASSERT_EQ(picture.Height, 5u);
        ASSERT_EQ(same.Width, 7u);
        ASSERT_EQ(same.Height, 5u);
        EXPECT_LE(MaxDifference(picture, same), form.Tolerance) << "compared with " << form.Same;
    }
}

// stb's writer as a second, independent encoder, for exact texels in the PNG and BMP
// paths (grey, alpha, odd widths).
TEST(ImageForms, ExactTexelsFromAnotherEncoder) {
    DecodedImage image;
    const Bytes png = EncodePng(2, 2, 4, kRgba2x2);
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), &image).Ok());
    EXPECT_EQ(image.Width, 2u);
    EXPECT_EQ(image.Height, 2u);
    EXPECT_EQ(image.Rgba, Bytes(kRgba2x2, kRgba2x2 + 16));

    const uint8_t rgb[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const Bytes bmp = EncodeBmp(3, 2, 3, rgb);
    ASSERT_TRUE(DecodeImage(bmp.data(), bmp.size(), &image).Ok());
    EXPECT_EQ(image.Width, 3u);
    EXPECT_EQ(image.Rgba,
              (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}));

    const uint8_t gray[2] = {0, 200};
    const Bytes grayPng = EncodePng(2, 1, 1, gray);
    ASSERT_TRUE(DecodeImage(grayPng.data(), grayPng.size(), &image).Ok());
    EXPECT_EQ(image.Rgba, (Bytes{0, 0, 0, 255, 200, 200, 200, 255}));
}

TEST(ImageForms, EmptyImageDataChunksAreSkipped) {
    // An empty IDAT chunk before the data (legal), and one after.
    Bytes png = EncodePng(2, 2, 4, kRgba2x2);
    const Bytes emptyIdat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    const size_t afterHeader = 8 + 12 + 13;
    png.insert(png.begin() + afterHeader, emptyIdat.begin(), emptyIdat.end());
    png.insert(png.end() - 12, emptyIdat.begin(), emptyIdat.end());
    DecodedImage image;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), &image).Ok());
    EXPECT_EQ(image.Rgba, Bytes(kRgba2x2, kRgba2x2 + 16));

    // With nothing but empty data chunks there is no image.
    Bytes noData = PngHeaderOnly(2, 2);
    noData.insert(noData.end() - 12, emptyIdat.begin(), emptyIdat.end());
    EXPECT_EQ(DecodeImage(noData.data(), noData.size(), &image).Fault, ImageFault::Corrupt);
}

// Rows of a picture in the opposite order.
Bytes FlipRows(const uint8_t* rows, size_t stride, size_t height) {
    Bytes out;
    for (size_t y = height; y-- > 0;)
        out.insert(out.end(), rows + y * stride, rows + (y + 1) * stride);
    return out;
}

TEST(ImageForms, TopDownBmpAndTgaOrders) {
    const DecodedImage opaque = LoadFixture("opaque.png");
    const DecodedImage rgba = LoadFixture("rgba.png");

    // A top-down BMP: negative height, first row on top.
    Bytes bmp = ReadFixture("rgb24.bmp");
    const uint32_t offset = ReadLe32(bmp.data() + 10);
    const size_t stride = (7 * 3 + 3) / 4 * 4;
    const Bytes flipped = FlipRows(bmp.data() + offset, stride, 5);
    std::copy(flipped.begin(), flipped.end(), bmp.begin() + offset);
    const int32_t negative = -5;
    std::memcpy(bmp.data() + 22, &negative, 4);
    DecodedImage picture;
    ASSERT_TRUE(DecodeImage(bmp.data(), bmp.size(), &picture).Ok());
    EXPECT_EQ(picture.Rgba, opaque.Rgba);

    // TGA from every corner: the descriptor's bits 4 (right to left) and 5 (top down).
    const Bytes tga = ReadFixture("rgba32.tga");
    const size_t start = 18 + tga[0];
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        const bool rightToLeft = corner & 1, topDown = corner & 2;
        Bytes moved = tga;
        moved[17] = static_cast<uint8_t>((tga[17] & 0x0F) | (rightToLeft ? 0x10 : 0) | (topDown ? 0x20 : 0));
        for (size_t y = 0; y < 5; ++y)
            for (size_t x = 0; x < 7; ++x) {
                const size_t fromY = topDown ? 4 - y : y, fromX = rightToLeft ? 6 - x : x;
                std::memcpy(&moved[start + (y * 7 + x) * 4], &tga[start + (fromY * 7 + fromX) * 4], 4);
            }
        ASSERT_TRUE(DecodeImage(moved.data(), moved.size(), &picture).Ok());
        EXPECT_EQ(picture.Rgba, rgba.Rgba);
    }
}

// Forms no ImageMagick switch writes: an OS/2 core header, 4-bit run-length data with
// a delta and an absolute run, four bit masks beside a header with room for three,
// 16-bit TGA with its one bit of alpha.
TEST(ImageForms, HandBuiltBmpAndTgaForms) {
    DecodedImage picture;
    {
        // 2x2, core header (12 bytes), 8-bit palette of two entries (3 bytes each).
        Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 8, 0};
        bmp.insert(bmp.end(), {10, 20, 30, 40, 50, 60}); // blue, green, red
        bmp.insert(bmp.end(), {1, 0, 0, 0, 0, 1, 0, 0}); // bottom row, then top row
        ASSERT_TRUE(DecodeImage(bmp.data(), bmp.size(), &picture).Ok());
        EXPECT_EQ(picture.Rgba, (Bytes{30, 20, 10, 255, 60, 50, 40, 255, 60, 50, 40, 255, 30, 20, 10, 255}));
    }
    {
        // 5x2 RLE4: bottom row an absolute run of 3, then a run of 2; top row a delta of
        // 2 to the right, then a run of 3; skipped pixels stay clear.
        Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0,
                     0,   5,   0, 0, 0, 2, 0, 0, 0, 1, 0, 4, 0, 2, 0,  0, 0};
        bmp.resize(14 + 40, 0);
        bmp.insert(bmp.end(), {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}); // red, green, blue
        const uint32_t pixels = static_cast<uint32_t>(bmp.size());
        std::memcpy(&bmp[10], &pixels, 4);
        bmp.insert(bmp.end(), {0, 3, 0x21, 0x20, 2, 0x00, 0, 0, 0, 2, 2, 0, 3, 0x22, 0, 1});
        ASSERT_TRUE(DecodeImage(bmp.data(), bmp.size(), &picture).Ok());
        const Bytes red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255}, clear = {0, 0, 0, 0};
        Bytes expected;
        for (const Bytes* t : {&clear, &clear, &blue, &blue, &blue, &blue, &green, &blue, &red, &red})
            expected.insert(expected.end(), t->begin(), t->end());
        EXPECT_EQ(picture.Rgba, expected);
    }
    {
        // 1x1, 32 bits with four bit masks in a 52-byte header, which has room for three:
        // the alpha mask follows it.
        Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 70, 0,  0, 0, 52, 0, 0,
                     0,   1,   0, 0, 0, 1, 0, 0, 0, 1, 0,  32, 0, 6, 0,  0, 0};
        bmp.resize(14 + 40, 0);
        bmp.insert(bmp.end(), {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0}); // red, green, blue masks
        bmp.insert(bmp.end(), {0, 0, 0, 0xFF});                               // alpha mask
        bmp.insert(bmp.end(), {10, 20, 30, 128});
        ASSERT_TRUE(DecodeImage(bmp.data(), bmp.size(), &picture).Ok());
        EXPECT_EQ(picture.Rgba, (Bytes{30, 20, 10, 128}));
    }
    {
        // 2x1 16-bit TGA with one alpha bit, top-down: white opaque, then red clear.
        const Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, 0x21, 0xFF, 0xFF, 0x00, 0x7C};
        ASSERT_TRUE(DecodeImage(tga.data(), tga.size(), &picture).Ok());
        EXPECT_EQ(picture.Rgba, (Bytes{255, 255, 255, 255, 255, 0, 0, 0}));
    }
}

// A first frame smaller than the canvas, as encoders write it when they crop to what is
// drawn: the canvas around it is clear, not the background colour (here opaque green),
// whether or not the frame has a transparent colour of its own.
TEST(ImageForms, GifCanvasOutsideTheFirstFrameIsClear) {
    // 4x2 canvas, a global table of red and green, background index 1 (green).
    const Bytes header = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 2, 0, 0x80, 1, 0, 255, 0, 0, 0, 255, 0};
    // Index 1 transparent.
    const Bytes transparency = {0x21, 0xF9, 4, 0x01, 0, 0, 1, 0};
    // At (1, 0), 2x1, no local table; LZW of minimum code size 2: clear, 0, 0, end.
    const Bytes frame = {0x2C, 1, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x04, 0x0A, 0, ';'};
    const Bytes red = {255, 0, 0, 255}, clear = {0, 0, 0, 0};
    Bytes expected;
    for (const Bytes* t : {&clear, &red, &red, &clear, &clear, &clear, &clear, &clear})
        expected.insert(expected.end(), t->begin(), t->end());
    for (bool withTransparency : {false, true}) {
        SCOPED_TRACE(withTransparency ? "with a transparent colour" : "without one");
        Bytes gif = header;
        if (withTransparency) gif.insert(gif.end(), transparency.begin(), transparency.end());
        gif.insert(gif.end(), frame.begin(), frame.end());
        DecodedImage picture;
        ASSERT_TRUE(DecodeImage(gif.data(), gif.size(), &picture).Ok());
        ASSERT_EQ(picture.Width, 4u);
        ASSERT_EQ(picture.Height, 2u);
        EXPECT_EQ(picture.Rgba, expected);
    }
}

} // namespace
} // namespace lumivo::image
