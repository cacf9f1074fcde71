// Telling the format from the first bytes and handing the data to its decoder; naming
// the formats we recognise but do not decode, so that a refusal says what the file is.
#include <cstdio>
#include <cstring>
#include <new>

#include "image/FormatDecoders.h"

namespace lumivo::image {
namespace {

// The length is passed in because several signatures contain zero bytes, which would end a C
// string early. The size test comes first, so short data gives false and is not read past its end.
bool StartsWith(const uint8_t* bytes, size_t size, const void* prefix, size_t length, size_t at = 0) {
    return size >= at + length && std::memcmp(bytes + at, prefix, length) == 0;
}

// The bits per sample of a TIFF's first picture, 0 when its directory cannot be read.
unsigned TiffBitsPerSample(const uint8_t* bytes, size_t size) {
    // Read before the size check below, so the caller must already have matched the four signature
    // bytes.
    const bool little = bytes[0] == 'I';
    const auto u16 = [&](size_t at) -> unsigned {
        return little ? ReadLe16(bytes + at) : static_cast<unsigned>(bytes[at] << 8 | bytes[at + 1]);
    };
    const auto u32 = [&](size_t at) -> uint32_t {
        return little ? ReadLe32(bytes + at) : uint32_t{u16(at)} << 16 | u16(at + 2);
    };
    if (size < 8) return 0;
    const size_t directory = u32(4);
    // The first test keeps the subtraction in the second from wrapping when the offset points past
    // the data.
    if (directory > size || size - directory < 2) return 0;
    const unsigned entries = u16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        const size_t entry = directory + 2 + size_t{i} * 12;
        // This cannot wrap: the first entry starts at most at size, and each later one only after
        // 12 bytes were found for the one before.
        if (size - entry < 12) return 0;
        if (u16(entry) != 258) continue; // BitsPerSample
        // Up to two 16-bit values fit in the entry's own four-byte field. With three, as for RGB,
        // the field holds an offset to them instead, and the first value stands for all.
        if (u32(entry + 4) <= 2) return u16(entry + 8);
        const size_t values = u32(entry + 8);
        // The check for 8 bytes above keeps size - 2 from wrapping.
        return values <= size - 2 ? u16(values) : 0;
    }
    return 1; // the field's default
}

// A name for a format we do not decode, or null.
const char* UnsupportedFormat(const uint8_t* bytes, size_t size, char* text, size_t capacity) {
    // May return text itself, so the result is good only as long as the caller's buffer.
    if (StartsWith(bytes, size, "II*\0", 4) || StartsWith(bytes, size, "MM\0*", 4)) {
        const unsigned bits = TiffBitsPerSample(bytes, size);
        if (bits == 0) return "a TIFF";
        std::snprintf(text, capacity, "a %u-bit TIFF", bits);
        return text;
    }
    if (StartsWith(bytes, size, "RIFF", 4) && StartsWith(bytes, size, "WEBP", 4, 8)) return "a WebP image";
    if (StartsWith(bytes, size, "ftypavif", 8, 4) || StartsWith(bytes, size, "ftypavis", 8, 4)) return "an AVIF image";
    // Seven letters only, so every brand starting with "hei" matches, such as heic and heix.
    if (StartsWith(bytes, size, "ftyphei", 7, 4) || StartsWith(bytes, size, "ftypmif1", 8, 4)) return "a HEIF image";
    if (StartsWith(bytes, size, "\0\0\0\x0CjP  ", 8) || StartsWith(bytes, size, "\xFF\x4F\xFF\x51", 4))
        return "a JPEG 2000 image";
    if (StartsWith(bytes, size, "\xFF\x0A", 2) || StartsWith(bytes, size, "\0\0\0\x0CJXL ", 8))
        return "a JPEG XL image";
    if (StartsWith(bytes, size, "8BPS", 4)) return "a Photoshop document";
    if (StartsWith(bytes, size, "qoif", 4)) return "a QOI image";
    if (StartsWith(bytes, size, "\x76\x2F\x31\x01", 4)) return "an OpenEXR image";
    if (StartsWith(bytes, size, "DDS ", 4)) return "a DDS texture";
    // (Cursor files, 0 0 2 0, start like a true-colour TGA: not named here.)
    if (StartsWith(bytes, size, "\0\0\1\0", 4)) return "an icon file";
    if (StartsWith(bytes, size, "%PDF", 4)) return "a PDF document";
    // The whitespace after the digit is required, so that text merely starting with "P1" is not
    // taken for an image.
    if (size >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
        (bytes[2] == '\n' || bytes[2] == ' ' || bytes[2] == '\r' || bytes[2] == '\t'))
        return "a PNM image";
    return nullptr;
}

// The order matters: TGA has no signature and is recognised only by a plausible header, so it is
// tried after every format that has one. Otherwise a file of another kind could be taken for a
// TGA.
ImageStatus Dispatch(const uint8_t* bytes, size_t size, DecodedImage* out) {
    if (size == 0) return Refuse(ImageFault::NotAnImage, "not an image: the file is empty");
    if (StartsWith(bytes, size, "\x89PNG\r\n\x1A\n", 8)) return DecodePng(bytes, size, out);
    if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) return DecodeJpeg(bytes, size, out);
    if (StartsWith(bytes, size, "BM", 2)) return DecodeBmp(bytes, size, out);
    if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6))
        return DecodeGif(bytes, size, out);
    char text[64];
    if (const char* format = UnsupportedFormat(bytes, size, text, sizeof text))
        return Refuse(ImageFault::Unsupported, std::string("unsupported: ") + format);
    if (LooksLikeTga(bytes, size)) return DecodeTga(bytes, size, out);
    return Refuse(ImageFault::NotAnImage, "not an image");
}

} // namespace

ImageStatus DecodeImage(const uint8_t* bytes, size_t size, DecodedImage* out) {
    // Null bytes with a size of 0 are let through, as an empty vector may give them; Dispatch then
    // reports an empty file.
    if (!out || (!bytes && size > 0)) return Refuse(ImageFault::NotAnImage, "no data");
    // Also keeps the size within an int, which the GIF decoder's cast for stb relies on.
    if (size > kMaxImageFileBytes) return DataTooLarge(size);
    try {
        return Dispatch(bytes, size, out);
    } catch (const std::bad_alloc&) {
        // AllocatePicture already turns its own failure into a status; this covers other
        // allocations that throw, such as those for the reason strings.
        return Refuse(ImageFault::OutOfMemory, "out of memory");
    }
}

} // namespace lumivo::image
