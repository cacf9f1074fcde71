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
#include "ImageCheck.h"
#include "OptionTable.h"
#include "PathText.h"
#include "PictureNames.h"
#include "Presets.h"

namespace lumivo::cli {
namespace {

// Limits that keep memory and run time within reason; the engine itself does not check.
constexpr int kMaxDimension = 8192;
constexpr int kMaxFps = 240;
// Bounds the denominator of the reduced fraction, which Value() alone would not: two huge numbers
// can still have a quotient between 1 and 240.
constexpr long long kMaxRateDenominator = 1000000;
// One day. It limits each option given in seconds and also caps the length taken over from a
// background video.
constexpr double kMaxSeconds = 86400.0;
constexpr int kMaxParticles = 1000000;
// A limit of its own beside kMaxSeconds: at 240 fps a million frames are reached after about 4167
// seconds, far less than a day.
constexpr long long kMaxFrames = 1000000;
constexpr int kMaxColumns = 64;
constexpr int kMaxTextures = 3;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The whole value has to match, in any case, so a picture file really called "none" needs a path
// such as "./none".
bool IsTransparentBackground(const std::string& value) {
    return strcasecmp(value.c_str(), "transparent") == 0 || strcasecmp(value.c_str(), "none") == 0;
}

// Applied both to --fps and to the rate of a background video, so neither way in can bring a rate
// the other refuses.
bool RateInRange(FrameRate rate) {
    return rate.Value() >= 1.0 && rate.Value() <= kMaxFps && rate.den <= kMaxRateDenominator;
}

// %g drops trailing zeros, so a message says 2.5 where std::to_string would say 2.500000.
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

bool IsVideoOutput(OutputKind kind) {
    return kind == OutputKind::Mp4 || kind == OutputKind::Webm || kind == OutputKind::Mov;
}

// What the command line gave, and a video background what it left open: the frame size,
// the rate, the length of the clip and of the effect (which then fades out where the clip
// ends), and the audio the output carries.
void SettleFromBackground(RenderOptions& options, const std::optional<VideoInfo>& video) {
    // Given values and defaults come first, so that the early return below leaves all three fields
    // settled even without a video.
    options.size = options.givenSize.value_or(kDefaultSize);
    options.fps = options.givenFps.value_or(kDefaultFps);
    options.duration = options.givenDuration.value_or(kDefaultDuration);
    if (options.transparent || !video) return;
    const std::string named = "--background " + options.background + ": ";
    if (!options.givenSize) {
        // The limit that ParseSize puts on --size has to be repeated here, since a size taken from
        // the video never went through that parser.
        if (video->size.width > kMaxDimension || video->size.height > kMaxDimension)
            throw UsageError(named + "its frames are " + std::to_string(video->size.width) + "x" +
                             std::to_string(video->size.height) + ", above the limit of " +
                             std::to_string(kMaxDimension) + " a side; give --size");
        options.size = video->size;
        // Video encoders take even sizes only: the odd last column or row goes.
        if (IsVideoOutput(options.outputKind)) {
            // Clearing the lowest bit rounds down to even: 1279 becomes 1278. A side of 1 would
            // become 0, which the maximum raises to 2. This depends on outputKind, so the output
            // must be classified before this function runs.
            options.size.width = std::max(2, options.size.width & ~1);
            options.size.height = std::max(2, options.size.height & ~1);
        }
    }
    if (!options.givenFps) {
        if (!RateInRange(video->rate))
            throw UsageError(named + "its frame rate " + video->rate.Text() + " is outside 1 to " +
                             std::to_string(kMaxFps) + "; give --fps");
        options.fps = video->rate;
    }
    // A video longer than a day is cut to the limit rather than refused; a --duration that was
    // given stays as it is.
    if (!options.givenDuration) options.duration = std::min(video->seconds, kMaxSeconds);
    // The video's full length and its audio codec are recorded whatever size, rate or duration the
    // command line gave.
    options.backgroundEnd = video->seconds;
    options.audioCodec = video->audioCodec;
}

// A whole number from least to most; name is the option's long name for the message.
int ParseWholeInRange(const char* name, const std::string& flag, const std::string& text, int least, int most) {
    // The range is checked on the wide type before narrowing, so 5000000000 is refused instead of
    // wrapping into a small int.
    const long long value = ParseInteger(flag, text);
    if (value < least || value > most)
        throw UsageError(std::string(name) + " must be from " + std::to_string(least) + " to " + std::to_string(most) +
                         ", not " + text);
    return static_cast<int>(value);
}

double ParseDouble(const std::string& flag, const std::string& text) {
    double value = 0.0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars does not accept a leading plus sign, so it is stepped over by hand.
    if (!text.empty() && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it cannot use, so "2.5s" is caught by ptr != end. It
    // also reads "inf" and "nan", which is why the value has to be finite; range checks in the
    // callers can then rely on ordinary comparisons.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        throw UsageError(flag + " needs a number, not " + Quote(text));
    return value;
}

double ParseSeconds(const std::string& flag, const std::string& text) {
    const double value = ParseDouble(flag, text);
    // Zero is allowed, because it has a meaning: --duration 0 turns looping off, and --time 0 is
    // the effect's first moment.
    if (value < 0.0 || value > kMaxSeconds)
        throw UsageError(flag + " must be between 0 and " + std::to_string(static_cast<int>(kMaxSeconds)) +
                         " seconds, not " + text);
    return value;
}

// "WxH" with both parts whole numbers in range.
FrameSize ParseSize(const std::string& flag, const std::string& text) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        throw UsageError(flag + " needs WIDTHxHEIGHT, for example 1280x720, not " + Quote(text));
    FrameSize size;
    try {
        const long long w = ParseInteger(flag, text.substr(0, x));
        const long long h = ParseInteger(flag, text.substr(x + 1));
        // This empty message never reaches the user: the catch below replaces it, and
        // ParseInteger's messages too, with one text that states the form and the limit.
        if (w < 1 || h < 1 || w > kMaxDimension || h > kMaxDimension) throw UsageError("");
        // Both sides are at most kMaxDimension by now, so the conversion to int loses nothing.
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
    // Built up front because a missing colon, a part that is no number and a value out of range
    // all report the same text.
    const std::string message = flag + " needs X:Y with positive whole numbers, for example 16:9, not " + Quote(text);
    if (colon == std::string::npos) throw UsageError(message);
    try {
        const long long x = ParseInteger(flag, text.substr(0, colon));
        const long long y = ParseInteger(flag, text.substr(colon + 1));
        // The engine's canvas is 1000 * x / y units wide and must fit 32 bits.
        if (x < 1 || y < 1 || x > 2000000 || y > 2000000) throw UsageError(message);
        // The ratio is kept as typed, so 32:18 is not reduced to 16:9. The widest one let through,
        // 2000000:1, gives a canvas of 2,000,000,000 units, just below the 32-bit signed maximum
        // of 2,147,483,647.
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
        // Values outside 0 to 1 are accepted, negative ones too, so the emitter can sit outside
        // the frame, up to 100 frame widths or heights from the top-left corner.
        if (std::fabs(x) > 100.0 || std::fabs(y) > 100.0) throw UsageError(message);
        return {static_cast<float>(x), static_cast<float>(y)};
    } catch (const UsageError&) {
        throw UsageError(message);
    }
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    // Without this test the subtraction below would wrap for a text shorter than the suffix and
    // point outside the string.
    if (text.size() < suffix.size()) return false;
    return strncasecmp(text.c_str() + text.size() - suffix.size(), suffix.c_str(), suffix.size()) == 0;
}

// Where the one frame-number conversion of a sequence name sits, or npos when the name
// has none. Throws for any other use of '%' than "%%".
struct FrameField {
    // npos doubles as the mark for "no field": FindFrameField uses it to spot a second field,
    // ClassifyOutput to tell a sequence from a single file.
    size_t position = std::string::npos;
    // Counts from the '%' through the 'd': 4 for "%04d", 2 for "%d".
    size_t length = 0;
    // The least number of digits, filled up with zeros by FormatFrameName; 0 for a plain %d, which
    // pads nothing.
    int width = 0;
};

// For "f_%04d.png" the '%' is at 2, j passes the digits at 3 and 4 and stops on the 'd' at 5,
// which gives position 2, length 5 + 1 - 2 = 4 and width 4.
FrameField FindFrameField(const std::string& pattern) {
    FrameField field;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // Both characters of "%%" are skipped together; otherwise the second one would be taken
        // for the start of a field.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        // At most two digits are read, which keeps the width at 99 or less. In "%004d" the loop
        // stops on the 4, which is not a 'd', so the name is refused below.
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && j - i <= 2) {
            width = width * 10 + (pattern[j] - '0');
            ++j;
        }
        // Three cases end here: the name stops after the '%', another letter follows, or an
        // earlier field was already found.
        if (j >= pattern.size() || pattern[j] != 'd' || field.position != std::string::npos)
            throw UsageError("output " + Quote(pattern) +
                             ": a frame sequence name takes exactly one %d or %0Nd (and %% for a percent sign)");
        field.position = i;
        field.length = j + 1 - i;
        field.width = width;
        // Leaves i on the 'd', and the loop's own step moves past it.
        i = j;
    }
    return field;
}

} // namespace

