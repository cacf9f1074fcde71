// The image decoders and the file reader on what is not a usable image: cut-off,
// corrupt, oversized, unsupported and non-image data, and paths that are not files,
// each refused with the fault and the words a host shows.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "image/FormatDecoders.h"
#include "image/ImageDecoder.h"
#include "image/ImageTestSupport.h"
#include "support/AddressSpace.h"

namespace lumivo::image {
namespace {

namespace fs = std::filesystem;

// A length past the end gives the whole file back, so Cut never reads beyond b.
Bytes Cut(const Bytes& b, size_t length) { return Bytes(b.begin(), b.begin() + std::min(length, b.size())); }

// The patching helpers take b by value: each works on its own copy, so one fixture serves many
// cases and calls can be nested to change two fields. None checks at against the size, so the
// bytes it names must exist. Here 20000 (0x4E20) is stored as 0x4E, 0x20, the order JPEG uses.
Bytes WithBe16(Bytes b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v);
    return b;
}
// Low byte first, as BMP, TGA and GIF store their numbers: 20000 becomes 0x20, 0x4E.
Bytes WithLe16(Bytes b, size_t at, uint16_t v) {
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
    return b;
}
// Copies v in the byte order of the host, which gives the little-endian field BMP needs on a
// little-endian machine.
Bytes WithLe32(Bytes b, size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
    return b;
}
Bytes WithByte(Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
}

// Where a JPEG's frame header (SOF0 or SOF2) starts.
size_t FrameHeader(const Bytes& jpeg) {
    // Starts after the two-byte start marker and compares raw bytes without walking the segments,
    // so the first FF C0 or FF C2 pair in the fixture has to be the frame header itself.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) return i;
    // ADD_FAILURE doesn't stop the test; the 0 only lets the caller go on, with its patches then
    // landing at the start of the file.
    ADD_FAILURE() << "no frame header";
    return 0;
}

// The PNG with the checksum of its compressed image data broken, and the checksum of
// the chunk that holds it made right again: only the image data is damaged.
Bytes WithBrokenImageDataChecksum(Bytes png) {
    size_t lastData = 0;
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) lastData = at;
        at += 12 + size_t{length};
    }
    EXPECT_NE(lastData, 0u) << "no image data";
    const uint32_t length =
        uint32_t{png[lastData]} << 24 | uint32_t{png[lastData + 1]} << 16 | png[lastData + 2] << 8 | png[lastData + 3];
    const size_t end = lastData + 8 + length; // the zlib checksum is the data's last four bytes
    png[end - 1] ^= 0x55;
    Bytes crc;
    PutBe32(crc, Crc32(&png[lastData + 4], 4 + length));
    std::copy(crc.begin(), crc.end(), png.begin() + end);
    return png;
}

// Where a GIF's first block after the header and global colour table starts.
size_t FirstGifBlock(const Bytes& gif) { return 13 + (gif[10] & 0x80 ? size_t{3} << ((gif[10] & 7) + 1) : 0); }

// The formats share this wording, so a change to the limit or the phrase in one decoder shows up
// as a failing case here.
const std::string kHuge = "too large: 20000x20000, the limit is 8192x8192";

