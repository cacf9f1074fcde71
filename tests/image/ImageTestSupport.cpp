// Shared helpers of the image tests; the one file that compiles stb's writer.
#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace lumivo::image {
namespace {

// Builds image files in memory for the tests and reads stored ones. Both encoders hand stb's
// writer this callback with their output vector as context, and each call adds its bytes at the
// end. The header-only PNG is put together by hand from the big-endian and checksum helpers. The
// checks here are non-fatal, so a caller still gets a result, possibly empty, after a failure.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

} // namespace

Bytes EncodePng(int width, int height, int channels, const uint8_t* pixels) {
    Bytes out;
    EXPECT_TRUE(stbi_write_png_to_func(&Append, &out, width, height, channels, pixels, width * channels));
    return out;
}

Bytes EncodeBmp(int width, int height, int channels, const uint8_t* pixels) {
    Bytes out;
    EXPECT_TRUE(stbi_write_bmp_to_func(&Append, &out, width, height, channels, pixels));
    return out;
}

void PutBe32(Bytes& b, uint32_t v) {
    // Shifts of 24, 16, 8 and 0 put the high byte first, so 258 is stored as 0, 0, 1, 2.
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // Zero minus the low bit is a mask of all ones or all zeros, which applies the polynomial
        // without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

Bytes PngHeaderOnly(uint32_t width, uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&](const char* type, const Bytes& data) {
        PutBe32(b, uint32_t(data.size()));
        // Taken after the length is written, because a PNG checksum covers the type and the data
        // but not the length.
        const size_t start = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        PutBe32(b, Crc32(b.data() + start, b.size() - start));
    };
    Bytes ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    // Eight bits per channel, RGBA, and zeros for compression, filter and interlacing complete the
    // 13 header bytes.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IEND", {});
    return b;
}

std::string FixturePath(const std::string& name) { return std::string(LUMIVO_IMAGE_FIXTURE_DIR) + "/" + name; }

Bytes ReadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

DecodedImage LoadFixture(const std::string& name) {
    DecodedImage picture;
    const ImageStatus status = LoadImageFile(FixturePath(name).c_str(), &picture);
    EXPECT_TRUE(status.Ok()) << name << ": " << status.Reason;
    return picture;
}

} // namespace lumivo::image
