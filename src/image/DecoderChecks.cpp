// The checks and messages every format decoder shares.
#include <cinttypes>
#include <cstdio>
#include <new>

#include "image/FormatDecoders.h"

namespace lumivo::image {

ImageStatus Refuse(ImageFault fault, std::string reason) { return ImageStatus{fault, std::move(reason)}; }

ImageStatus DataTooLarge(uint64_t size) {
    char text[96];
    // One decimal is shown, so a file one byte over the limit, 33554433 bytes, reads as 32.0 MiB
    // against 32 MiB.
    std::snprintf(text, sizeof text, "too large: a file of %.1f MiB, the limit is %zu MiB", double(size) / (1 << 20),
                  kMaxImageFileBytes >> 20);
    return Refuse(ImageFault::TooLarge, text);
}

ImageStatus CheckDimensions(const char* format, uint64_t width, uint64_t height) {
    char text[160];
    if (width == 0 || height == 0) {
        std::snprintf(text, sizeof text, "corrupt %s: its header gives a size of %" PRIu64 "x%" PRIu64, format, width,
                      height);
        return Refuse(ImageFault::Corrupt, text);
    }
    // Has to come before the product below: sides of at most 8192 keep it within 2^26, while
    // unchecked sides of 2^32 each would wrap to 0 in 64 bits and pass.
    if (width > kMaxImageDimension || height > kMaxImageDimension) {
        std::snprintf(text, sizeof text, "too large: %" PRIu64 "x%" PRIu64 ", the limit is %ux%u", width, height,
                      kMaxImageDimension, kMaxImageDimension);
        return Refuse(ImageFault::TooLarge, text);
    }
    // Sides that pass alone can fail together: 8192x8192 is 67108864 pixels against a limit of
    // 16777216, which 4096x4096 meets exactly.
    if (width * height > kMaxImagePixels) {
        std::snprintf(text, sizeof text, "too large: %" PRIu64 "x%" PRIu64 ", the limit is %" PRIu64 " pixels", width,
                      height, kMaxImagePixels);
        return Refuse(ImageFault::TooLarge, text);
    }
    return {};
}

ImageStatus AllocatePicture(uint32_t width, uint32_t height, DecodedImage* picture) {
    try {
        // At the pixel limit this is 64 MiB. Width and Height are set only once it succeeds, so
        // they never describe texels that were not allocated.
        picture->Rgba.assign(size_t{width} * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return Refuse(ImageFault::OutOfMemory, "out of memory");
    }
    picture->Width = width;
    picture->Height = height;
    return {};
}

} // namespace lumivo::image