TEST(ImageRefusals, EachFormatRefusesWithTheReason) {
    const Bytes png = ReadFixture("rgba.png");
    const Bytes jpeg = ReadFixture("baseline.jpg");
    const Bytes progressive = ReadFixture("progressive.jpg");
    const Bytes bmp = ReadFixture("rgb24.bmp");
    const Bytes tga = ReadFixture("rgba32.tga");
    const Bytes rleTga = ReadFixture("rle32.tga");
    const Bytes gif = ReadFixture("transparent.gif");
    const size_t sof = FrameHeader(jpeg);
    const Bytes tiff16 = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 2, 1, 3, 0, 1, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    const std::string text = "particles: yes\n";

    struct Case {
        const char* What;
        Bytes Data;
        ImageFault Fault;
        std::string Reason; // the whole reason, or its start when it ends in "..."
    };
    const Case cases[] = {
        {"empty", {}, ImageFault::NotAnImage, "not an image: the file is empty"},
        {"text", Bytes(text.begin(), text.end()), ImageFault::NotAnImage, "not an image"},
        {"16-bit TIFF", tiff16, ImageFault::Unsupported, "unsupported: a 16-bit TIFF"},
        {"WebP",
         {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '},
         ImageFault::Unsupported,
         "unsupported: a WebP image"},

        {"PNG cut in its data", Cut(png, png.size() * 2 / 3), ImageFault::Truncated, "truncated PNG"},
        {"PNG cut in its header", Cut(png, 12), ImageFault::Truncated, "truncated PNG"},
        {"PNG header of a bad checksum", WithByte(png, 24, 16), ImageFault::Corrupt, "corrupt PNG: ..."},
        {"PNG of 20000x20000", PngHeaderOnly(20000, 20000), ImageFault::TooLarge, kHuge},
        {"PNG of too many pixels", PngHeaderOnly(8192, 4096), ImageFault::TooLarge,
         "too large: 8192x4096, the limit is 16777216 pixels"},
        {"PNG of no width", PngHeaderOnly(0, 4), ImageFault::Corrupt, "corrupt PNG: ..."},
        {"PNG without its end chunk", Cut(png, png.size() - 12), ImageFault::Truncated,
         "truncated PNG: it ends before its IEND chunk"},
        {"PNG of a wrong image data checksum", WithBrokenImageDataChecksum(png), ImageFault::Corrupt,
         "corrupt PNG: ..."},

        {"JPEG cut in its scan", Cut(jpeg, jpeg.size() * 2 / 3), ImageFault::Truncated, "truncated JPEG"},
        {"progressive JPEG cut", Cut(progressive, progressive.size() * 2 / 3), ImageFault::Truncated, "truncated JPEG"},
        {"JPEG cut in its header", Cut(jpeg, 10), ImageFault::Truncated, "truncated JPEG"},
        {"JPEG frame of no components", WithByte(jpeg, sof + 9, 0), ImageFault::Corrupt, "corrupt JPEG: ..."},
        {"JPEG of 20000x20000", WithBe16(WithBe16(jpeg, sof + 5, 20000), sof + 7, 20000), ImageFault::TooLarge, kHuge},
        {"12-bit JPEG", WithByte(jpeg, sof + 4, 12), ImageFault::Unsupported, "unsupported: a 12-bit JPEG"},
        // The library would fill the picture with grey past the 7x5 data.
        {"JPEG frame patched to 8192x2048", WithBe16(WithBe16(jpeg, sof + 5, 2048), sof + 7, 8192), ImageFault::Corrupt,
         "corrupt JPEG: premature end of data segment"},
        {"JPEG of a damaged scan", WithByte(jpeg, jpeg.size() - 12, 0xFF), ImageFault::Corrupt, "corrupt JPEG: ..."},

        {"BMP cut in its rows", Cut(bmp, bmp.size() - 10), ImageFault::Truncated, "truncated BMP"},
        {"BMP cut in its header", Cut(bmp, 30), ImageFault::Truncated, "truncated BMP"},
        {"BMP of an unknown header", WithLe32(bmp, 14, 99), ImageFault::Corrupt, "corrupt BMP: unknown header size"},
        {"BMP of 20000x20000", WithLe32(WithLe32(bmp, 18, 20000), 22, 20000), ImageFault::TooLarge, kHuge},
        {"top-down BMP of 20000x20000", WithLe32(WithLe32(bmp, 18, 20000), 22, uint32_t(-20000)), ImageFault::TooLarge,
         kHuge},
        {"BMP of 17 bits", WithLe16(bmp, 28, 17), ImageFault::Unsupported, "unsupported: a 17-bit BMP"},
        {"BMP holding a JPEG", WithLe32(bmp, 30, 4), ImageFault::Unsupported, "unsupported: a BMP holding a JPEG"},
        {"BMP of no width", WithLe32(bmp, 18, 0), ImageFault::Corrupt, "corrupt BMP: ..."},

        {"TGA cut in its pixels", Cut(tga, tga.size() - 30), ImageFault::Truncated, "truncated TGA"},
        {"run-length TGA cut", Cut(rleTga, rleTga.size() - 30), ImageFault::Truncated, "truncated TGA"},
        {"TGA of 20000x20000", WithLe16(WithLe16(tga, 12, 20000), 14, 20000), ImageFault::TooLarge, kHuge},

        {"GIF cut in its frame", Cut(gif, gif.size() - 6), ImageFault::Truncated, "truncated GIF"},
        {"GIF cut in its header", Cut(gif, 11), ImageFault::Truncated, "truncated GIF"},
        {"GIF of an unknown block", WithByte(gif, FirstGifBlock(gif), 0x99), ImageFault::Corrupt,
         "corrupt GIF: an unknown block"},
        {"GIF without a frame", WithByte(Cut(gif, FirstGifBlock(gif) + 1), FirstGifBlock(gif), 0x3B),
         ImageFault::Corrupt, "corrupt GIF: no frame"},
        {"GIF of 20000x20000", WithLe16(WithLe16(gif, 6, 20000), 8, 20000), ImageFault::TooLarge, kHuge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        DecodedImage picture;
        const ImageStatus status = DecodeImage(c.Data.data(), c.Data.size(), &picture);
        EXPECT_EQ(status.Fault, c.Fault) << status.Reason;
        const bool prefix = c.Reason.ends_with("...");
        if (prefix)
            EXPECT_TRUE(status.Reason.starts_with(c.Reason.substr(0, c.Reason.size() - 3))) << status.Reason;
        else
            EXPECT_EQ(status.Reason, c.Reason);
        EXPECT_EQ(picture.Width, 0u);
        EXPECT_TRUE(picture.Rgba.empty());
    }
}

// Gives each test a new directory of its own, so the names used inside can't clash with another
// test or a parallel run.
class ImageFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/lumivo-image-files-XXXXXX";
        // A fatal failure here skips the test body and leaves m_Dir unset, so no file is created
        // in a wrong place.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_Dir); }
    fs::path m_Dir;
};

TEST_F(ImageFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
    const Bytes png = ReadFixture("rgba.png");
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // truncate extends it.
    std::ofstream(m_Dir / "large.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    // Larger than the limit, although it starts like a valid image (sparse, so cheap).
    ASSERT_EQ(truncate((m_Dir / "large.png").c_str(), off_t(kMaxImageFileBytes) + 1), 0);
    // A plain open of a FIFO for reading blocks until a writer appears, and none does here: a
    // reader that did so would hang the test, not fail it.
    ASSERT_EQ(mkfifo((m_Dir / "fifo.png").c_str(), 0600), 0); // must not wait for a writer
    fs::create_directories(m_Dir / "dir.png");
    struct Case {
        std::string Path;
        ImageFault Fault;
        std::string Reason;
    };
    // The names end in .png whatever the path is, so the kind of file has to decide. One byte over
    // the limit is still printed as 32.0 MiB because of rounding. A missing parent directory
    // counts as not found, just like a missing file.
    const Case cases[] = {
        {(m_Dir / "missing.png").string(), ImageFault::NotFound, "not found"},
        {(m_Dir / "missing" / "x.png").string(), ImageFault::NotFound, "not found"},
        {(m_Dir / "dir.png").string(), ImageFault::NotAFile, "is a directory"},
        {(m_Dir / "fifo.png").string(), ImageFault::NotAFile, "not a regular file"},
        {"/dev/zero", ImageFault::NotAFile, "not a regular file"},
        {(m_Dir / "large.png").string(), ImageFault::TooLarge, "too large: a file of 32.0 MiB, the limit is 32 MiB"},
        {"", ImageFault::NotFound, "not found: no file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        DecodedImage picture;
        const ImageStatus status = LoadImageFile(c.Path.c_str(), &picture);
        EXPECT_EQ(status.Fault, c.Fault);
        EXPECT_EQ(status.Reason, c.Reason);
    }
    // Exactly at the limit is read (and then refused only as an image).
    Bytes bytes;
    // Takes off the single extra byte, which shows that the limit itself is allowed. ReadImageFile
    // is called directly because decoding this zero-padded file is not the point.
    ASSERT_EQ(truncate((m_Dir / "large.png").c_str(), off_t(kMaxImageFileBytes)), 0);
    EXPECT_TRUE(ReadImageFile((m_Dir / "large.png").c_str(), &bytes).Ok());
    EXPECT_EQ(bytes.size(), kMaxImageFileBytes);
}

using lumivo::test::AddressSpaceInUse;
using lumivo::test::kAddressSpaceCanBeLimited;

// A header may claim 4096x4096 over a few bytes: the data is found missing before the
// picture's 64 MiB are taken. Each file is decoded in a child process whose address
// space has room for 32 MiB more, so a decoder that allocates first runs out of memory
// instead of finding the file cut.
TEST(ImageMemoryDeathTest, ClaimedPicturesTakeNoMemoryBeforeTheirDataIsThere) {
    if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "address space cannot be limited under this sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto claim4096 = [](Bytes b, size_t widthAt, size_t heightAt, bool wide) {
        return wide ? WithLe32(WithLe32(b, widthAt, 4096), heightAt, 4096)
                    : WithLe16(WithLe16(b, widthAt, 4096), heightAt, 4096);
    };
    const Bytes rle8 = ReadFixture("rle8.bmp");
    const struct {
        const char* What;
        Bytes Data;
    } cases[] = {
        {"BMP rows", claim4096(ReadFixture("rgb24.bmp"), 18, 22, true)},
        {"BMP run-length data without its end code", claim4096(Cut(rle8, rle8.size() - 2), 18, 22, true)},
        {"TGA pixels", claim4096(ReadFixture("rgb24.tga"), 12, 14, false)},
        {"TGA run-length packets", claim4096(ReadFixture("rle32.tga"), 12, 14, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto decodeInChild = [&] {
            mallopt(M_ARENA_MAX, 1); // no further arena reserves address space of its own
            const uint64_t inUse = AddressSpaceInUse();
            const rlimit limit{inUse + (uint64_t{32} << 20), inUse + (uint64_t{32} << 20)};
            if (inUse == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
            DecodedImage picture;
            const ImageStatus status = DecodeImage(c.Data.data(), c.Data.size(), &picture);
            std::_Exit(status.Fault == ImageFault::Truncated ? 0 : 10 + int(status.Fault));
        };
        EXPECT_EXIT(decodeInChild(), ::testing::ExitedWithCode(0), "");
    }
}

// Run-length TGA at its densest, a packet of a run of 128 for every 128 pixels, is the
// least data the check before the picture's memory accepts: one byte less is refused.
TEST(ImageRefusals, RunLengthTgaHoldsOnePacketForEach128Pixels) {
    Bytes tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 24, 0x20}; // 256x1, 24-bit
    for (int packet = 0; packet < 2; ++packet)
        tga.insert(tga.end(), {0xFF, 30, 20, 10}); // 128 times blue 30, green 20, red 10
    DecodedImage picture;
    ASSERT_TRUE(DecodeImage(tga.data(), tga.size(), &picture).Ok());
    EXPECT_EQ(picture.Width, 256u);
    EXPECT_EQ(Bytes(picture.Rgba.end() - 4, picture.Rgba.end()), (Bytes{10, 20, 30, 255}));
    const Bytes cut = Cut(tga, tga.size() - 1);
    EXPECT_EQ(DecodeImage(cut.data(), cut.size(), &picture).Reason, "truncated TGA");
}

// The fuzzers' seeds (tests/fuzz/corpus/<format>) are named for their sizes and must
// decode to them; the inputs kept from fuzzing runs beside them ("regression-...")
// must simply be survived.
TEST(ImageCorpus, SeedsDecodeToTheirSizesAndRegressionsAreSurvived) {
    const fs::path corpus = LUMIVO_IMAGE_CORPUS_DIR;
    // Counts the seeds really checked, so that an emptied or renamed corpus can't pass by checking
    // nothing.
    int seeds = 0;
    for (const char* format : {"png", "jpeg", "bmp", "tga", "gif"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(corpus / format)) {
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(name);
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            DecodedImage picture;
            // Decoding comes before the name is examined, so regression inputs go through the
            // decoder too. Their status is ignored: returning at all is what they must do.
            const ImageStatus status = DecodeImage(bytes.data(), bytes.size(), &picture);
            unsigned w = 0, h = 0;
            // The size follows the last dash: a name like "gray-7x5.png" gives w = 7 and h = 5. A
            // name without a readable size is treated like a regression input and not counted.
            const size_t dash = name.rfind('-');
            if (name.starts_with("regression-") || dash == std::string::npos ||
                std::sscanf(name.c_str() + dash + 1, "%ux%u.", &w, &h) != 2)
                continue;
            ++seeds;
            // Ends the whole test at the first seed that is refused, so later seeds go unchecked
            // until it is dealt with.
            ASSERT_TRUE(status.Ok()) << status.Reason;
            EXPECT_EQ(picture.Width, w);
            EXPECT_EQ(picture.Height, h);
        }
    }
    EXPECT_GE(seeds, 25);
}

} // namespace
} // namespace lumivo::image
