// Image decoding through stb_image, compiled into this file only (static linkage, so
// no other copy in a host can clash), restricted to PNG and BMP from memory, with the
// decoder's dimensions and every allocation bounded.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "device/TextureLoader.h"

namespace {

void* BoundedMalloc(size_t size) { return size <= lumivo::device::kMaxDecoderAllocation ? std::malloc(size) : nullptr; }
void* BoundedRealloc(void* p, size_t size) {
    return size <= lumivo::device::kMaxDecoderAllocation ? std::realloc(p, size) : nullptr;
}
void BoundedFree(void* p) { std::free(p); }

} // namespace

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 8192
#define STBI_MALLOC(size) BoundedMalloc(size)
#define STBI_REALLOC(p, size) BoundedRealloc(p, size)
#define STBI_FREE(p) BoundedFree(p)

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#pragma clang diagnostic ignored "-Wsign-compare"
#pragma clang diagnostic ignored "-Wimplicit-fallthrough"
#pragma clang diagnostic ignored "-Wmissing-field-initializers"
#pragma clang diagnostic ignored "-Wunused-parameter"
#pragma clang diagnostic ignored "-Wunused-but-set-variable"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wtype-limits"
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace lumivo::device {
namespace {

struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

uint32_t ReadBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// stb_image reads past the end of a BMP as zeros, so a file of a few bytes that claims
// millions of pixels would be decoded in full. A BMP is refused when it is shorter
// than its headers plus its rows, or has a pixel depth no BMP has. Only provable
// shortness counts: the pixel data cannot start before the end of the headers.
bool BmpIsMalformed(const uint8_t* bytes, size_t size) {
    if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    if (size < 18) return true;
    const uint32_t headerSize = ReadLe32(bytes + 14);
    if (headerSize != 12 && headerSize < 40) return false; // the decoder refuses these
    if (size - 14 < headerSize) return true;
    uint64_t width, height, bitsPerPixel;
    if (headerSize == 12) {
        width = ReadLe16(bytes + 18);
        height = ReadLe16(bytes + 20);
        bitsPerPixel = ReadLe16(bytes + 24);
    } else {
        const auto w = static_cast<int32_t>(ReadLe32(bytes + 18));
        const auto h = static_cast<int32_t>(ReadLe32(bytes + 22));
        width = w < 0 ? 0 : static_cast<uint64_t>(w);
        height = h < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(h)) : static_cast<uint64_t>(h);
        bitsPerPixel = ReadLe16(bytes + 28);
        const uint32_t compression = ReadLe32(bytes + 30);
        if (compression == 1 || compression == 2) return false; // run-length: the decoder refuses it
    }
    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return true;
    }
    if (width > kMaxImageDimension || height > kMaxImageDimension) return false; // refused by size anyway
    const uint64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return uint64_t{14} + headerSize + rowBytes * height > size;
}

// stb_image appends each IDAT chunk to a buffer it allocates on the first non-empty
// one, with memcpy, also for an empty chunk before that: a copy to a null pointer,
// which is undefined behaviour. Empty IDAT chunks carry no data, so such files are
// decoded from a copy without them (a cut-off empty chunk at the end goes with the
// rest of the file). Any other byte string is left alone.
bool DropEmptyImageData(const uint8_t* bytes, size_t size, std::vector<uint8_t>* copy) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return false;
    const auto walk = [&](bool write) {
        bool found = false;
        size_t pos = 8;
        while (size - pos >= 8) {
            const uint32_t length = ReadBe32(bytes + pos);
            if (length == 0 && std::memcmp(bytes + pos + 4, "IDAT", 4) == 0) {
                found = true;
                pos += std::min<size_t>(12, size - pos);
                continue;
            }
            if (length > size - pos - 8 || size - pos - 8 - length < 4) break; // cut off: left to the decoder
            if (write) copy->insert(copy->end(), bytes + pos, bytes + pos + 12 + length);
            pos += size_t{length} + 12;
        }
        if (write) copy->insert(copy->end(), bytes + pos, bytes + size);
        return found;
    };
    if (!walk(false)) return false;
    copy->assign(bytes, bytes + 8);
    walk(true);
    return true;
}

} // namespace

Result DecodeImage(const uint8_t* bytes, size_t size, DecodedImage* out) {
    if (!bytes || !out) return E_INVALIDARG;
    if (size == 0) return E_FAIL;
    if (size > kMaxImageFileBytes) return E_OUTOFMEMORY;
    std::vector<uint8_t> cleaned;
    try {
        if (DropEmptyImageData(bytes, size, &cleaned)) {
            bytes = cleaned.data();
            size = cleaned.size();
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (BmpIsMalformed(bytes, size)) return E_FAIL;
    const int length = static_cast<int>(size);

    // The header alone decides whether the image is small enough to decode at all.
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels)) return E_FAIL;
    if (width <= 0 || height <= 0) return E_FAIL;
    if (static_cast<uint32_t>(width) > kMaxImageDimension || static_cast<uint32_t>(height) > kMaxImageDimension ||
        uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) > kMaxImagePixels)
        return E_OUTOFMEMORY;

    int decodedWidth = 0, decodedHeight = 0, fileChannels = 0;
    std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_memory(bytes, length, &decodedWidth, &decodedHeight, &fileChannels, 4));
    if (!pixels) return E_FAIL;
    if (decodedWidth != width || decodedHeight != height) return E_FAIL;
    try {
        DecodedImage image;
        image.Width = static_cast<uint32_t>(width);
        image.Height = static_cast<uint32_t>(height);
        const size_t count = size_t{image.Width} * image.Height * 4;
        image.Rgba.assign(pixels.get(), pixels.get() + count);
        *out = std::move(image);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace lumivo::device
