// The video encoders lumivo-render drives through ffmpeg, and the knobs users get on them:
// the codec (where the container takes it), its quality (--crf) and its speed
// (--encoder-preset). One table of facts, read by the option checks and by the encoder's
// command line, so that lumivo-farm's join encodes exactly as a direct render.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumivo::cli {

enum class OutputKind;

enum class VideoCodec { Default, H264, H265, Vp9, Av1, ProRes };

struct EncoderOptions {
    VideoCodec codec = VideoCodec::Default; // Default: the container's usual one
    std::optional<int> crf;
    std::string preset; // empty: the codec's default
};

// True for the options above (--codec, --crf, --encoder-preset): they concern only the
// encoder, never a frame's pixels.
bool IsEncoderOption(const std::string& flag);

// h264, h265 (or hevc), vp9, av1, prores, in any letter case. Throws UsageError.
VideoCodec ParseVideoCodec(const std::string& flag, const std::string& text);

// The codec a video output is encoded with: the one asked for, else the container's.
VideoCodec EffectiveCodec(OutputKind kind, VideoCodec asked);

// The ffmpeg encoder of a codec ("libx264"), and its name as users give it ("h264").
const char* EncoderName(VideoCodec codec);
const char* CodecName(VideoCodec codec);

// Throws UsageError when the knobs do not fit the output: a codec the container cannot
// hold, transparency a codec cannot carry, a quality or speed out of the codec's range,
// or knobs for an output that is not a video.
void CheckEncoderOptions(const EncoderOptions& encoder, OutputKind kind, bool transparent);

// ffmpeg's output options for the video stream (codec, quality, speed, pixel format).
std::vector<std::string> VideoCodecArgs(OutputKind kind, bool transparent, const EncoderOptions& encoder);

} // namespace lumivo::cli
