// The host picture every benchmark draws over: a smooth, opaque gradient, so that the
// blend has real colours to work on. 0xAARRGGBB pixels, bytes B, G, R, A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivo::bench {

inline std::vector<uint8_t> GradientBackground(int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(40 + (x * 80) / width);  // blue
            p[1] = static_cast<uint8_t>(30 + (y * 60) / height); // green
            p[2] = 50;                                           // red
            p[3] = 255;
        }
    }
    return pixels;
}

} // namespace lumivo::bench
