// ffprobe of a background file and the reading of its report.
#include "VideoProbe.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "Errors.h"
#include "PictureNames.h"
#include "Subprocess.h"

namespace lumivo::cli {
namespace {

using Section = std::map<std::string, std::string>;

// An absent key reads as an empty string, which the number readers below turn into 0, so a missing
// field and an unreadable one look the same to callers.
std::string Value(const Section& section, const std::string& key) {
    const auto it = section.find(key);
    return it == section.end() ? std::string() : it->second;
}

// The whole text must be digits: "1920" gives 1920, while "N/A", "12x" or nothing gives 0, which
// callers take as unknown.
long long Whole(const Section& section, const std::string& key) {
    const std::string text = Value(section, key);
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' ? value : 0;
}

double Seconds(const Section& section) {
    const std::string text = Value(section, "duration");
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan", so the finite test is needed; 0 stands for an unknown
    // duration.
    return !text.empty() && *end == '\0' && std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// "N:D" as ffprobe writes a pixel aspect; 1 when absent or unknown ("0:1").
double PixelAspect(const Section& stream) {
    std::string text = Value(stream, "sample_aspect_ratio");
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return 1.0;
    // Swapping the colon for a slash lets the frame rate parser read the ratio: "64:45" becomes
    // "64/45", about 1.42.
    text[colon] = '/';
    FrameRate aspect;
    return ParseFrameRate(text, &aspect) ? aspect.Value() : 1.0;
}

std::string RunProbe(const std::string& path) {
    if (!FindProgram("ffprobe"))
        throw RenderError("the background " + path +
                          " needs ffprobe (part of ffmpeg) to read it, and it is not "
                          "installed (apt-get install ffmpeg)");
    // "file:" keeps ffprobe from reading the name as a protocol or an option.
    const auto probe = Subprocess::Start({"ffprobe", "-v", "quiet", "-show_entries",
                                          "stream=codec_type,codec_name,width,height,sample_aspect_ratio,r_frame_rate,"
                                          "avg_frame_rate,nb_frames,duration:stream_disposition=attached_pic:"
                                          "format=duration",
                                          "-of", "default", "file:" + path},
                                         Subprocess::Pipe::FromStdout);
    // The pipe is read to its end before Finish. A probe that failed shows up only as text without
    // a usable video stream, which ParseProbeOutput answers with nothing.
    std::string text;
    char chunk[4096];
    for (size_t got; (got = probe->Read(chunk, sizeof chunk)) > 0;)
        text.append(chunk, got);
    probe->Finish();
    return text;
}

} // namespace

// Works in two passes: the lines are sorted into one map per section, then the streams are picked
// from the maps. Unusable input gives nothing rather than an exception; ProbeVideoBackground words
// the error.
std::optional<VideoInfo> ParseProbeOutput(const std::string& text) {
    std::vector<Section> streams;
    Section format;
    Section* current = nullptr;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line == "[STREAM]") {
            // Growing the vector may move the earlier maps, but current is set anew here, so no
            // stale pointer is written through.
            current = &streams.emplace_back();
        } else if (line == "[FORMAT]") {
            current = &format;
        } else if (line.rfind("[/", 0) == 0) {
            // After a closing tag, lines belong to no section and are dropped until the next
            // opening one.
            current = nullptr;
        } else if (const size_t equals = line.find('='); current && equals != std::string::npos) {
            (*current)[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }

    // These point into streams, which must not grow from here on.
    const Section* video = nullptr;
    const Section* audio = nullptr;
    for (const Section& stream : streams) {
        const std::string type = Value(stream, "codec_type");
        // Cover art in a music file is a picture, not the video.
        if (type == "video" && !video && Value(stream, "DISPOSITION:attached_pic") != "1") video = &stream;
        if (type == "audio" && !audio) audio = &stream;
    }
    if (!video) return std::nullopt;
    VideoInfo info;
    info.size = FrameSize{static_cast<int>(Whole(*video, "width")), static_cast<int>(Whole(*video, "height"))};
    // Only the width is stretched, giving the size in square pixels: 720 wide at 64:45 becomes
    // 1024.
    info.size.width = static_cast<int>(std::lround(info.size.width * PixelAspect(*video)));
    if (!ParseFrameRate(Value(*video, "r_frame_rate"), &info.rate) &&
        !ParseFrameRate(Value(*video, "avg_frame_rate"), &info.rate))
        return std::nullopt;
    const long long frames = Whole(*video, "nb_frames");
    // The frame count is preferred: 250 frames at 25 a second make 10 seconds. Without one, the
    // stream's own duration is used, then the container's.
    info.seconds =
        frames > 0 ? info.rate.SecondsOf(frames) : (Seconds(*video) > 0.0 ? Seconds(*video) : Seconds(format));
    // Fields that were missing or unreadable arrive here as 0 and are refused.
    if (info.size.width < 1 || info.size.height < 1 || info.seconds <= 0.0) return std::nullopt;
    if (audio) info.audioCodec = Value(*audio, "codec_name");
    return info;
}

std::string DecodeColourOptions(const std::string& colorSpace, const std::string& colorRange, int height) {
    static const std::map<std::string, std::string> matrices = {
        {"bt709", "bt709"},    {"smpte170m", "bt601"},     {"bt470bg", "bt601"}, {"bt2020nc", "bt2020"},
        {"bt2020c", "bt2020"}, {"smpte240m", "smpte240m"}, {"fcc", "fcc"},
    };
    const auto tagged = matrices.find(colorSpace);
    // A tag outside the table, or none, leaves the choice to the height: untagged 1080 lines give
    // "in_color_matrix=bt709:in_range=tv". An unknown height counts as 0 and so gets bt601.
    const std::string matrix = tagged != matrices.end() ? tagged->second : height >= 720 ? "bt709" : "bt601";
    return "in_color_matrix=" + matrix + ":in_range=" + (colorRange == "pc" ? "pc" : "tv");
}

std::string ProbeDecodeColour(const std::string& path) {
    const auto probe =
        Subprocess::Start({"ffprobe", "-v", "quiet", "-select_streams", "v:0", "-show_entries",
                           "stream=color_space,color_range,height", "-of", "default=nw=1", "file:" + path},
                          Subprocess::Pipe::FromStdout);
    std::string text;
    char chunk[1024];
    for (size_t got; (got = probe->Read(chunk, sizeof chunk)) > 0;)
        text.append(chunk, got);
    probe->Finish();
    // "nw=1" leaves out the section tags, and a single stream is selected, so one map is enough.
    Section stream;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (const size_t equals = line.find('='); equals != std::string::npos)
            stream[line.substr(0, equals)] = line.substr(equals + 1);
    return DecodeColourOptions(Value(stream, "color_space"), Value(stream, "color_range"),
                               static_cast<int>(Whole(stream, "height")));
}

std::optional<VideoInfo> ProbeVideoBackground(const RenderOptions& options) {
    if (options.transparent) return std::nullopt;
    const std::string& source = options.background;
    std::error_code error;
    // The error code overload keeps a colour or gradient text from throwing. These tests come
    // before the probe, so such backgrounds work without ffprobe installed.
    if (!std::filesystem::is_regular_file(source, error) || IsDecodableImageName(source) || IsFfmpegPictureName(source))
        return std::nullopt;
    const std::optional<VideoInfo> info = ParseProbeOutput(RunProbe(source));
    if (!info) throw UsageError("--background " + source + ": not a picture or video that ffmpeg can read");
    // A one-frame "video" is a picture in a container of its own.
    if (info->seconds * info->rate.Value() < 1.5) return std::nullopt;
    // One frame at 25 a second lasts 0.04 seconds, a product of 1; two frames give 2. The limit of
    // 1.5 lies between, leaving room for rounded durations.
    return info;
}

} // namespace lumivo::cli
