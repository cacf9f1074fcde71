// Command-line parsing and the checks that every value makes sense.
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <strings.h>

#include "ArgumentReader.h"
#include "Errors.h"
#include "PathText.h"
#include "Presets.h"
#include "VideoProbe.h"

namespace lumivo::render {
namespace {

// Limits that keep memory and run time within reason; the engine itself does not check.
constexpr int kMaxDimension = 8192;
constexpr int kMaxFps = 240;
// Bounds the denominator on its own: a fraction can have an acceptable value and still be refused
// for its terms.
constexpr long long kMaxRateDenominator = 1000000;
// One day. It bounds every time option and the duration taken over from a video background.
constexpr double kMaxSeconds = 86400.0;
constexpr int kMaxParticles = 1000000;
// Checked against the whole clip, before --frames or --shard narrows it.
constexpr long long kMaxFrames = 1000000;
constexpr int kMaxColumns = 64;
constexpr int kMaxTextures = 3;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

bool IsTransparentBackground(const std::string& value) {
    return strcasecmp(value.c_str(), "transparent") == 0 || strcasecmp(value.c_str(), "none") == 0;
}

// Used both for --fps and for a probed video's rate, so a rate taken from a file meets the same
// limits as a typed one. Both ends, 1 and 240, are allowed.
bool RateInRange(FrameRate rate) {
    return rate.Value() >= 1.0 && rate.Value() <= kMaxFps && rate.den <= kMaxRateDenominator;
}

// %g drops trailing zeros, so 5.0 prints as "5" and 2.5 as "2.5".
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

bool IsVideoOutput(OutputKind kind) {
    return kind == OutputKind::Mp4 || kind == OutputKind::Webm || kind == OutputKind::Mov;
}

// A video background sets what the command line left open: the frame size, the rate, the
// length of the clip and of the effect (which then fades out where the clip ends), and
// the audio the output carries.
void AdoptVideoBackground(RenderOptions& options) {
    // "transparent" and "none" are keywords, not files to probe.
    if (options.transparent) return;
    const std::optional<VideoInfo> video = ProbeVideoBackground(options.background);
    // No video found: the options stay as they were.
    if (!video) return;
    const std::string named = "--background " + options.background + ": ";
    // A size from the command line has already passed the same limit in ParseSize.
    if (!options.sizeGiven) {
        if (video->size.width > kMaxDimension || video->size.height > kMaxDimension)
            throw UsageError(named + "its frames are " + std::to_string(video->size.width) + "x" +
                             std::to_string(video->size.height) + ", above the limit of " +
                             std::to_string(kMaxDimension) + " a side; give --size");
        options.size = video->size;
        // Video encoders take even sizes only: the odd last column or row goes.
        if (IsVideoOutput(options.outputKind)) {
            // Clearing the lowest bit turns 1279 into 1278; a side of 1 would become 0, hence the
            // minimum of 2. This relies on the output kind being classified beforehand.
            options.size.width = std::max(2, options.size.width & ~1);
            options.size.height = std::max(2, options.size.height & ~1);
        }
    }
    if (!options.fpsGiven) {
        if (!RateInRange(video->rate))
            throw UsageError(named + "its frame rate " + video->rate.Text() + " is outside 1 to " +
                             std::to_string(kMaxFps) + "; give --fps");
        options.fps = video->rate;
    }
    // The cap touches only the duration: a video of 100000 s gives 86400 here, while backgroundEnd
    // below keeps the true length.
    if (!options.durationGiven) options.duration = std::min(video->seconds, kMaxSeconds);
    options.backgroundEnd = video->seconds;
    options.audioCodec = video->audioCodec;
}

// Uses from_chars, so the decimal sign is a point whatever the locale, and leading blanks are
// refused.
double ParseDouble(const std::string& flag, const std::string& text) {
    double value = 0.0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars does not accept a leading plus, so it is skipped by hand.
    if (!text.empty() && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // Requiring the parse to stop at the end refuses "5s"; the finite check refuses "inf" and
    // "nan", which from_chars reads as numbers.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        throw UsageError(flag + " needs a number, not " + Quote(text));
    return value;
}

// Both bounds are allowed. Zero has to pass because --duration 0 has a meaning of its own, checked
// in CheckOptions.
double ParseSeconds(const std::string& flag, const std::string& text) {
    const double value = ParseDouble(flag, text);
    if (value < 0.0 || value > kMaxSeconds)
        throw UsageError(flag + " must be between 0 and " + std::to_string(static_cast<int>(kMaxSeconds)) +
                         " seconds, not " + text);
    return value;
}

// "WxH" with both parts whole numbers in range.
FrameSize ParseSize(const std::string& flag, const std::string& text) {
    // Splits at the first x: "1280x720" gives "1280" and "720". A second x ends up in the height,
    // where ParseInteger refuses it.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        throw UsageError(flag + " needs WIDTHxHEIGHT, for example 1280x720, not " + Quote(text));
    FrameSize size;
    try {
        const long long w = ParseInteger(flag, text.substr(0, x));
        const long long h = ParseInteger(flag, text.substr(x + 1));
        // The empty text is never shown: the catch below replaces it, so a bad number and a number
        // out of range get the same message.
        if (w < 1 || h < 1 || w > kMaxDimension || h > kMaxDimension) throw UsageError("");
        size.width = static_cast<int>(w);
        size.height = static_cast<int>(h);
    } catch (const UsageError&) {
        throw UsageError(flag + " needs WIDTHxHEIGHT with each side from 1 to " + std::to_string(kMaxDimension) +
                         ", not " + Quote(text));
    }
    return size;
}

Ratio ParseRatio(const std::string& flag, const std::string& text) {
    const size_t colon = text.find(':');
    // Built ahead because three failures share it, including those ParseInteger would word
    // differently.
    const std::string message = flag + " needs X:Y with positive whole numbers, for example 16:9, not " + Quote(text);
    if (colon == std::string::npos) throw UsageError(message);
    try {
        const long long x = ParseInteger(flag, text.substr(0, colon));
        const long long y = ParseInteger(flag, text.substr(colon + 1));
        // The engine's canvas is 1000 * x / y units wide and must fit 32 bits.
        if (x < 1 || y < 1 || x > 2000000 || y > 2000000) throw UsageError(message);
        // At the bound, 2000000:1 makes the canvas 2,000,000,000 units wide, still below the
        // 32-bit maximum of 2,147,483,647. The ratio is kept as typed, not reduced.
        return Ratio{static_cast<int>(x), static_cast<int>(y)};
    } catch (const UsageError&) {
        throw UsageError(message);
    }
}

std::pair<float, float> ParsePosition(const std::string& flag, const std::string& text) {
    const size_t comma = text.find(',');
    const std::string message =
        flag + " needs X,Y as fractions of the frame (0.5,0.5 is the centre), not " + Quote(text);
    if (comma == std::string::npos) throw UsageError(message);
    try {
        const double x = ParseDouble(flag, text.substr(0, comma));
        const double y = ParseDouble(flag, text.substr(comma + 1));
        // Values outside 0 to 1 are allowed, so the emitter may sit off the frame; the limit only
        // stops absurd distances.
        if (std::fabs(x) > 100.0 || std::fabs(y) > 100.0) throw UsageError(message);
        return {static_cast<float>(x), static_cast<float>(y)};
    } catch (const UsageError&) {
        throw UsageError(message);
    }
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    // Without this check the pointer below would start before the text.
    if (text.size() < suffix.size()) return false;
    return strncasecmp(text.c_str() + text.size() - suffix.size(), suffix.c_str(), suffix.size()) == 0;
}

// Where the one frame-number conversion of a sequence name sits, or npos when the name
// has none. Throws for any other use of '%' than "%%".
struct FrameField {
    // npos doubles as "no field": FormatFrameName compares it with its loop index, which never
    // gets that far.
    size_t position = std::string::npos;
    // Counts the whole conversion, from '%' to 'd': 4 for %04d.
    size_t length = 0;
    int width = 0;
};

// Walks the name once. In "frame_%04d.png" it finds position 6, length 4 and width 4; "%d" gives
// width 0, meaning no padding.
FrameField FindFrameField(const std::string& pattern) {
    FrameField field;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // Skipping both characters keeps the second '%' of "%%" from being taken for the start of
        // a field.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        // The bound on j - i admits two digits at most, so width stays below 100; "%123d" stops at
        // the 3 and is refused below.
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && j - i <= 2) {
            width = width * 10 + (pattern[j] - '0');
            ++j;
        }
        // The last condition refuses a second field, since one frame number cannot fill two
        // places.
        if (j >= pattern.size() || pattern[j] != 'd' || field.position != std::string::npos)
            throw UsageError("output " + Quote(pattern) +
                             ": a frame sequence name takes exactly one %d or %0Nd (and %% for a percent sign)");
        field.position = i;
        field.length = j + 1 - i;
        field.width = width;
        // Continues after the 'd'; the loop's own increment steps past it.
        i = j;
    }
    return field;
}

} // namespace

