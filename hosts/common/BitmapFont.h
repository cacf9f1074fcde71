// A tiny built-in 5x7 pixel font for text drawn into frames (the contact sheet's labels, the
// plugins' messages in the picture): letters, digits and a little punctuation, ASCII only.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumivo::host {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

// Pixels of 4 bytes, blue first (as the engine's frames), rows tightly packed.
struct BgraCanvas {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

struct TextColour {
    uint8_t r = 0, g = 0, b = 0;
};

// Width in pixels of the text at this scale (one blank column between glyphs).
int TextWidth(std::string_view text, int scale);

// Draws the text, opaque, with its top-left corner at (x, y); pixels outside the canvas are
// skipped, and a character without a glyph is drawn as "?".
void DrawText(const BgraCanvas& canvas, int x, int y, std::string_view text, int scale, TextColour colour);

} // namespace lumivo::host
