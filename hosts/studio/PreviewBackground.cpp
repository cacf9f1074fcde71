// Preview backgrounds; pictures decoded with stb (StbImage.cpp) and sampled nearest.
#include "PreviewBackground.h"

#include <cstdlib>
#include <stdexcept>

#include "StbImage.h"

namespace lumivo::studio {

// Turns the page's background text into a colour, a checkerboard or a decoded picture, and paints
// it over a whole frame. Parse does the checking and the slow work once, so Fill only computes
// pixels and can run for every frame. Empty text keeps the defaults, which are opaque black. A
// picture is stored as R, G, B, A at its own size and is scaled and reordered to B, G, R while
// filling.
PreviewBackground PreviewBackground::Parse(const std::string& text, const StudioFolder& folder) {
    PreviewBackground background;
    if (text.empty()) return background;
    if (text == "checker") {
        background.m_Kind = Kind::Checker;
    } else if (text.rfind("color:", 0) == 0 && text.size() == 12 &&
               text.find_first_not_of("0123456789abcdefABCDEF", 6) == std::string::npos) {
        // The test above left exactly six hex digits, so strtoul cannot fail: "color:ff8000" gives
        // 0xff8000, stored as blue 0, green 0x80, red 0xff.
        const unsigned long rgb = std::strtoul(text.c_str() + 6, nullptr, 16);
        background.m_Bgr[0] = static_cast<uint8_t>(rgb & 255);
        background.m_Bgr[1] = static_cast<uint8_t>((rgb >> 8) & 255);
        background.m_Bgr[2] = static_cast<uint8_t>((rgb >> 16) & 255);
    } else if (text.rfind("picture:", 0) == 0) {
        const std::string bytes = folder.Read(text.substr(8), 64u << 20);
        background.m_Kind = Kind::Picture;
        if (!DecodeRgba(bytes, background.m_Picture, background.m_PictureWidth, background.m_PictureHeight))
            throw std::runtime_error("'" + text.substr(8) + "' is not a picture the studio can read");
    } else {
        throw std::runtime_error("background '" + text + "' is not color:rrggbb, checker or picture:NAME");
    }
    return background;
}

// The caller sizes bgra to at least width * height * 4 bytes; it is not resized here.
void PreviewBackground::Fill(std::vector<uint8_t>& bgra, int width, int height) const {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bgra.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = row + x * 4;
            if (m_Kind == Kind::Colour) {
                pixel[0] = m_Bgr[0], pixel[1] = m_Bgr[1], pixel[2] = m_Bgr[2];
            } else if (m_Kind == Kind::Checker) {
                // Squares of 16 pixels: (0,0) gives 0x66, (16,0) gives 0x99, (16,16) gives 0x66
                // again.
                const uint8_t grey = ((x / 16 + y / 16) & 1) ? 0x99 : 0x66;
                pixel[0] = pixel[1] = pixel[2] = grey;
            } else {
                // Rounds down, so the index stays below the picture's width: 1920 wide into 1280,
                // x = 1279 reads column 1918. The product is taken in 64 bits.
                const int px = static_cast<int>(static_cast<long long>(x) * m_PictureWidth / width);
                const int py = static_cast<int>(static_cast<long long>(y) * m_PictureHeight / height);
                const uint8_t* source = m_Picture.data() + (static_cast<size_t>(py) * m_PictureWidth + px) * 4;
                pixel[0] = source[2], pixel[1] = source[1], pixel[2] = source[0];
            }
            pixel[3] = 255;
        }
    }
}

} // namespace lumivo::studio
