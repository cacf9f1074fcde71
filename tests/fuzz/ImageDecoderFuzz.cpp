// libFuzzer target over the image decoder the texture loader uses. Besides the
// sanitizers, it checks what a successful decode promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "device/TextureLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo::device;
    DecodedImage image;
    // libFuzzer may pass a null pointer for an empty input; the decoder must refuse it.
    const Result result = DecodeImage(data ? data : reinterpret_cast<const uint8_t*>(""), size, &image);
    if (Succeeded(result)) {
        const bool sane = image.Width >= 1 && image.Height >= 1 && image.Width <= kMaxImageDimension &&
                          image.Height <= kMaxImageDimension &&
                          uint64_t{image.Width} * image.Height <= kMaxImagePixels &&
                          image.Rgba.size() == size_t{image.Width} * image.Height * 4;
        if (!sane) std::abort();
    } else if (image.Width != 0 || !image.Rgba.empty()) {
        std::abort(); // a failed decode must leave the output alone
    }
    return 0;
}
