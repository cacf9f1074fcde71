// Image decoding and texture loading: exact pixels from PNG and BMP files written here,
// and refusal of everything broken, hostile or too large, without a texture.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/Device.h"
#include "device/TextureLoader.h"
#include "device/WideText.h"
#include "device/cpu/CpuResources.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace lumivo::device {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds image files in memory, some valid and some damaged, and checks what the decoder and the
// texture loader make of them. The encoders and the hand-made PNG header give byte vectors, which
// go straight to DecodeImage or are written to a temporary directory and loaded by path. Loaded
// textures are read back through a staging copy and compared byte for byte. Failures must leave
// the view empty. Each fixture test has its own directory and device, while the corpus test needs
// neither.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// The last argument is the row stride, so the pixels must be tightly packed rows of w x comp
// bytes.
Bytes EncodePng(int w, int h, int comp, const uint8_t* pixels) {
    Bytes out;
    EXPECT_TRUE(stbi_write_png_to_func(&Append, &out, w, h, comp, pixels, w * comp));
    return out;
}

Bytes EncodeBmp(int w, int h, int comp, const uint8_t* pixels) {
    Bytes out;
    EXPECT_TRUE(stbi_write_bmp_to_func(&Append, &out, w, h, comp, pixels));
    return out;
}

// PNG stores its integers with the most significant byte first, so 0x00000102 is pushed as 00 00
// 01 02 on any host.
void PutBe32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

// The CRC that PNG chunks carry, worked out bit by bit without a table. The mask 0u - (c & 1u) is
// all ones when the low bit is set and zero otherwise, so the polynomial is applied only for set
// bits. The register starts as all ones and is inverted at the end.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG that is only a signature, a header of the given size and an end chunk.
Bytes PngHeaderOnly(uint32_t w, uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&](const char* type, const Bytes& data) {
        // The length counts the data alone, without the type or the CRC.
        PutBe32(b, uint32_t(data.size()));
        const size_t start = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        // The CRC covers type and data but not the length, which is why start is taken after the
        // length was written. It has to be right, so that a refusal comes from the header's size
        // or the absent data and not from a damaged chunk.
        PutBe32(b, Crc32(b.data() + start, b.size() - start));
    };
    Bytes ihdr;
    PutBe32(ihdr, w);
    PutBe32(ihdr, h);
    // Eight bits per channel and colour type 6, which is RGBA, followed by the default compression
    // and filter methods and no interlacing. Together with the two sizes this makes the 13 bytes a
    // PNG header holds.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IEND", {});
    return b;
}

class TextureLoader : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/lumivo-images-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        ASSERT_EQ(CreateDevice(DeviceCreateOptions{}, &m_Device), S_OK);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    std::wstring Write(const std::string& name, const Bytes& bytes) {
        const fs::path path = m_Dir / name;
        // The stream is a temporary and closes at the end of this statement, so the whole file is
        // on disk before its path is returned. Writing an existing name again replaces its
        // content.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return WidePath(path);
    }
    static std::wstring WidePath(const fs::path& path) {
        std::wstring w;
        EXPECT_TRUE(Utf8ToWide(path.string(), &w));
        return w;
    }

    // The texels of a loaded view, read through a staging copy.
    Bytes Texels(ShaderResourceView* view, Texture2DDesc* desc) {
        // The cast holds only for views made by the CPU device, whose view data gives access to
        // the texture behind it.
        const auto* srv = static_cast<cpu::CpuShaderResourceView*>(view);
        auto* texture = static_cast<Texture2D*>(srv->Data().Texture);
        *desc = texture->GetDesc();
        // The copy keeps size and format, so CopyResource can match the two. Usage, bind flags and
        // CPU access change because the loaded texture is immutable and cannot be mapped itself.
        Texture2DDesc stagingDesc = *desc;
        stagingDesc.Usage = Usage::Staging;
        stagingDesc.BindFlags = 0;
        stagingDesc.CPUAccessFlags = kCpuAccessRead;
        Ref<Texture2D> staging;
        EXPECT_EQ(m_Device->CreateTexture2D(stagingDesc, nullptr, &staging), S_OK);
        DeviceContext* context = m_Device->GetImmediateContext();
        context->CopyResource(staging.Get(), texture);
        MappedSubresource mapped;
        Bytes out;
        // A failed map returns no bytes, which then shows up as a mismatch in the caller's
        // comparison.
        if (context->Map(staging.Get(), 0, MapType::Read, 0, &mapped) != S_OK) return out;
        for (uint32_t y = 0; y < desc->Height; ++y) {
            // Rows may be padded up to RowPitch, so each row is found by the pitch but only Width
            // x 4 bytes of it are kept. The result is tightly packed like the source arrays.
            const auto* row = static_cast<const uint8_t*>(mapped.pData) + size_t{y} * mapped.RowPitch;
            out.insert(out.end(), row, row + desc->Width * 4);
        }
        context->Unmap(staging.Get(), 0);
        return out;
    }

    fs::path m_Dir;
    Ref<Device> m_Device;
};