// Besides checking, this fills in outputKind and, through SettleFromBackground, the size, rate and
// duration, so it has to run before anything reads those fields. The first contradiction found
// throws, and later checks build on earlier ones having passed. The caller passes what it knows of
// a video background, or nothing when there is none.
void CheckOptions(RenderOptions& options, const std::optional<VideoInfo>& background) {
    // Help is wanted whatever else was typed, so no missing or clashing option may stand in its
    // way; the derived fields stay unsettled in that case.
    if (options.help) return;
    if (options.pathSmooth && options.path.empty()) throw UsageError("--path-smooth needs a --path to smooth");
    if (!options.path.empty() && options.position)
        throw UsageError("--path moves the emitter; --position would be ignored: give one of them");
    if (options.output.empty() && options.contactSheet.empty())
        throw UsageError("nothing to do: give -o/--output FILE or --contact-sheet FILE");
    if (options.allPresets && !options.output.empty())
        throw UsageError("--preset all is for --contact-sheet only; pick one effect for -o");
    // Has to come before SettleFromBackground, which rounds a video's size to even only for video
    // outputs. With a contact sheet alone the kind keeps the value it started with.
    if (!options.output.empty()) options.outputKind = ClassifyOutput(options.output);
    // From here on size, fps and duration hold their final values; the clip, frame and even-size
    // checks below read them.
    SettleFromBackground(options, background);
    if (options.transparent && options.outputKind == OutputKind::Mp4)
        throw UsageError("MP4 has no transparency: for --background " + options.background +
                         " write .webm (VP9 with alpha), .mov (ProRes 4444) or PNG");
    CheckEncoderOptions(options.encoder, options.outputKind, options.transparent);
    if (options.transparent && !options.contactSheet.empty())
        throw UsageError("a contact sheet needs a background to show the effects on; give a colour or a picture");
    const bool oneFrame = options.outputKind == OutputKind::Png;
    if (oneFrame && !options.time)
        throw UsageError("a single .png output renders one frame: give --time SECONDS, or use a name with %d "
                         "(for example frame_%04d.png) for a sequence");
    if (options.time && !oneFrame)
        throw UsageError("--time renders one frame into a .png output; use --start/--end for a clip");
    // start and end are optionals, so an explicit --start 0 also counts as given and is refused
    // here.
    if (options.time && (options.start || options.end))
        throw UsageError("--time is one frame; it cannot be combined with --start or --end");

    // A single PNG needs no clip of its own, but a contact sheet asked for beside it does, since
    // SheetTimes spreads its columns over the clip.
    const bool needsClip = !oneFrame || !options.contactSheet.empty();
    if (needsClip) {
        // Without --end, EffectiveClip takes the duration as the end. A duration of 0 would then
        // show up below as an empty clip, a message that hides the real cause.
        if (options.duration == 0.0 && !options.end)
            throw UsageError("--duration 0 (no looping) needs --end SECONDS to say how long the clip is");
        const ClipRange clip = EffectiveClip(options);
        // The message depends on where the end came from: with --end the two options contradict
        // each other, without it the start lies at or past an end the user never typed, so that
        // end is spelled out.
        if (clip.end <= clip.start) {
            if (options.end) throw UsageError("the clip is empty: --end must be later than --start");
            throw UsageError(
                "the clip is empty: --start " + SecondsText(clip.start) + " is not before its end at " +
                SecondsText(clip.end) + " s (" +
                (options.backgroundEnd ? "the length of the background video" : "the effect's --duration") +
                "); give a later --end");
        }
        // FrameCount rounds to the nearest whole frame, so a clip that is not empty can still have
        // none: 0.01 s at 30 fps is 0.3 of a frame, which gives 0.
        const long long frames = FrameCount(clip, options.fps);
        // Both limits can be kept one by one and still break this one: 86400 s at 30 fps are
        // 2,592,000 frames.
        if (frames > kMaxFrames)
            throw UsageError("the clip would have more than " + std::to_string(kMaxFrames) + " frames");
        // Only an output made of frames needs at least one. A contact sheet picks moments in time,
        // so a very short clip will do for it.
        if (frames < 1 && !oneFrame && !options.output.empty())
            throw UsageError("the clip is shorter than one frame at " + options.fps.Text() + " fps");
    }
    const bool video = IsVideoOutput(options.outputKind);
    // The 0 passed for a single PNG is never compared with a --frames range, because
    // CheckPieceOptions first refuses --frames for an output that is not a clip.
    CheckPieceOptions(options.pieces, options.outputKind == OutputKind::PngSequence, video,
                      needsClip ? FrameCount(EffectiveClip(options), options.fps) : 0);
    // In effect this catches an odd --size such as 641x480; a size taken from the background video
    // was already made even.
    if (video && (options.size.width % 2 != 0 || options.size.height % 2 != 0))
        throw UsageError("video output needs an even width and height, not " + std::to_string(options.size.width) +
                         "x" + std::to_string(options.size.height));
    if (!options.pieces.encodeFrames.empty() && !options.contactSheet.empty())
        throw UsageError("--encode-frames joins frames into -o; it makes no contact sheet");
    if (!options.contactSheet.empty() && !EndsWithIgnoringCase(options.contactSheet, ".png"))
        throw UsageError("--contact-sheet writes a PNG: give a name ending in .png, not " +
                         Quote(options.contactSheet));
}

