// The one translation unit that compiles stb's image decoder for the studio.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include "StbImage.h"

// Pictures come from the user's folder: refuse absurd dimensions before allocating.
#define STBI_MAX_DIMENSIONS lumivo::studio::kMaxPictureSide
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>

namespace lumivo::studio {

bool DecodeRgba(const std::string& bytes, std::vector<uint8_t>& rgba, int& width, int& height) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) return false;
    rgba.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return width > 0 && height > 0;
}

} // namespace lumivo::studio
