// Each codec's ffmpeg settings and ranges. The defaults of H.264 in MP4, VP9 in WebM and
// ProRes in MOV are the settings every earlier release wrote, so those files stay the same.
#include "VideoCodecs.h"

#include <strings.h>

#include <algorithm>
#include <array>

#include "Errors.h"
#include "Options.h"

namespace lumivo::cli {
namespace {

// Turns the encoder options and the output container into ffmpeg arguments, and refuses
// combinations that do not fit. One table row per codec holds its names, limits and defaults,
// while ContainerCodecs says which codecs a container takes. CheckEncoderOptions and
// VideoCodecArgs both settle an unset codec through EffectiveCodec, so they judge and write the
// same one. The check must come first: VideoCodecArgs passes the quality and preset on without
// testing them.
struct CodecFacts {
    VideoCodec codec;
    const char* name;    // as users give it
    const char* encoder; // ffmpeg's
    bool alpha;          // carries transparency
    int defaultCrf;      // -1: no --crf
    // Means something only where defaultCrf is not negative.
    int maxCrf;
    // --encoder-preset: the names, or else speeds from 0 to maxSpeed.
    std::vector<std::string> presets;
    // Read only when presets is empty; -1 then means the codec takes no --encoder-preset.
    int maxSpeed;
    // Kept as text, as it goes to ffmpeg unchanged, whether a name or a speed.
    const char* defaultPreset;
};

const std::vector<std::string> kX26xPresets = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                               "medium",    "slow",      "slower",   "veryslow"};

// Built on the first call, which copies kX26xPresets, so that list must be constructed by then.
const std::array<CodecFacts, 5>& Codecs() {
    static const std::array<CodecFacts, 5> codecs = {{
        {VideoCodec::H264, "h264", "libx264", false, 18, 51, kX26xPresets, 0, "medium"},
        {VideoCodec::H265, "h265", "libx265", false, 20, 51, kX26xPresets, 0, "medium"},
        // libvpx's -cpu-used: 0 is the slowest and best.
        {VideoCodec::Vp9, "vp9", "libvpx-vp9", true, 32, 63, {}, 8, "4"},
        // libaom's -cpu-used, as libvpx's.
        {VideoCodec::Av1, "av1", "libaom-av1", false, 35, 63, {}, 8, "6"},
        {VideoCodec::ProRes, "prores", "prores_ks", true, -1, 0, {}, -1, ""},
    }};
    return codecs;
}

const CodecFacts& Facts(VideoCodec codec) {
    for (const CodecFacts& facts : Codecs())
        if (facts.codec == codec) return facts;
    // VideoCodec::Default has no row and gets the first one, H.264. Callers that need the
    // container's own codec go through EffectiveCodec before coming here.
    return Codecs()[0];
}

// The codecs each container holds, its usual one first.
std::vector<VideoCodec> ContainerCodecs(OutputKind kind) {
    // The order matters: EffectiveCodec takes the first entry as the default, and error messages
    // list them in this order. An empty list marks an output that is not video.
    switch (kind) {
    case OutputKind::Mp4:
        return {VideoCodec::H264, VideoCodec::H265, VideoCodec::Av1};
    case OutputKind::Webm:
        return {VideoCodec::Vp9, VideoCodec::Av1};
    case OutputKind::Mov:
        return {VideoCodec::ProRes, VideoCodec::H264, VideoCodec::H265};
    default:
        return {};
    }
}

std::string ContainerName(OutputKind kind) {
    // Every kind but MP4 and WebM reads as MOV, so ask only for kinds that have codecs.
    return kind == OutputKind::Mp4 ? "MP4" : kind == OutputKind::Webm ? "WebM" : "MOV";
}

std::string CodecList(OutputKind kind) {
    std::string list;
    for (VideoCodec codec : ContainerCodecs(kind))
        list += (list.empty() ? "" : ", ") + std::string(Facts(codec).name);
    return list;
}

} // namespace

bool IsEncoderOption(const std::string& flag) {
    return flag == "--codec" || flag == "--crf" || flag == "--encoder-preset";
}

VideoCodec ParseVideoCodec(const std::string& flag, const std::string& text) {
    // The one alias; the table's names are matched below, also in any letter case.
    // VideoCodec::Default is never returned, as it stands for no --codec given.
    if (strcasecmp(text.c_str(), "hevc") == 0) return VideoCodec::H265;
    for (const CodecFacts& facts : Codecs())
        if (strcasecmp(text.c_str(), facts.name) == 0) return facts.codec;
    throw UsageError(flag + " must be h264, h265, vp9, av1 or prores, not '" + text + "'");
}

VideoCodec EffectiveCodec(OutputKind kind, VideoCodec asked) {
    if (asked != VideoCodec::Default) return asked;
    const std::vector<VideoCodec> codecs = ContainerCodecs(kind);
    // Stays Default for outputs that are not video, for which VideoCodecArgs returns no arguments.
    return codecs.empty() ? VideoCodec::Default : codecs.front();
}

const char* EncoderName(VideoCodec codec) { return Facts(codec).encoder; }

const char* CodecName(VideoCodec codec) { return Facts(codec).name; }

