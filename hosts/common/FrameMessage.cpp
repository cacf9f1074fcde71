// The message band: the largest whole scale at which the text fits the width, at most a
// twenty-fifth of the frame's height per line, never below one.
#include "FrameMessage.h"

#include <algorithm>
#include <cstddef>

#include "BitmapFont.h"

namespace lumivo::host {
namespace {

constexpr TextColour kMessageColour{255, 236, 160};
constexpr uint8_t kBandLevel = 24;

int MessageScale(int width, int height, std::string_view text) {
    int scale = std::max(1, height / (25 * kGlyphHeight));
    while (scale > 1 && TextWidth(text, scale) + 4 * scale > width)
        --scale;
    return scale;
}

} // namespace

void DrawFrameMessage(uint8_t* bgra, int width, int height, std::string_view text) {
    if (!bgra || width <= 0 || height <= 0 || text.empty()) return;
    const int scale = MessageScale(width, height, text);
    const int margin = 2 * scale;
    const int bandRight = std::min(width, TextWidth(text, scale) + 2 * margin);
    const int bandBottom = std::min(height, kGlyphHeight * scale + 2 * margin);
    for (int y = 0; y < bandBottom; ++y) {
        uint8_t* pixel = bgra + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < bandRight; ++x, pixel += 4) {
            pixel[0] = pixel[1] = pixel[2] = kBandLevel;
            pixel[3] = 255;
        }
    }
    DrawText(BgraCanvas{bgra, width, height}, margin, margin, text, scale, kMessageColour);
}

} // namespace lumivo::host
