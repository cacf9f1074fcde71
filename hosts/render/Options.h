// The command line of lumivo-render: what the user asked for, checked for sense before
// any file is opened or the engine is loaded.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivo::render {

struct FrameSize {
    int width = 0;
    int height = 0;
};

struct Ratio {
    int x = 0;
    int y = 0;
};

enum class OutputKind { None, Png, PngSequence, Mp4, Webm };

inline constexpr int kDefaultPreset = 1; // Fountain: rises, spreads and falls, and reads at a glance
inline constexpr double kDefaultDuration = 8.0;
inline constexpr int kDefaultFps = 30;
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
    double duration = kDefaultDuration;
    int fps = kDefaultFps;
    FrameSize size = kDefaultSize;
    std::optional<FrameSize> cell;
    std::string background = kDefaultBackground;
    std::optional<int> count;
    std::optional<float> particleSize;
    std::optional<std::pair<float, float>> position;
    std::vector<std::string> textures;
    std::optional<Ratio> aspect;
    std::string output;
    OutputKind outputKind = OutputKind::None;
    std::string contactSheet;
    int columns = kDefaultColumns;
    bool quiet = false;
    std::string library;
};

// Parses the arguments after the program name. Throws UsageError naming the problem.
RenderOptions ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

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
long long FrameCount(const ClipRange& clip, int fps);
double FrameTime(const ClipRange& clip, int fps, long long index);
// Times of the contact sheet's columns, spread evenly inside the clip.
std::vector<double> SheetTimes(const ClipRange& clip, int columns);

} // namespace lumivo::render
