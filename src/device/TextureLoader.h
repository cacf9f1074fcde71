// Loading particle images: a bounded file read, a decoder limited in size and
// formats (PNG and BMP), and the texture and view made from the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/Device.h"

namespace lumivo::device {

// Files larger than this are refused before decoding.
inline constexpr size_t kMaxImageFileBytes = size_t{32} << 20;
// Images wider or higher than this, or with more pixels than kMaxImagePixels, are refused.
inline constexpr uint32_t kMaxImageDimension = 8192;
inline constexpr uint64_t kMaxImagePixels = uint64_t{16} << 20;
// No single allocation of the decoder may exceed this.
inline constexpr size_t kMaxDecoderAllocation = size_t{64} << 20;

struct DecodedImage {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint8_t> Rgba; // Width x Height texels, 4 bytes each (red first), rows top to bottom
};

// Decodes a PNG or BMP held in memory into 8-bit RGBA. E_INVALIDARG for null
// arguments, E_FAIL for data that is not a decodable image, E_OUTOFMEMORY for an
// image above the limits or memory that cannot be had. out is written only on success.
// Thread-safe.
Result DecodeImage(const uint8_t* bytes, size_t size, DecodedImage* out);

// Reads a whole regular file of at most kMaxImageFileBytes (UTF-8 path). Devices,
// pipes and directories are refused without blocking. E_FAIL when it cannot be read,
// E_OUTOFMEMORY when it is too large.
Result ReadImageFile(const char* path, std::vector<uint8_t>* out);

// Loads an image file into an immutable R8G8B8A8Unorm texture of its size (first
// channel red; the sampler reads the bytes as linear values 0..1, top level only) and
// makes its shader-resource view. On any failure *out is left as it was.
Result LoadTextureFromFile(Device* device, const wchar_t* path, Ref<ShaderResourceView>* out);

} // namespace lumivo::device
