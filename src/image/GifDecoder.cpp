// The first frame of a GIF, through stb_image (compiled into this file only, static
// linkage, GIF alone, every allocation bounded). stb reads past the end of its data
// as zeros, so the block structure up to the end of the first frame's data is walked
// here first: a cut-off file is refused, not drawn half empty. A first frame smaller
// than the canvas (encoders crop it to what is drawn) leaves the rest clear, as
// browsers and viewers show it; stb paints it with the opaque background colour.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/FormatDecoders.h"

namespace {

void* BoundedMalloc(size_t size) { return size <= lumivo::image::kMaxDecoderAllocation ? std::malloc(size) : nullptr; }
void* BoundedRealloc(void* p, size_t size) {
    return size <= lumivo::image::kMaxDecoderAllocation ? std::realloc(p, size) : nullptr;
}

} // namespace

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 8192
#define STBI_MALLOC(size) BoundedMalloc(size)
#define STBI_REALLOC(p, size) BoundedRealloc(p, size)
#define STBI_FREE(p) std::free(p)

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
#include <stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace lumivo::image {
namespace {

struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

ImageStatus Truncated() { return Refuse(ImageFault::Truncated, "truncated GIF"); }
ImageStatus Corrupt(const char* what) { return Refuse(ImageFault::Corrupt, std::string("corrupt GIF: ") + what); }

// Where the first frame lies on the canvas.
struct FrameArea {
    uint32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// Walks header, extensions and the first frame up to the end of its data, and notes
// where the frame lies.
ImageStatus CheckStructure(const uint8_t* bytes, size_t size, FrameArea* area) {
    if (size < 13) return Truncated();
    size_t pos = 13;
    if (bytes[10] & 0x80) pos += size_t{3} << ((bytes[10] & 7) + 1); // global colour table
    const auto skipSubBlocks = [&]() {
        while (pos < size) {
            const uint8_t length = bytes[pos++];
            if (length == 0) return true;
            pos += length;
        }
        return false;
    };
    while (pos < size) {
        const uint8_t block = bytes[pos++];
        if (block == 0x21) { // extension: a label, then sub-blocks
            if (pos >= size) return Truncated();
            ++pos;
            if (!skipSubBlocks()) return Truncated();
        } else if (block == 0x2C) { // the first frame
            if (size - pos < 10) return Truncated();
            *area = {ReadLe16(bytes + pos), ReadLe16(bytes + pos + 2), ReadLe16(bytes + pos + 4),
                     ReadLe16(bytes + pos + 6)};
            const uint8_t flags = bytes[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += size_t{3} << ((flags & 7) + 1); // local colour table
            if (pos >= size) return Truncated();
            ++pos; // the code size
            return skipSubBlocks() ? ImageStatus{} : Truncated();
        } else if (block == 0x3B) {
            return Corrupt("no frame");
        } else {
            return Corrupt("an unknown block");
        }
    }
    return Truncated();
}

// Clears every texel outside the frame's area (stb refuses a frame that leaves the canvas).
void ClearOutside(const FrameArea& area, DecodedImage* picture) {
    const uint32_t width = picture->Width;
    const uint32_t left = std::min(area.Left, width), right = std::min(area.Left + area.Width, width);
    for (uint32_t y = 0; y < picture->Height; ++y) {
        uint8_t* row = picture->Rgba.data() + size_t{y} * width * 4;
        if (y < area.Top || y - area.Top >= area.Height) {
            std::memset(row, 0, size_t{width} * 4);
            continue;
        }
        std::memset(row, 0, size_t{left} * 4);
        std::memset(row + size_t{right} * 4, 0, size_t{width - right} * 4);
    }
}

} // namespace

ImageStatus DecodeGif(const uint8_t* bytes, size_t size, DecodedImage* out) {
    if (size < 6 || (std::memcmp(bytes, "GIF87a", 6) != 0 && std::memcmp(bytes, "GIF89a", 6) != 0))
        return Refuse(ImageFault::NotAnImage, "not an image");
    if (size >= 10) {
        if (ImageStatus status = CheckDimensions("GIF", ReadLe16(bytes + 6), ReadLe16(bytes + 8)); !status.Ok())
            return status;
    }
    FrameArea area;
    if (ImageStatus status = CheckStructure(bytes, size, &area); !status.Ok()) return status;
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4));
    if (!pixels) return Corrupt("undecodable frame data");
    if (width != ReadLe16(bytes + 6) || height != ReadLe16(bytes + 8)) return Corrupt("a frame of another size");
    DecodedImage picture;
    if (ImageStatus status = AllocatePicture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &picture);
        !status.Ok())
        return status;
    std::memcpy(picture.Rgba.data(), pixels.get(), picture.Rgba.size());
    ClearOutside(area, &picture);
    *out = std::move(picture);
    return {};
}

} // namespace lumivo::image