// The alphas 128, 0 and 40 are there to show any premultiplying: the green texel would come back
// as 0, 128, 0 instead of 0, 255, 0.
const uint8_t kRgba2x2[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};

TEST_F(TextureLoader, DecodesExactPixelsFromPngAndBmp) {
    DecodedImage image;
    const Bytes png = EncodePng(2, 2, 4, kRgba2x2);
    ASSERT_EQ(DecodeImage(png.data(), png.size(), &image), S_OK);
    EXPECT_EQ(image.Width, 2u);
    EXPECT_EQ(image.Height, 2u);
    EXPECT_EQ(image.Rgba, Bytes(kRgba2x2, kRgba2x2 + 16));

    // Three 3-byte pixels make 9 bytes a row, which BMP pads to 12, and its rows are usually
    // stored bottom up. Distinct values therefore reveal padding read as pixels, flipped rows or
    // swapped red and blue. The missing alpha must become 255.
    const uint8_t rgb[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const Bytes bmp = EncodeBmp(3, 2, 3, rgb);
    ASSERT_EQ(DecodeImage(bmp.data(), bmp.size(), &image), S_OK);
    EXPECT_EQ(image.Width, 3u);
    EXPECT_EQ(image.Rgba,
              (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}));

    const uint8_t gray[2] = {0, 200};
    const Bytes grayPng = EncodePng(2, 1, 1, gray);
    ASSERT_EQ(DecodeImage(grayPng.data(), grayPng.size(), &image), S_OK);
    EXPECT_EQ(image.Rgba, (Bytes{0, 0, 0, 255, 200, 200, 200, 255}));
}

TEST_F(TextureLoader, EmptyImageDataChunksAreSkipped) {
    // An empty IDAT chunk before the data (legal, and once a decoder fault), and one after.
    Bytes png = EncodePng(2, 2, 4, kRgba2x2);
    // A chunk with length 0, its type and the CRC of the type alone.
    const Bytes emptyIdat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    // The signature takes 8 bytes, and the header chunk 12 for length, type and CRC plus 13 of
    // data, so the first chunk after it starts at byte 33.
    const size_t afterHeader = 8 + 12 + 13;
    png.insert(png.begin() + afterHeader, emptyIdat.begin(), emptyIdat.end());
    // The end chunk has no data and is exactly 12 bytes long, so this lands between the image data
    // and the end.
    png.insert(png.end() - 12, emptyIdat.begin(), emptyIdat.end());
    DecodedImage image;
    ASSERT_EQ(DecodeImage(png.data(), png.size(), &image), S_OK);
    EXPECT_EQ(image.Rgba, Bytes(kRgba2x2, kRgba2x2 + 16));

    // With nothing but empty data chunks there is no image.
    Bytes noData = PngHeaderOnly(2, 2);
    noData.insert(noData.end() - 12, emptyIdat.begin(), emptyIdat.end());
    EXPECT_TRUE(Failed(DecodeImage(noData.data(), noData.size(), &image)));
}

TEST_F(TextureLoader, LoadsAnImmutableLinearRgbaTextureAndItsView) {
    Ref<ShaderResourceView> view;
    ASSERT_EQ(LoadTextureFromFile(m_Device.Get(), Write("p.png", EncodePng(2, 2, 4, kRgba2x2)).c_str(), &view), S_OK);
    ASSERT_TRUE(view);
    Texture2DDesc desc;
    EXPECT_EQ(Texels(view.Get(), &desc), Bytes(kRgba2x2, kRgba2x2 + 16));
    EXPECT_EQ(desc.Format, Format::R8G8B8A8Unorm);
    EXPECT_EQ(desc.Usage, Usage::Immutable);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 2u);
}

