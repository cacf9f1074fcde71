// libFuzzer target over one image decoder, chosen at build time by LUMIVO_FUZZ_DECODER
// (DecodePng, DecodeJpeg, DecodeBmp, DecodeTga, DecodeGif, or DecodeImage, which tells
// the format itself). Besides the sanitizers, it checks what a decode promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/FormatDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo::image;
    DecodedImage image;
    // libFuzzer may pass a null pointer for an empty input.
    const ImageStatus status = LUMIVO_FUZZ_DECODER(data ? data : reinterpret_cast<const uint8_t*>(""), size, &image);
    if (status.Ok()) {
        const bool sane = image.Width >= 1 && image.Height >= 1 && image.Width <= kMaxImageDimension &&
                          image.Height <= kMaxImageDimension &&
                          uint64_t{image.Width} * image.Height <= kMaxImagePixels &&
                          image.Rgba.size() == size_t{image.Width} * image.Height * 4;
        if (!sane) std::abort();
    } else if (image.Width != 0 || !image.Rgba.empty() || status.Reason.empty() ||
               status.Reason.find('\n') != std::string::npos) {
        std::abort(); // a refusal leaves the output alone and says why, in one line
    }
    return 0;
}
