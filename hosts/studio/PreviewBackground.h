// What the preview shows under the particles: a colour, a checkerboard (where the frame
// would be transparent) or a picture from the studio's folder, scaled to the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "StudioFolder.h"

namespace lumivo::studio {

class PreviewBackground {
  public:
    // "color:rrggbb", "checker" or "picture:NAME" (a file in the folder). Throws
    // std::runtime_error with a one-line message for anything else, or a picture that
    // cannot be read.
    static PreviewBackground Parse(const std::string& text, const StudioFolder& folder);

    // Fills a frame (B, G, R, A, opaque) of that size.
    void Fill(std::vector<uint8_t>& bgra, int width, int height) const;

  private:
    enum class Kind { Colour, Checker, Picture } m_Kind = Kind::Colour;
    uint8_t m_Bgr[3] = {0, 0, 0};
    // The decoded picture, R, G, B, A.
    int m_PictureWidth = 0, m_PictureHeight = 0;
    std::vector<uint8_t> m_Picture;
};

} // namespace lumivo::studio