// Signs are left to the callers, so "-3" parses and each of them applies its own lower bound. No
// white space is skipped: " 5" is refused like any other text that does not start with a number.
long long ParseInteger(const std::string& flag, const std::string& text) {
    long long value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (!text.empty() && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // A number too large for long long comes back from from_chars as an error code, so it is
    // refused like malformed text rather than cut off.
    if (text.empty() || ec != std::errc() || ptr != end)
        throw UsageError(flag + " needs a whole number, not " + Quote(text));
    return value;
}

// The frame field is looked for before the ending, so "clip_%d.mp4" is refused instead of being
// taken for a video. "100%%.png" has no field and is a single PNG. Endings match in any case, and
// a misused '%' already throws inside FindFrameField.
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

// With "f_%04d.png" and index 37 the digits become "0037" and the name "f_0037.png".
std::string FormatFrameName(const std::string& pattern, long long index) {
    const FrameField field = FindFrameField(pattern);
    std::string digits = std::to_string(index);
    // Padding only ever adds: 12345 under "%04d" keeps its five digits, so high frame numbers stay
    // distinct.
    if (static_cast<int>(digits.size()) < field.width)
        digits.insert(0, static_cast<size_t>(field.width) - digits.size(), '0');
    std::string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // When the pattern has no field, position is npos, which i never reaches, and the name is
        // copied with each "%%" turned into one '%'.
        if (i == field.position) {
            name += digits;
            // One less than the length, because the loop's own step adds the last one.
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

// Each row holds a flag, its short form, the name of its value, its help text and a function that
// stores the value. ReadOption and UsageText share the table. The functions judge one value at a
// time; whatever depends on several options waits for CheckOptions, so that flags may come in any
// order.
const host::OptionTable<RenderOptions>& RenderOptionTable() {
    using Row = host::OptionRow<RenderOptions>;
    using Flag = const std::string&;
    using Value = const std::string&;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const host::OptionTable<RenderOptions> table = {
        {"Effect:",
         {
             Row{"--preset", "-p", "NAME|INDEX",
                 "effect: " + PresetList() +
                     " (any case) or 0..6;\n\"all\" makes a contact sheet of every effect\n(default Fountain)",
                 [](RenderOptions& o, Flag, Value name) {
                     if (name == "all" || name == "ALL" || name == "All") {
                         o.allPresets = true;
                     } else if (const auto preset = FindPreset(name)) {
                         // A named effect also clears allPresets, so the last --preset on the
                         // command line wins, whether it was "all" or a single effect.
                         o.preset = *preset;
                         o.allPresets = false;
                     } else {
                         throw UsageError("unknown preset " + Quote(name) + "; choose one of " + PresetList() +
                                          ", an index 0 to 6, or all (contact sheet)");
                     }
                 }},
             Row{"--count", "-n", "N", "number of particles (default: the effect's own)",
                 [](RenderOptions& o, Flag flag, Value text) {
                     o.count = ParseWholeInRange("--count", flag, text, 0, kMaxParticles);
                 }},
             Row{"--particle-size", nullptr, "S", "particle size in canvas units (the canvas is 1000 high)",
                 [](RenderOptions& o, Flag flag, Value text) {
                     const double size = ParseDouble(flag, text);
                     // Checked as a double, before the conversion to float.
                     if (size < 0.0 || size > 10000.0)
                         throw UsageError("--particle-size must be from 0 to 10000 canvas units, not " + text);
                     o.particleSize = static_cast<float>(size);
                 }},
             Row{"--position", nullptr, "X,Y",
                 "emitter position as fractions of the frame from its top-left\ncorner: 0.5,0.5 is the centre, "
                 "0.5,0.9 near the bottom",
                 [](RenderOptions& o, Flag flag, Value text) { o.position = ParsePosition(flag, text); }},
             Row{"--path", nullptr, "\"T:X,Y ...\"",
                 "move the emitter along keys (seconds of the effect, positions\nas for --position), for example "
                 "\"0:0.2,0.9 4:0.8,0.9\":\nparticles are born along the path and stay behind as a trail",
                 [](RenderOptions& o, Flag, Value text) {
                     std::string error;
                     o.path = host::ParsePathText(text, &error);
                     // An empty path is the sign of failure here; the text in error then says what
                     // was wrong with the keys.
                     if (o.path.empty()) throw UsageError("--path: " + error);
                 }},
             Row{"--path-smooth", nullptr, nullptr, "a smooth curve through the keys (default: straight lines)",
                 [](RenderOptions& o, Flag, Value) { o.pathSmooth = true; }},
             Row{"--texture", nullptr, "FILE",
                 "particle image; up to three times (sets how many are used):\nPNG, JPEG, BMP, TGA or GIF, at most " +
                     std::to_string(host::kMaxImageSide) + "x" + std::to_string(host::kMaxImageSide),
                 [](RenderOptions& o, Flag, Value file) {
                     if (file.empty()) throw UsageError("--texture needs a file name");
                     // Unlike most options, a repeated --texture adds to the list instead of
                     // replacing the earlier value. The test comes before the push, so the list
                     // never grows past kMaxTextures.
                     if (o.textures.size() >= static_cast<size_t>(kMaxTextures))
                         throw UsageError("at most three --texture files");
                     o.textures.push_back(file);
                 }},
             Row{"--aspect", nullptr, "X:Y", "aspect ratio of the effect canvas (default: the frame's)",
                 [](RenderOptions& o, Flag flag, Value text) { o.aspect = ParseRatio(flag, text); }},
         }},
        {"Time:",
         {
             Row{"--time", "-t", "SECONDS", "render one frame at this time (with a .png output)",
                 [](RenderOptions& o, Flag flag, Value text) { o.time = ParseSeconds(flag, text); }},
             Row{"--duration", "-d", "SECONDS",
                 "effect length: it loops over it and fades out over its\nlast half second; 0 means no loop "
                 "(default 8, or the\nlength of a video background)",
                 [](RenderOptions& o, Flag flag, Value text) { o.givenDuration = ParseSeconds(flag, text); }},
             Row{"--preroll", nullptr, "SECONDS",
                 "head start: the effect's time runs this far ahead of the\nclip's, so that its first frame shows it "
                 "under way (6: every\neffect fully formed; default 0)",
                 [](RenderOptions& o, Flag flag, Value text) { o.preroll = ParseSeconds(flag, text); }},
             Row{"--start", nullptr, "SECONDS", "first frame of the clip (default 0)",
                 [](RenderOptions& o, Flag flag, Value text) { o.start = ParseSeconds(flag, text); }},
             Row{"--end", nullptr, "SECONDS", "end of the clip (default: the duration)",
                 [](RenderOptions& o, Flag flag, Value text) { o.end = ParseSeconds(flag, text); }},
             Row{"--fps", nullptr, "RATE",
                 "frames per second: 25, 30000/1001 or 29.97 (default 30,\nor the rate of a video background)",
                 [](RenderOptions& o, Flag, Value text) {
                     FrameRate rate;
                     // RateInRange is only asked about a rate that was really parsed. "29.97"
                     // reads as 2997/100; times 1.001 it rounds to 30, and 30 * 1000 / 1001
                     // written to two places is 29.97 again, so the rate becomes 30000/1001.
                     if (!ParseFrameRate(text, &rate) || !RateInRange(rate))
                         throw UsageError("--fps needs a rate from 1 to " + std::to_string(kMaxFps) +
                                          " as N, N/D or a decimal (30, 30000/1001, 23.976), not " + Quote(text));
                     // Kept apart from fps, as givenSize and givenDuration are from theirs, so
                     // that SettleFromBackground can tell a typed 30 from the default and let a
                     // video fill in only what was left open.
                     o.givenFps = rate;
                 }},
         }},
        {"Picture:",
         {
             Row{"--size", "-s", "WxH",
                 "frame size, each side 1 to 8192 (default 1280x720, or the\nsize of a video background)",
                 [](RenderOptions& o, Flag flag, Value text) { o.givenSize = ParseSize(flag, text); }},
             Row{"--background", "-b", "VALUE",
                 "#RRGGBB, #RGB or a colour name (black, white, grey, navy...),\ngradient:#RRGGBB:#RRGGBB (top to "
                 "bottom), a PNG, JPEG, BMP or\nTGA picture, any picture or video ffmpeg reads, or\ntransparent "
                 "(also: none) for the particles alone with alpha\n(default gradient:#1c2a4a:#05070d). A video sets "
                 "the size,\nrate and length of the clip, and its sound goes along.\nPictures: at most " +
                     std::to_string(kMaxBackgroundSide) + " pixels a side, " +
                     std::to_string(kMaxBackgroundMegapixels) + " megapixels",
                 [](RenderOptions& o, Flag, Value text) {
                     if (text.empty()) throw UsageError("--background needs a colour, gradient or file");
                     o.background = text;
                     // Set afresh by each --background, so a later colour or picture also undoes
                     // an earlier "transparent".
                     o.transparent = IsTransparentBackground(text);
                 }},
         }},
        {"Output:",
         {
             Row{"--output", "-o", "FILE",
                 "NAME.png (one frame, needs --time), NAME_%04d.png (a PNG\nsequence), NAME.mp4, NAME.webm or "
                 "NAME.mov (need ffmpeg).\nTransparent: PNG with alpha, WebM (VP9 with alpha), MOV\n(ProRes "
                 "4444); MP4 has no alpha",
                 [](RenderOptions& o, Flag, Value file) {
                     if (file.empty()) throw UsageError("-o/--output needs a file name");
                     o.output = file;
                 }},
             Row{"--codec", nullptr, "C",
                 "the video codec: h264 (.mp4's default), h265, av1 (.mp4,\n.webm), vp9 (.webm's default), prores "
                 "(.mov's default;\n.mov also takes h264 and h265)",
                 [](RenderOptions& o, Flag flag, Value text) { o.encoder.codec = ParseVideoCodec(flag, text); }},
             Row{"--crf", nullptr, "N",
                 "the encoder's quality, lower is better and larger: 0 to 51\nfor h264 (default 18) and h265 (20), "
                 "0 to 63 for vp9 (32)\nand av1 (35)",
                 [](RenderOptions& o, Flag flag, Value text) {
                     // --codec may still follow on the command line, so this takes the widest
                     // range the help text lists; CheckEncoderOptions later sees the encoder
                     // settings together with the output kind.
                     o.encoder.crf = static_cast<int>(ParseWholeInRange("--crf", flag, text, 0, 63));
                 }},
             Row{"--encoder-preset", nullptr, "P",
                 "the encoder's speed: ultrafast ... medium (default) ...\nveryslow for h264 and h265; 0 (slowest) to "
                 "8 for vp9\n(default 4) and av1 (default 6)",
                 [](RenderOptions& o, Flag, Value text) {
                     if (text.empty()) throw UsageError("--encoder-preset needs a name or a number");
                     o.encoder.preset = text;
                 }},
             Row{"--contact-sheet", nullptr, "FILE", "a PNG grid: one row per effect, one column per moment",
                 [](RenderOptions& o, Flag, Value file) {
                     if (file.empty()) throw UsageError("--contact-sheet needs a file name");
                     o.contactSheet = file;
                 }},
             Row{"--columns", nullptr, "N", "moments on the contact sheet (default 5)",
                 [](RenderOptions& o, Flag flag, Value text) {
                     o.columns = ParseWholeInRange("--columns", flag, text, 1, kMaxColumns);
                 }},
             Row{"--cell", nullptr, "WxH", "contact-sheet cell size (default: a quarter of --size)",
                 [](RenderOptions& o, Flag flag, Value text) { o.cell = ParseSize(flag, text); }},
         }},
        {"Pieces (for farms and resumed renders; see also lumivo-farm):",
         {
             Row{"--frames", nullptr, "A:B", "render only frames A to B (inclusive, from 0) of the clip",
                 [](RenderOptions& o, Flag flag, Value text) { o.pieces.frames = ParseFrameRange(flag, text); }},
             Row{"--shard", nullptr, "I/N",
                 "render the I-th (from 0) of N even, contiguous pieces of the\nclip (or of --frames)",
                 [](RenderOptions& o, Flag flag, Value text) { o.pieces.shard = ParseShard(flag, text); }},
             Row{"--start-number", nullptr, "K", "number PNG-sequence files from K (frame i is file i+K)",
                 [](RenderOptions& o, Flag flag, Value text) { o.pieces.startNumber = ParseStartNumber(flag, text); }},
             Row{"--skip-existing", nullptr, nullptr,
                 "leave the frames of a PNG sequence already written with these\nsettings (each file is written whole "
                 "and carries the\nfingerprint of the settings; a frame made with others, or\nwithout one, is "
                 "rendered again)",
                 [](RenderOptions& o, Flag, Value) { o.pieces.skipExisting = true; }},
             Row{"--print-fingerprint", nullptr, nullptr,
                 "check every input, print the fingerprint of what decides the\npixels (settings, the files read, the "
                 "engine library) and exit",
                 [](RenderOptions& o, Flag, Value) { o.printFingerprint = true; }},
             Row{"--encode-frames", nullptr, "PAT",
                 "join the PNG sequence PAT (rendered by pieces with the same\noptions) into -o: a video, encoded "
                 "exactly as a direct render,\nor a PNG sequence (the files are moved)",
                 [](RenderOptions& o, Flag, Value pattern) {
                     if (pattern.empty()) throw UsageError("--encode-frames needs a PNG sequence name");
                     o.pieces.encodeFrames = pattern;
                 }},
         }},
        {"Other:",
         {
             Row{"--quiet", "-q", nullptr, "no progress bar, no summary",
                 [](RenderOptions& o, Flag, Value) { o.quiet = true; }},
             Row{"--library", nullptr, "PATH",
                 "the engine library to load (default: liblumivo.so next to\nlumivo-render, then the installed one, "
                 "then the system's)",
                 [](RenderOptions& o, Flag, Value path) {
                     if (path.empty()) throw UsageError("--library needs a path");
                     o.library = path;
                 }},
             Row{"--help", "-h", nullptr, "this text", [](RenderOptions& o, Flag, Value) { o.help = true; }},
         }},
    };
    return table;
}

// Handles the one option the reader stands on. ReadOptionRow gets the reader as well as the row,
// and what the row's function throws for a bad value passes through to the caller.
void ReadOption(host::ArgumentReader& reader, RenderOptions& options) {
    const std::string& flag = reader.Flag();
    if (const host::OptionRow<RenderOptions>* row = host::FindOption(RenderOptionTable(), flag))
        return host::ReadOptionRow(*row, reader, options);
    // A mistyped flag and a stray word get different messages: the second is often an output name
    // typed without -o, so its text mentions that option.
    if (!flag.empty() && flag[0] == '-') throw UsageError("unknown option " + Quote(flag));
    throw UsageError("unexpected argument " + Quote(flag) + " (options start with --; the output is -o FILE)");
}

// Reads only what was typed. The result is not ready for rendering until CheckOptions has settled
// size, rate, duration and output kind.
RenderOptions ReadOptions(const std::vector<std::string>& args) {
    RenderOptions options;
    // The loop has no step of its own, because Next() both moves on and tells whether an argument
    // is left.
    for (host::ArgumentReader reader(args); reader.Next();)
        ReadOption(reader, options);
    return options;
}

Ratio EffectiveAspect(const RenderOptions& options, FrameSize frame) {
    if (options.aspect) return *options.aspect;
    // A 1920x1080 frame has the divisor 120, which gives 16:9. Sides have to be at least 1, as
    // ParseSize ensures for typed sizes: two zeros would give a divisor of 0.
    const int divisor = std::gcd(frame.width, frame.height);
    return Ratio{frame.width / divisor, frame.height / divisor};
}

FrameSize EffectiveCell(const RenderOptions& options) {
    if (options.cell) return *options.cell;
    // The default 1280x720 gives cells of 320x180. The lower bound of 1 matters for frames under 4
    // pixels a side, where the whole-number division yields 0.
    return FrameSize{std::max(1, options.size.width / 4), std::max(1, options.size.height / 4)};
}

// Falls back on duration, so without --end the answer is right only after SettleFromBackground has
// settled that field; CheckOptions calls it after that step.
ClipRange EffectiveClip(const RenderOptions& options) {
    ClipRange clip;
    clip.start = options.start.value_or(0.0);
    clip.end = options.end.value_or(options.duration);
    return clip;
}

long long FrameCount(const ClipRange& clip, FrameRate fps) {
    return std::llround((clip.end - clip.start) * fps.Value());
}

// Computed from the index each time rather than by adding up frame lengths, so rounding errors do
// not build up over a long clip. The index counts from the clip's start, not from the effect's:
// with --start 2 at 30 fps, index 15 is at 2.5 s.
double FrameTime(const ClipRange& clip, FrameRate fps, long long index) { return clip.start + fps.SecondsOf(index); }

// Divides the clip into columns + 1 equal steps and takes the points between them, so neither end
// is shown: a clip from 0 to 6 s with 5 columns gives 1, 2, 3, 4 and 5 s. One column gives the
// middle of the clip.
std::vector<double> SheetTimes(const ClipRange& clip, int columns) {
    std::vector<double> times;
    for (int k = 0; k < columns; ++k)
        times.push_back(clip.start + (clip.end - clip.start) * static_cast<double>(k + 1) / (columns + 1));
    return times;
}

} // namespace lumivo::cli
