// Still images in: host frames, decoding a background picture (PNG, JPEG, BMP, TGA) with
// limits on its size, and scaling it to cover the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Options.h"
#include "PictureNames.h"

namespace lumivo::cli {

// Host frames are 4 bytes per pixel in the order blue, green, red, alpha.
struct Frame {
    FrameSize size;
    std::vector<uint8_t> bgra;

    explicit Frame(FrameSize frameSize)
        : size(frameSize), bgra(static_cast<size_t>(frameSize.width) * frameSize.height * 4) {}
    uint8_t* Pixel(int x, int y) { return bgra.data() + (static_cast<size_t>(y) * size.width + x) * 4; }
    const uint8_t* Pixel(int x, int y) const { return bgra.data() + (static_cast<size_t>(y) * size.width + x) * 4; }
};

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Throws RenderError naming the file when it cannot be read or is unreasonably large.
RgbaImage DecodeImageFile(const std::string& path);

// Scales the image to fill the frame without distortion (the overflow is cropped
// equally on both sides) and stores it as BGRA with alpha 255.
void CoverFrame(const RgbaImage& image, Frame& frame);

} // namespace lumivo::cli
