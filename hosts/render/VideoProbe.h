// What a video background is, as ffprobe reads it: the facts that set the clip.
#pragma once

#include <optional>
#include <string>

#include "FrameRate.h"
#include "Options.h"

namespace lumivo::render {

struct VideoInfo {
    FrameSize size;         // as displayed: a non-square pixel aspect is applied to the width
    FrameRate rate;         // the stream's own rate, exactly
    double seconds = 0;     // its length: frames / rate where the container counts the frames
    std::string audioCodec; // of the first audio stream; empty when there is none
};

// For a --background naming a video file: its facts. Nothing for a colour, a gradient, a
// missing file or a still picture (one frame). Throws UsageError, in one line, for a file
// that ffprobe cannot read as a picture or video, and RenderError when ffprobe is missing.
std::optional<VideoInfo> ProbeVideoBackground(const std::string& source);

// Parses ffprobe's "-of default" output (exposed for tests).
std::optional<VideoInfo> ParseProbeOutput(const std::string& text);

} // namespace lumivo::render
