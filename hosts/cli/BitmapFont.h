// A tiny built-in 5x7 pixel font for the contact sheet's labels: capital letters (small
// letters are drawn as capitals), digits and a little punctuation.
#pragma once

#include <string_view>

#include "Background.h"
#include "ImageFiles.h"

namespace lumivo::cli {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

// Width in pixels of the text at this scale (one blank column between glyphs).
int TextWidth(std::string_view text, int scale);

// Draws the text with its top-left corner at (x, y); pixels outside the frame are skipped.
void DrawText(Frame& frame, int x, int y, std::string_view text, int scale, Colour colour);

} // namespace lumivo::cli