// Checks the options against each other and completes them: it sets the output kind and takes over
// what a video background supplies. The order matters. The kind must be known before the
// background is adopted, because it decides whether sides are made even, and the clip checks need
// the adopted rate and duration. Call it once all flags are read.
void CheckOptions(RenderOptions& options) {
    // Help must work without an output or any other valid combination.
    if (options.help) return;
    if (options.pathSmooth && options.path.empty()) throw UsageError("--path-smooth needs a --path to smooth");
    if (!options.path.empty() && options.position)
        throw UsageError("--path moves the emitter; --position would be ignored: give one of them");
    if (options.output.empty() && options.contactSheet.empty())
        throw UsageError("nothing to do: give -o/--output FILE or --contact-sheet FILE");
    if (options.allPresets && !options.output.empty())
        throw UsageError("--preset all is for --contact-sheet only; pick one effect for -o");
    // Also throws for an unknown extension or a stray '%', before any video is probed.
    if (!options.output.empty()) options.outputKind = ClassifyOutput(options.output);
    // From here on size, rate and duration are final; the checks below see the adopted values.
    AdoptVideoBackground(options);
    if (options.transparent && options.outputKind == OutputKind::Mp4)
        throw UsageError("MP4 has no transparency: for --background " + options.background +
                         " write .webm (VP9 with alpha), .mov (ProRes 4444) or PNG");
    if (options.transparent && !options.contactSheet.empty())
        throw UsageError("a contact sheet needs a background to show the effects on; give a colour or a picture");
    // True only for a plain .png name; a numbered .png name is a sequence and needs a clip.
    const bool oneFrame = options.outputKind == OutputKind::Png;
    if (oneFrame && !options.time)
        throw UsageError("a single .png output renders one frame: give --time SECONDS, or use a name with %d "
                         "(for example frame_%04d.png) for a sequence");
    if (options.time && !oneFrame)
        throw UsageError("--time renders one frame into a .png output; use --start/--end for a clip");
    if (options.time && (options.start || options.end))
        throw UsageError("--time is one frame; it cannot be combined with --start or --end");

    // A contact sheet samples the clip, so it needs one even beside a single-frame output.
    const bool needsClip = !oneFrame || !options.contactSheet.empty();
    if (needsClip) {
        if (options.duration == 0.0 && !options.end)
            throw UsageError("--duration 0 (no looping) needs --end SECONDS to say how long the clip is");
        const ClipRange clip = EffectiveClip(options);
        // With --start 6 and a duration of 5 s the end is 5, so the clip is refused. The message
        // depends on where the end came from: --end, the background video or the effect's
        // duration.
        if (clip.end <= clip.start) {
            if (options.end) throw UsageError("the clip is empty: --end must be later than --start");
            throw UsageError(
                "the clip is empty: --start " + SecondsText(clip.start) + " is not before its end at " +
                SecondsText(clip.end) + " s (" +
                (options.backgroundEnd ? "the length of the background video" : "the effect's --duration") +
                "); give a later --end");
        }
        const long long frames = FrameCount(clip, options.fps);
        if (frames > kMaxFrames)
            throw UsageError("the clip would have more than " + std::to_string(kMaxFrames) + " frames");
        // 0.01 s at 30 fps is 0.3 frames and rounds to 0. A contact sheet alone may be that short,
        // because SheetTimes spreads its samples without counting frames.
        if (frames < 1 && !oneFrame && !options.output.empty())
            throw UsageError("the clip is shorter than one frame at " + options.fps.Text() + " fps");
    }
    const bool video = IsVideoOutput(options.outputKind);
    // The count is that of the full clip, or 0 when a single image needs no clip.
    CheckPieceOptions(options.pieces, options.outputKind == OutputKind::PngSequence, video,
                      needsClip ? FrameCount(EffectiveClip(options), options.fps) : 0);
    // Sizes adopted from a video are already even for these outputs, so this concerns a size that
    // was typed or left at its default.
    if (video && (options.size.width % 2 != 0 || options.size.height % 2 != 0))
        throw UsageError("video output needs an even width and height, not " + std::to_string(options.size.width) +
                         "x" + std::to_string(options.size.height));
    if (!options.pieces.encodeFrames.empty() && !options.contactSheet.empty())
        throw UsageError("--encode-frames joins frames into -o; it makes no contact sheet");
    if (!options.contactSheet.empty() && !EndsWithIgnoringCase(options.contactSheet, ".png"))
        throw UsageError("--contact-sheet writes a PNG: give a name ending in .png, not " +
                         Quote(options.contactSheet));
}

