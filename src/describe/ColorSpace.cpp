/*
 * Turns "#rrggbb" into linear light: each pair of digits becomes a byte, is scaled to 0..1 and
 * passes through the sRGB curve.
 */
#include "describe/ColorSpace.h"

#include <cmath>

namespace lumivo::describe {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool ParseHexColor(std::string_view text, Rgb* out) {
    if (text.size() != 7 || text[0] != '#') return false;
    // Collected locally, so a bad digit leaves *out untouched.
    Rgb rgb{};
    for (int i = 0; i < 3; ++i) {
        const int hi = HexDigit(text[size_t(1 + 2 * i)]), lo = HexDigit(text[size_t(2 + 2 * i)]);
        if (hi < 0 || lo < 0) return false;
        // "80" gives 128, about 0.502 encoded and 0.216 linear.
        rgb[size_t(i)] = SrgbToLinear(static_cast<float>(hi * 16 + lo) / 255.0f);
    }
    *out = rgb;
    return true;
}

float SrgbToLinear(float encoded) {
    const double c = encoded;
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

} // namespace lumivo::describe