void CheckEncoderOptions(const EncoderOptions& encoder, OutputKind kind, bool transparent) {
    // Whether any encoder option was given: pictures refuse them all, but pass when none is set.
    const bool knobs = encoder.codec != VideoCodec::Default || encoder.crf || !encoder.preset.empty();
    const std::vector<VideoCodec> codecs = ContainerCodecs(kind);
    if (codecs.empty()) {
        if (knobs) throw UsageError("--codec, --crf and --encoder-preset are for video output (.mp4, .webm, .mov)");
        return;
    }
    const VideoCodec codec = EffectiveCodec(kind, encoder.codec);
    const CodecFacts& facts = Facts(codec);
    // A codec picked by default is always in the list, so this stops only one that was asked for:
    // vp9 in .mp4 is refused with "give h264, h265, av1 or another container".
    if (std::find(codecs.begin(), codecs.end(), codec) == codecs.end())
        throw UsageError(ContainerName(kind) + " does not hold " + facts.name + "; give " + CodecList(kind) +
                         " or another container");
    // Applies to the default codec as well: a transparent .mp4 fails even with no encoder option
    // given.
    if (transparent && !facts.alpha)
        throw UsageError(std::string(facts.name) + " has no transparency: for --background transparent write " +
                         "VP9 in .webm, ProRes in .mov or PNG");
    // Must precede the range check, since ProRes has a maxCrf of 0 and --crf 0 would pass there.
    if (encoder.crf && facts.defaultCrf < 0)
        throw UsageError(std::string("--crf does not apply to ") + facts.name + ", which has fixed quality profiles");
    if (encoder.crf && (*encoder.crf < 0 || *encoder.crf > facts.maxCrf))
        throw UsageError("--crf for " + std::string(facts.name) + " must be from 0 to " + std::to_string(facts.maxCrf) +
                         ", not " + std::to_string(*encoder.crf));
    // Nothing below sees an empty preset, which would pass the digits test and make std::stoi
    // throw.
    if (encoder.preset.empty()) return;
    if (!facts.presets.empty()) {
        if (std::find(facts.presets.begin(), facts.presets.end(), encoder.preset) == facts.presets.end())
            throw UsageError("--encoder-preset for " + std::string(facts.name) +
                             " is one of ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, "
                             "veryslow, not '" +
                             encoder.preset + "'");
        return;
    }
    if (facts.maxSpeed < 0) throw UsageError(std::string("--encoder-preset does not apply to ") + facts.name);
    // At most two digits keeps std::stoi from overflowing. With a maxSpeed of 8, "8" and "08"
    // pass, "10" is over the limit, and "100" or "-1" is not accepted as a number at all.
    const bool digits =
        encoder.preset.size() <= 2 && encoder.preset.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(encoder.preset) > facts.maxSpeed)
        throw UsageError("--encoder-preset for " + std::string(facts.name) + " is a speed from 0 (slowest, best) to " +
                         std::to_string(facts.maxSpeed) + ", not '" + encoder.preset + "'");
}

std::vector<std::string> VideoCodecArgs(OutputKind kind, bool transparent, const EncoderOptions& encoder) {
    const VideoCodec codec = EffectiveCodec(kind, encoder.codec);
    const CodecFacts& facts = Facts(codec);
    // For ProRes this is "-1" and the preset is empty; its arguments use neither.
    const std::string crf = std::to_string(encoder.crf.value_or(facts.defaultCrf));
    const std::string preset = encoder.preset.empty() ? facts.defaultPreset : encoder.preset;
    switch (codec) {
    case VideoCodec::H264:
        // faststart moves the index to the front of the file, so playback can begin before all of
        // it has arrived.
        return {"-c:v", "libx264", "-preset", preset, "-crf", crf, "-pix_fmt", "yuv420p", "-movflags", "+faststart"};
    case VideoCodec::H265:
        // x265's frame threads change its output: fixed, as ffmpeg's -threads is for the others.
        return {"-c:v",      "libx265",   "-preset", preset, "-crf",         crf,
                "-pix_fmt",  "yuv420p",   "-tag:v",  "hvc1", "-x265-params", "log-level=error:frame-threads=4:pools=8",
                "-movflags", "+faststart"};
    case VideoCodec::Vp9:
        // A bitrate of 0 makes -crf set a constant quality instead of a quality under a bitrate
        // cap. The alpha plane is written only when asked for.
        return {"-c:v", "libvpx-vp9", "-crf", crf,       "-b:v", "0",        "-deadline",
                "good", "-cpu-used",  preset, "-row-mt", "1",    "-pix_fmt", transparent ? "yuva420p" : "yuv420p"};
    case VideoCodec::Av1: {
        std::vector<std::string> args = {"-c:v",      "libaom-av1", "-crf",    crf, "-b:v",     "0",
                                         "-cpu-used", preset,       "-row-mt", "1", "-pix_fmt", "yuv420p"};
        // The flag belongs to the MP4 writer, so AV1 in WebM goes without it.
        if (kind == OutputKind::Mp4) args.insert(args.end(), {"-movflags", "+faststart"});
        return args;
    }
    case VideoCodec::ProRes:
        // ProRes 4444 keeps the alpha; 422 HQ is the usual intermediate without it.
        if (transparent) return {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le"};
        return {"-c:v", "prores_ks", "-profile:v", "hq", "-pix_fmt", "yuv422p10le"};
    case VideoCodec::Default:
        break;
    }
    return {};
}

} // namespace lumivo::cli