// Shared by the options that take whole numbers; callers add their own range checks. A number too
// large for long long is an error from from_chars, so it is refused rather than wrapped.
long long ParseInteger(const std::string& flag, const std::string& text) {
    long long value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (!text.empty() && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // "12.5" is refused because parsing stops at the point, short of the end.
    if (text.empty() || ec != std::errc() || ptr != end)
        throw UsageError(flag + " needs a whole number, not " + Quote(text));
    return value;
}

// Looks for a frame field before the extension, since "frame_%04d.png" also ends in .png. A
// literal percent sign must be doubled for every kind: "50%%.mp4" is accepted, "50%.mp4" throws.
OutputKind ClassifyOutput(const std::string& path) {
    const FrameField field = FindFrameField(path);
    const bool png = EndsWithIgnoringCase(path, ".png");
    if (field.position != std::string::npos) {
        if (!png) throw UsageError("output " + Quote(path) + ": a frame sequence (a name with %d) must end in .png");
        return OutputKind::PngSequence;
    }
    if (png) return OutputKind::Png;
    if (EndsWithIgnoringCase(path, ".mp4")) return OutputKind::Mp4;
    if (EndsWithIgnoringCase(path, ".webm")) return OutputKind::Webm;
    if (EndsWithIgnoringCase(path, ".mov")) return OutputKind::Mov;
    throw UsageError("output " + Quote(path) +
                     ": unknown kind; use .png (with --time), frame_%04d.png, .mp4, .webm or .mov");
}

// Used for reading and naming sequence files alike, so the same pattern and number always lead to
// the same name. With "frame_%04d.png", 7 gives "frame_0007.png".
std::string FormatFrameName(const std::string& pattern, long long index) {
    const FrameField field = FindFrameField(pattern);
    std::string digits = std::to_string(index);
    // The width is a minimum: 12345 under %04d keeps all five digits.
    if (static_cast<int>(digits.size()) < field.width)
        digits.insert(0, static_cast<size_t>(field.width) - digits.size(), '0');
    std::string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (i == field.position) {
            name += digits;
            // Skips the rest of the conversion; the loop's increment accounts for its last
            // character.
            i += field.length - 1;
        } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            name += '%';
            ++i;
        } else {
            name += pattern[i];
        }
    }
    return name;
}

