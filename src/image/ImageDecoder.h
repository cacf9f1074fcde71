// Sprite images from files: the limits every decoder keeps, the decoded picture, and
// why an image was refused, in words a host can show as they are. The lowest layer:
// it knows nothing of the device or the engine, so hosts can check a file with the
// very code the engine will load it with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivo::image {

// Files larger than this are refused before decoding.
inline constexpr size_t kMaxImageFileBytes = size_t{32} << 20;
// Images wider or higher than this, or with more pixels than kMaxImagePixels, are refused.
inline constexpr uint32_t kMaxImageDimension = 8192;
inline constexpr uint64_t kMaxImagePixels = uint64_t{16} << 20;
// No single allocation of a decoder may exceed this.
inline constexpr size_t kMaxDecoderAllocation = size_t{64} << 20;

struct DecodedImage {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint8_t> Rgba; // Width x Height texels, 4 bytes each (red first), rows top to bottom
};

enum class ImageFault {
    None,
    NotFound,    // no such file
    NotAFile,    // a directory, a device, a pipe
    Unreadable,  // the file exists but cannot be read
    NotAnImage,  // no image format we know of
    Unsupported, // a format, or a form of one, that is not decoded
    TooLarge,    // beyond the limits above (the file or the picture)
    Truncated,   // the data ends before the picture does
    Corrupt,     // the data contradicts its own format
    OutOfMemory, // memory within the limits could not be had
};

// The outcome of reading or decoding. Reason is one short phrase for a message after
// the file's name, e.g. "too large: 20000x20000, the limit is 8192x8192".
struct ImageStatus {
    ImageFault Fault = ImageFault::None;
    std::string Reason;

    bool Ok() const { return Fault == ImageFault::None; }
};

// Decodes a PNG, JPEG, BMP, TGA or GIF (its first frame) held in memory into 8-bit
// RGBA; the format is told by the content, never by a name. The bytes in the file are
// the texels: no gamma or colour-profile conversion. out is written only on success.
// Thread-safe; reads nothing but the bytes given.
ImageStatus DecodeImage(const uint8_t* bytes, size_t size, DecodedImage* out);

// Reads a whole regular file of at most kMaxImageFileBytes (UTF-8 path). Devices,
// pipes and directories are refused without blocking.
ImageStatus ReadImageFile(const char* path, std::vector<uint8_t>* out);

// ReadImageFile, then DecodeImage.
ImageStatus LoadImageFile(const char* path, DecodedImage* out);

} // namespace lumivo::image
