// A rendered frame (B, G, R, A, rows top to bottom) as the bytes of an image file: JPEG
// for the preview (small, quick to make and to show), PNG when the exact bytes matter.
#pragma once

#include <cstdint>
#include <string>

namespace lumivo::studio {

// Throws std::runtime_error when the encoder fails.
std::string EncodeJpeg(const uint8_t* bgra, int width, int height, int quality);
// RGBA, 8 bits a channel, the frame's own alpha.
std::string EncodePng(const uint8_t* bgra, int width, int height);

} // namespace lumivo::studio