// Handles one flag and stores its value after checking that value alone. Conflicts between options
// wait for CheckOptions, as later flags may still change them. A repeated flag replaces its
// earlier value, except --texture, which adds to a list.
void ReadOption(ArgumentReader& reader, RenderOptions& options) {
    const std::string& flag = reader.Flag();
    auto value = [&] { return reader.Value(); };
    auto noValue = [&] { reader.NoValue(); };

    if (flag == "-h" || flag == "--help") {
        noValue();
        options.help = true;
    } else if (flag == "-q" || flag == "--quiet") {
        noValue();
        options.quiet = true;
    } else if (flag == "-p" || flag == "--preset") {
        const std::string name = value();
        if (name == "all" || name == "ALL" || name == "All") {
            options.allPresets = true;
        } else if (const auto preset = FindPreset(name)) {
            options.preset = *preset;
            // A single preset given after "all" cancels it, so the last --preset wins.
            options.allPresets = false;
        } else {
            throw UsageError("unknown preset " + Quote(name) + "; choose one of " + PresetList() +
                             ", an index 0 to 6, or all (contact sheet)");
        }
    } else if (flag == "-t" || flag == "--time") {
        options.time = ParseSeconds(flag, value());
    } else if (flag == "--start") {
        options.start = ParseSeconds(flag, value());
    } else if (flag == "--end") {
        options.end = ParseSeconds(flag, value());
    } else if (flag == "-d" || flag == "--duration") {
        options.duration = ParseSeconds(flag, value());
        // Records that the value was typed, even if it equals the default, so a video background
        // does not replace it. The flags for rate and size work the same way.
        options.durationGiven = true;
    } else if (flag == "--fps") {
        const std::string text = value();
        // The rate is parsed straight into the options and may be out of range for a moment; the
        // throw then abandons the parse.
        if (!ParseFrameRate(text, &options.fps) || !RateInRange(options.fps))
            throw UsageError("--fps needs a rate from 1 to " + std::to_string(kMaxFps) +
                             " as N, N/D or a decimal (30, 30000/1001, 23.976), not " + Quote(text));
        options.fpsGiven = true;
    } else if (flag == "-s" || flag == "--size") {
        options.size = ParseSize(flag, value());
        options.sizeGiven = true;
    } else if (flag == "--cell") {
        options.cell = ParseSize(flag, value());
    } else if (flag == "-b" || flag == "--background") {
        options.background = value();
        if (options.background.empty()) throw UsageError("--background needs a colour, gradient or file");
        // Worked out anew for each --background, so a later colour or file undoes an earlier
        // "transparent".
        options.transparent = IsTransparentBackground(options.background);
    } else if (flag == "-n" || flag == "--count") {
        const std::string text = value();
        const long long count = ParseInteger(flag, text);
        if (count < 0 || count > kMaxParticles)
            throw UsageError("--count must be from 0 to " + std::to_string(kMaxParticles) + ", not " + text);
        options.count = static_cast<int>(count);
    } else if (flag == "--particle-size") {
        const std::string text = value();
        const double size = ParseDouble(flag, text);
        if (size < 0.0 || size > 10000.0)
            throw UsageError("--particle-size must be from 0 to 10000 canvas units, not " + text);
        options.particleSize = static_cast<float>(size);
    } else if (flag == "--position") {
        options.position = ParsePosition(flag, value());
    } else if (flag == "--path") {
        std::string error;
        // An empty path is the sign of failure; the reason comes back through the error text.
        options.path = host::ParsePathText(value(), &error);
        if (options.path.empty()) throw UsageError("--path: " + error);
    } else if (flag == "--path-smooth") {
        noValue();
        options.pathSmooth = true;
    } else if (flag == "--texture") {
        const std::string file = value();
        if (file.empty()) throw UsageError("--texture needs a file name");
        // Tested before adding, so three files fit and the fourth is refused.
        if (options.textures.size() >= static_cast<size_t>(kMaxTextures))
            throw UsageError("at most three --texture files");
        options.textures.push_back(file);
    } else if (flag == "--aspect") {
        options.aspect = ParseRatio(flag, value());
    } else if (flag == "-o" || flag == "--output") {
        options.output = value();
        if (options.output.empty()) throw UsageError("-o/--output needs a file name");
    } else if (flag == "--contact-sheet") {
        options.contactSheet = value();
        if (options.contactSheet.empty()) throw UsageError("--contact-sheet needs a file name");
    } else if (flag == "--columns") {
        const std::string text = value();
        const long long columns = ParseInteger(flag, text);
        if (columns < 1 || columns > kMaxColumns)
            throw UsageError("--columns must be from 1 to " + std::to_string(kMaxColumns) + ", not " + text);
        options.columns = static_cast<int>(columns);
    } else if (flag == "--frames") {
        options.pieces.frames = ParseFrameRange(flag, value());
    } else if (flag == "--shard") {
        options.pieces.shard = ParseShard(flag, value());
    } else if (flag == "--start-number") {
        options.pieces.startNumber = ParseStartNumber(flag, value());
    } else if (flag == "--skip-existing") {
        noValue();
        options.pieces.skipExisting = true;
    } else if (flag == "--encode-frames") {
        options.pieces.encodeFrames = value();
        if (options.pieces.encodeFrames.empty()) throw UsageError("--encode-frames needs a PNG sequence name");
    } else if (flag == "--library") {
        options.library = value();
        if (options.library.empty()) throw UsageError("--library needs a path");
    } else if (!flag.empty() && flag[0] == '-') {
        // Reached only when no branch above knew the flag; a leading dash tells a mistyped option
        // from a stray file name.
        throw UsageError("unknown option " + Quote(flag));
    } else {
        throw UsageError("unexpected argument " + Quote(flag) + " (options start with --; the output is -o FILE)");
    }
}

