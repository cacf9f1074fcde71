// The decoder of each format, reached through DecodeImage (which tells the format from
// the first bytes) and directly by the fuzz targets, and the checks they share. Each
// writes *out only on success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/ImageDecoder.h"

namespace lumivo::image {

ImageStatus DecodePng(const uint8_t* bytes, size_t size, DecodedImage* out);
ImageStatus DecodeJpeg(const uint8_t* bytes, size_t size, DecodedImage* out);
ImageStatus DecodeBmp(const uint8_t* bytes, size_t size, DecodedImage* out);
ImageStatus DecodeTga(const uint8_t* bytes, size_t size, DecodedImage* out);
ImageStatus DecodeGif(const uint8_t* bytes, size_t size, DecodedImage* out);

// Whether the bytes start like a TGA header (the format has no signature).
bool LooksLikeTga(const uint8_t* bytes, size_t size);

inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

ImageStatus Refuse(ImageFault fault, std::string reason);

// Data (a file) above kMaxImageFileBytes: "too large: a file of 40.5 MiB, the limit is 32 MiB".
ImageStatus DataTooLarge(uint64_t size);

// The check every decoder makes on the size its header claims, before any pixel
// memory is taken: zero sides are corrupt, sides or a pixel count above the limits
// too large. format names the format in the message ("PNG").
ImageStatus CheckDimensions(const char* format, uint64_t width, uint64_t height);

// Sizes picture for width x height texels (checked by CheckDimensions), all zero.
ImageStatus AllocatePicture(uint32_t width, uint32_t height, DecodedImage* picture);

} // namespace lumivo::image
