// The command line of lumivo-render: what the user asked for, checked for sense before
// any output is opened or the engine is loaded.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ClipPieces.h"
#include "FrameRate.h"
#include "OptionTable.h"
#include "VideoCodecs.h"
#include "lumivo/ILumivoEngineExt.h"

namespace lumivo::cli {

struct FrameSize {
    int width = 0;
    int height = 0;
};

struct Ratio {
    int x = 0;
    int y = 0;
};

enum class OutputKind { None, Png, PngSequence, Mp4, Webm, Mov };

inline constexpr int kDefaultPreset = 1; // Fountain: rises, spreads and falls, and reads at a glance
inline constexpr double kDefaultDuration = 8.0;
inline constexpr FrameSize kDefaultSize{1280, 720};
inline constexpr int kDefaultColumns = 5;
inline constexpr const char* kDefaultBackground = "gradient:#1c2a4a:#05070d";

struct RenderOptions {
    bool help = false;
    int preset = kDefaultPreset;
    bool allPresets = false;
    std::optional<double> time;
    std::optional<double> start;
    std::optional<double> end;
    // As given on the command line; CheckOptions settles duration, fps and size from them,
    // else from a video background, else from the defaults.
    std::optional<double> givenDuration;
    std::optional<FrameRate> givenFps;
    std::optional<FrameSize> givenSize;
    double duration = kDefaultDuration;
    // The head start: how far the effect's time runs ahead of the clip's, in seconds.
    double preroll = 0.0;
    FrameRate fps = kDefaultFps;
    FrameSize size = kDefaultSize;
    std::optional<FrameSize> cell;
    std::string background = kDefaultBackground;
    bool transparent = false; // --background transparent or none: the particles alone
    // Set by a video background: its length from the clip's start, and its audio, if any,
    // which the video output carries.
    std::optional<double> backgroundEnd;
    std::string audioCodec;
    std::optional<int> count;
    std::optional<float> particleSize;
    std::optional<std::pair<float, float>> position;
    std::vector<LumivoPathKey> path; // empty: the emitter stands still
    bool pathSmooth = false;
    std::vector<std::string> textures;
    std::optional<Ratio> aspect;
    std::string output;
    OutputKind outputKind = OutputKind::None;
    EncoderOptions encoder;
    std::string contactSheet;
    int columns = kDefaultColumns;
    bool quiet = false;
    bool printFingerprint = false;
    std::string library;
    PieceOptions pieces;
};

// What a video background is, as ffprobe reads it: the facts that set the clip.
struct VideoInfo {
    FrameSize size;         // as displayed: a non-square pixel aspect is applied to the width
    FrameRate rate;         // the stream's own rate, exactly
    double seconds = 0;     // its length: frames / rate where the container counts the frames
    std::string audioCodec; // of the first audio stream; empty when there is none
};

// Reads the arguments after the program name, ReadOption for each. Throws UsageError
// naming the problem.
RenderOptions ReadOptions(const std::vector<std::string>& args);

// lumivo-render's options, each declared once: the parser and --help are made from them.
const host::OptionTable<RenderOptions>& RenderOptionTable();

// Reads the option the reader stands on (and its value) into options, checking the value
// alone. Throws UsageError for a bad value, an unknown option or a stray argument.
void ReadOption(host::ArgumentReader& reader, RenderOptions& options);

// The checks of the whole command line, once every option is read. background: what the
// --background is when it is a video (the main program asks ffprobe, ProbeVideoBackground),
// which sets what the command line left open (size, rate, duration, audio). Throws
// UsageError naming the problem.
void CheckOptions(RenderOptions& options, const std::optional<VideoInfo>& background);

// A whole number written in full (an optional '+', digits). Throws UsageError naming the flag.
long long ParseInteger(const std::string& flag, const std::string& text);

// What an output name asks for, from its extension (and a %d for a sequence).
// Throws UsageError for anything else.
OutputKind ClassifyOutput(const std::string& path);

// A frame-sequence name with its one %d (or %0Nd) replaced by the index.
std::string FormatFrameName(const std::string& pattern, long long index);

// The aspect ratio handed to the engine: the one given, or the frame size reduced.
Ratio EffectiveAspect(const RenderOptions& options, FrameSize frame);

// The contact sheet's cell size: the one given, or a quarter of the frame size.
FrameSize EffectiveCell(const RenderOptions& options);

// The clip: from --start (default 0) to --end (default the duration).
struct ClipRange {
    double start = 0.0;
    double end = 0.0;
};
ClipRange EffectiveClip(const RenderOptions& options);
long long FrameCount(const ClipRange& clip, FrameRate fps);
double FrameTime(const ClipRange& clip, FrameRate fps, long long index);
// Times of the contact sheet's columns, spread evenly inside the clip.
std::vector<double> SheetTimes(const ClipRange& clip, int columns);

} // namespace lumivo::cli