// Reads all arguments before the cross-checks run, so the order of different flags on the command
// line does not affect them.
RenderOptions ParseOptions(const std::vector<std::string>& args) {
    RenderOptions options;
    for (ArgumentReader reader(args); reader.Next();)
        ReadOption(reader, options);
    CheckOptions(options);
    return options;
}

Ratio EffectiveAspect(const RenderOptions& options, FrameSize frame) {
    if (options.aspect) return *options.aspect;
    // Reduces the frame to lowest terms: 1920x1080 has divisor 120 and gives 16:9. At least one
    // side must be non-zero, or this would divide by zero.
    const int divisor = std::gcd(frame.width, frame.height);
    return Ratio{frame.width / divisor, frame.height / divisor};
}

FrameSize EffectiveCell(const RenderOptions& options) {
    if (options.cell) return *options.cell;
    // A quarter of the frame each way, 320x180 for 1280x720. Sides under 4 would divide to 0,
    // hence the minimum of 1.
    return FrameSize{std::max(1, options.size.width / 4), std::max(1, options.size.height / 4)};
}

// An explicit --end replaces the duration as the end. Both are positions on the effect's timeline,
// so --start 2 with a duration of 5 leaves 3 s.
ClipRange EffectiveClip(const RenderOptions& options) {
    ClipRange clip;
    clip.start = options.start.value_or(0.0);
    clip.end = options.end.value_or(options.duration);
    return clip;
}

long long FrameCount(const ClipRange& clip, FrameRate fps) {
    // Rounds to the nearest whole frame, so a product a hair below 150 from floating-point error
    // still gives 150. 2.49 s at 10 fps is 24.9 and gives 25 frames.
    return std::llround((clip.end - clip.start) * fps.Value());
}

// Computed from the index, not by adding steps, so a frame has the same time whichever piece of
// the clip renders it.
double FrameTime(const ClipRange& clip, FrameRate fps, long long index) { return clip.start + fps.SecondsOf(index); }

// Places the samples evenly inside the clip, leaving out both ends. Four columns over 0 to 5 s
// give 1, 2, 3 and 4 s; one column gives the middle, 2.5 s.
std::vector<double> SheetTimes(const ClipRange& clip, int columns) {
    std::vector<double> times;
    for (int k = 0; k < columns; ++k)
        times.push_back(clip.start + (clip.end - clip.start) * static_cast<double>(k + 1) / (columns + 1));
    return times;
}

} // namespace lumivo::render
