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

// The scale filter's options that turn a video's YUV into the colours it shows: its
// tagged matrix and range, or untagged the convention players follow (BT.709 from 720
// lines up, BT.601 below; limited range). colorSpace and colorRange as ffprobe names them.
std::string DecodeColourOptions(const std::string& colorSpace, const std::string& colorRange, int height);

// DecodeColourOptions for the first video stream of the file, as ffprobe reads it.
std::string ProbeDecodeColour(const std::string& path);

// Parses ffprobe's "-of default" output (exposed for tests).
std::optional<VideoInfo> ParseProbeOutput(const std::string& text);

} // namespace lumivo::cli
