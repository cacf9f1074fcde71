// Background picture decoding and scaling through stb_image and stb_image_resize.
#include "ImageFiles.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <stb_image.h>
#include <stb_image_resize.h>

#include "Errors.h"

namespace lumivo::cli {
namespace {

// Turns a picture file into RGBA pixels and fits such pixels to a frame. Decoding reads the size
// first and allocates pixels only once the size is within the limits; when stb cannot read the
// size, the PNG header is read by hand to tell an oversized picture from a broken one. Fitting
// works on the decoded image: it picks a centred crop, scales it to the frame and swaps red and
// blue for the frame's byte order.
std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string TooLarge(const std::string& path, int width, int height) {
    return "image " + path + " is too large: " + SizeText(width, height) + ", the limit is " +
           std::to_string(kMaxBackgroundSide) + " a side and " + std::to_string(kMaxBackgroundMegapixels) +
           " megapixels";
}

// The size a PNG header states. stb gives up on sizes beyond its own limit without saying
// why, and that case deserves its reason.
bool PngHeaderSize(FILE* file, int* width, int* height) {
    // Signature in bytes 0 to 7, chunk length in 8 to 11, the type IHDR in 12 to 15, then width at
    // 16 and height at 20.
    unsigned char header[24];
    std::rewind(file);
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::rewind(file);
    if (!read || std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0)
        return false;
    const auto big = [&](int at) {
        // The top byte is widened first: shifted by 24 as a plain int, a value of 128 or more
        // would overflow.
        return (static_cast<uint32_t>(header[at]) << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) |
               header[at + 3];
    };
    // Larger values would not fit the int results; the caller's width and height stay as they
    // were.
    if (big(16) > 0x7FFFFFFFu || big(20) > 0x7FFFFFFFu) return false;
    *width = static_cast<int>(big(16));
    *height = static_cast<int>(big(20));
    return true;
}

} // namespace

RgbaImage DecodeImageFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw RenderError("cannot open image " + path + ": " + std::strerror(errno));
    int width = 0;
    int height = 0;
    int channels = 0;
    const auto tooLarge = [&] {
        // The product is taken in 64 bits, so two large sides cannot overflow it.
        return width > kMaxBackgroundSide || height > kMaxBackgroundSide ||
               static_cast<long long>(width) * height > kMaxBackgroundPixels;
    };
    if (!stbi_info_from_file(file, &width, &height, &channels)) {
        const std::string reason = stbi_failure_reason();
        // tooLarge sees width and height by reference, so it must run after PngHeaderSize has
        // filled them in.
        const bool large = PngHeaderSize(file, &width, &height) && tooLarge();
        std::fclose(file);
        throw RenderError(large ? TooLarge(path, width, height) : "cannot decode image " + path + ": " + reason);
    }
    if (width < 1 || height < 1 || tooLarge()) {
        std::fclose(file);
        throw RenderError(TooLarge(path, width, height));
    }
    // The 4 asks for RGBA whatever the file holds, which is what the copy below counts on.
    stbi_uc* pixels = stbi_load_from_file(file, &width, &height, &channels, 4);
    std::fclose(file);
    if (!pixels) throw RenderError("cannot decode image " + path + ": " + stbi_failure_reason());
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return image;
}

void CoverFrame(const RgbaImage& image, Frame& frame) {
    const int fw = frame.size.width;
    const int fh = frame.size.height;
    // The largest centred crop of the image with the frame's aspect ratio.
    int cropW = image.width;
    // For a 1920x1080 frame, a 4000x3000 image gives cropH 2250, which fits: the crop is 4000x2250
    // from y0 375. A 4000x1000 image also gives 2250, which is too tall, so cropH becomes 1000 and
    // cropW 1777.
    int cropH = static_cast<int>(static_cast<long long>(image.width) * fh / fw);
    if (cropH > image.height) {
        cropH = image.height;
        cropW = static_cast<int>(static_cast<long long>(image.height) * fw / fh);
    }
    // The divisions round down and can reach 0 for a very thin image; a crop needs at least one
    // pixel each way.
    cropW = std::clamp(cropW, 1, image.width);
    cropH = std::clamp(cropH, 1, image.height);
    const int x0 = (image.width - cropW) / 2;
    const int y0 = (image.height - cropH) / 2;
    const uint8_t* source = image.rgba.data() + (static_cast<size_t>(y0) * image.width + x0) * 4;

    std::vector<uint8_t> scaled(static_cast<size_t>(fw) * fh * 4);
    // No scaling needed, but the rows are still copied singly, as a source row is image.width wide
    // and may be longer than the crop.
    if (cropW == fw && cropH == fh) {
        for (int y = 0; y < fh; ++y)
            std::memcpy(scaled.data() + static_cast<size_t>(y) * fw * 4,
                        source + static_cast<size_t>(y) * image.width * 4, static_cast<size_t>(fw) * 4);
    } else {
        // The input stride is the whole image's row, which steps over the cropped-off sides; the
        // output stride 0 means tightly packed rows.
        stbir_resize_uint8_srgb(source, cropW, cropH, image.width * 4, scaled.data(), fw, fh, 0, 4, 3, 0);
    }
    for (size_t i = 0; i < scaled.size(); i += 4) {
        frame.bgra[i + 0] = scaled[i + 2];
        frame.bgra[i + 1] = scaled[i + 1];
        frame.bgra[i + 2] = scaled[i + 0];
        frame.bgra[i + 3] = 255;
    }
}

} // namespace lumivo::cli