TEST_F(TextureLoader, BrokenHostileAndOversizedFilesGiveNoTexture) {
    const Bytes png = EncodePng(2, 2, 4, kRgba2x2);
    Bytes badMagic = png;
    badMagic[1] = 'Q';
    const uint8_t rgb[18] = {};
    const Bytes bmp = EncodeBmp(3, 2, 3, rgb);
    Bytes bigBmp = bmp;
    Bytes oddDepth = bmp;
    // Offset 28 is 14 bytes of file header plus 14 into the info header.
    oddDepth[28] = 17; // bits per pixel
    const uint32_t hugeWidth = 100000;
    std::memcpy(&bigBmp[18], &hugeWidth, 4); // the width field of the info header
    struct Case {
        const char* What;
        Bytes Content;
    };
    const Case cases[] = {
        {"zero bytes", {}},
        {"truncated", Bytes(png.begin(), png.begin() + png.size() / 2)},
        {"truncated BMP", Bytes(bmp.begin(), bmp.end() - 1)},
        {"BMP cut inside its header", Bytes(bmp.begin(), bmp.begin() + 30)},
        {"BMP of a depth no BMP has", oddDepth},
        {"signature only", Bytes(png.begin(), png.begin() + 8)},
        {"corrupt signature", badMagic},
        {"a GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}},
        {"a JPEG", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xD9}},
        {"side above the limit", PngHeaderOnly(kMaxImageDimension + 1, 1)},
        {"too many pixels", PngHeaderOnly(kMaxImageDimension, kMaxImageDimension)},
        {"zero width", PngHeaderOnly(0, 4)},
        {"BMP wider than the limit", bigBmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        DecodedImage image;
        // An empty vector may have a null data pointer, which would test the null check instead.
        // The zero-byte case therefore passes a valid pointer with size 0.
        EXPECT_TRUE(Failed(DecodeImage(c.Content.empty() ? png.data() : c.Content.data(), c.Content.size(), &image)));
        // A failed decode must leave the fresh image without a size, so callers never see
        // half-filled dimensions.
        EXPECT_EQ(image.Width, 0u);
        Ref<ShaderResourceView> view;
        EXPECT_TRUE(Failed(LoadTextureFromFile(m_Device.Get(), Write("case.img", c.Content).c_str(), &view)));
        EXPECT_FALSE(view);
    }
}

TEST_F(TextureLoader, OnlyRegularFilesOfBoundedSizeAreRead) {
    const Bytes png = EncodePng(2, 2, 4, kRgba2x2);
    // Larger than the limit, although it starts like a valid image (sparse, so cheap).
    const std::wstring large = Write("large.png", png);
    // Extending the file leaves its valid PNG start in place, so only the size, one byte over the
    // limit, can be the reason for refusal.
    ASSERT_EQ(truncate((m_Dir / "large.png").c_str(), off_t(kMaxImageFileBytes) + 1), 0);
    ASSERT_EQ(mkfifo((m_Dir / "fifo.png").c_str(), 0600), 0); // must not wait for a writer
    fs::create_directories(m_Dir / "dir.png");
    // Besides the oversized file, these are a pipe, a directory, an endless device, a missing file
    // and an empty path.
    for (const std::wstring& path : {large, WidePath(m_Dir / "fifo.png"), WidePath(m_Dir / "dir.png"),
                                     std::wstring(L"/dev/zero"), WidePath(m_Dir / "missing.png"), std::wstring()}) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        Ref<ShaderResourceView> view;
        EXPECT_TRUE(Failed(LoadTextureFromFile(m_Device.Get(), path.c_str(), &view)));
        EXPECT_FALSE(view);
    }
    // Exactly at the limit is read (and then refused only as an image).
    std::vector<uint8_t> bytes;
    // One byte less than before is accepted, so the limit itself is inclusive. ReadImageFile is
    // called directly because the padded file need not decode.
    ASSERT_EQ(truncate((m_Dir / "large.png").c_str(), off_t(kMaxImageFileBytes)), 0);
    EXPECT_EQ(ReadImageFile((m_Dir / "large.png").c_str(), &bytes), S_OK);
    EXPECT_EQ(bytes.size(), kMaxImageFileBytes);

    Ref<ShaderResourceView> view;
    EXPECT_EQ(LoadTextureFromFile(nullptr, large.c_str(), &view), E_INVALIDARG);
    EXPECT_EQ(LoadTextureFromFile(m_Device.Get(), nullptr, &view), E_INVALIDARG);
    DecodedImage image;
    EXPECT_EQ(DecodeImage(nullptr, 10, &image), E_INVALIDARG);
    EXPECT_EQ(DecodeImage(png.data(), png.size(), nullptr), E_INVALIDARG);
}

// The fuzzer's seeds cover the PNG and BMP variants the decoder takes (palette, 16-bit,
// interlaced, grey with alpha, 1/4/8/24/32-bit BMP); their names give their sizes.
// Inputs kept from fuzzing runs sit beside them and must simply be survived.
TEST(TextureLoaderCorpus, SeedsDecodeToTheirSizesAndRegressionsAreSurvived) {
    const fs::path corpus = fs::path(LUMIVO_TEST_DATA_DIR).parent_path() / "fuzz" / "corpus" / "image";
    int seeds = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        DecodedImage image;
        // Every entry is decoded before its name is looked at, so regression inputs and files
        // without a size in their name still have to return without crashing. Their result is not
        // checked.
        const Result result = DecodeImage(bytes.data(), bytes.size(), &image);
        unsigned w = 0, h = 0;
        const size_t dash = name.rfind('-');
        // A search that may only match at position 0 is a prefix test. The size is read after the
        // last dash, so a name ending in -4x2.png gives w = 4 and h = 2.
        const bool sized = name.rfind("regression-", 0) != 0 && dash != std::string::npos &&
                           std::sscanf(name.c_str() + dash + 1, "%ux%u.", &w, &h) == 2;
        if (!sized) continue;
        ++seeds;
        if (name.rfind("rle8-", 0) == 0) { // run-length BMP is not decoded
            EXPECT_TRUE(Failed(result));
            continue;
        }
        ASSERT_EQ(result, S_OK);
        EXPECT_EQ(image.Width, w);
        EXPECT_EQ(image.Height, h);
    }
    // Without a minimum, an emptied corpus directory or a changed naming scheme would let the test
    // pass with nothing checked.
    EXPECT_GE(seeds, 10);
}

} // namespace
} // namespace lumivo::device
