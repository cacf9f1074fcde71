// What a video background is, as ffprobe reads it: the facts that set the clip.
#pragma once

#include <optional>
#include <string>

#include "FrameRate.h"
#include "Options.h"

namespace lumivo::cli {

// For a --background naming a video file: its facts. Nothing for a colour, a gradient, a
// missing file, a still picture (one frame) or a transparent background. Throws UsageError, in one line, for a file
// that ffprobe cannot read as a picture or video, and RenderError when ffprobe is missing.
std::optional<VideoInfo> ProbeVideoBackground(const RenderOptions& options);

// Parses ffprobe's "-of default" output (exposed for tests).
std::optional<VideoInfo> ParseProbeOutput(const std::string& text);

} // namespace lumivo::cli
