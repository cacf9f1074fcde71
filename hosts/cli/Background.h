// What lies under the particles: a solid colour, a vertical gradient, a still picture
// or the frames of a video decoded by ffmpeg.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ImageFiles.h"
#include "Options.h"

namespace lumivo::cli {

struct Colour {
    uint8_t r = 0, g = 0, b = 0;
};

// "#RRGGBB", "#RGB" or a few plain names (black, white, grey, ...); nothing otherwise.
std::optional<Colour> ParseColour(const std::string& text);

class Background {
  public:
    virtual ~Background() = default;
    // Overwrites the whole frame with the background as it is at this time.
    virtual void Fill(Frame& frame, double seconds) = 0;
};

// Builds the background a --background value names at this frame size. fps is the
// rate at which frames will be asked for. Throws UsageError for a malformed value or a
// missing file and RenderError when a file cannot be decoded. A video shows its last
// frame when asked for a time past its end.
std::unique_ptr<Background> CreateBackground(const std::string& source, FrameSize size, FrameRate fps);

} // namespace lumivo::cli
