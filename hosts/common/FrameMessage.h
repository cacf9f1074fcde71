// A short message drawn into a frame, where an editor's user looks: light text on a dark band at
// the top left, sized to the frame, the rest of the frame left as it is.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumivo::host {

// Draws text into width x height pixels of 4 bytes, blue first; a text too long for the frame
// is drawn small and cut at its right edge.
void DrawFrameMessage(uint8_t* bgra, int width, int height, std::string_view text);

} // namespace lumivo::host
