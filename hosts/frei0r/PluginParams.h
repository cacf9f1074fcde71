// The frei0r plugin's parameters: their names and types as hosts see them, the values an
// instance holds, and how a frei0r value (a double meant to lie in 0..1, a bool or a string)
// maps onto the engine's preset, duration and settings record.
#ifndef LUMIVO_FREI0R_PLUGINPARAMS_H
#define LUMIVO_FREI0R_PLUGINPARAMS_H

#include <cstdint>
#include <optional>
#include <string>

namespace lumivo::frei0r {

// Positional order matters: ffmpeg sets parameters by position only, so the ones an ffmpeg
// user needs first (preset, time unit) come first. New parameters go at the end.
enum class Param : int {
    Preset = 0,
    Milliseconds,
    Duration,
    Count,
    Size,
    X,
    Y,
    Texture0,
    Texture1,
    Texture2,
    Path,
    PathSmooth,
    Amount,
    Scale,
    OffsetX,
    OffsetY,
    Preroll,
};
inline constexpr int kParamCount = 17;
inline constexpr int kTextureSlots = 3;
inline constexpr int kPresetCount = 7;

// Type is one of the frei0r F0R_PARAM_* codes.
struct ParamInfo {
    const char* Name;
    int Type;
    const char* Explanation;
};

// Null for an index outside 0 .. kParamCount - 1.
const ParamInfo* FindParamInfo(int index);

// Count, size and position are either the host's (0..1) or, while negative, the preset's own:
// a host that never sets them (ffmpeg given fewer values, melt given fewer properties) gets the
// preset as designed, whichever preset it picks.
inline constexpr double kPresetsOwn = -1.0;
// A fresh instance shows Fountain: the preset that shows the engine at its best.
inline constexpr int kDefaultPreset = 1;

// The relative parameters scale or move the preset's own values, so that an editor, which
// writes every control into its project, keeps each preset's look when the user picks another:
// amount and scale are shares of the preset's count and size (value * 400 %, 0.25 = 100 %),
// offset_x and offset_y move the emitter from the preset's own place by (2 * value - 1) frames
// (0.5: not at all). An absolute count, size, x or y, once set, wins over its relative one.
inline constexpr double kShareScale = 4.0;
inline constexpr double kNeutralShare = 1.0 / kShareScale;
inline constexpr double kNeutralOffset = 0.5;

// What an instance holds, already brought into range.
struct ParamValues {
    double Preset = kDefaultPreset / static_cast<double>(kPresetCount - 1);
    bool Milliseconds = false;
    double Duration = 0.0;
    double Count = kPresetsOwn;
    double Size = kPresetsOwn;
    double X = kPresetsOwn;
    double Y = kPresetsOwn;
    std::string Textures[kTextureSlots];
    std::string Path; // the text as the host last set it
    bool PathSmooth = false;
    double Amount = kNeutralShare;
    double Scale = kNeutralShare;
    double OffsetX = kNeutralOffset;
    double OffsetY = kNeutralOffset;
    double Preroll = 0.0;
};

// Scale factors between the frei0r doubles and engine units.
inline constexpr double kDurationScaleSeconds = 100.0;
inline constexpr double kCountScale = 50000.0;
inline constexpr double kSizeScale = 200.0;

// Brings a host double into what the parameter stores: 0..1 for the plain doubles (NaN gives
// the fallback), 0..1 or kPresetsOwn for the adjustable ones (negative or NaN).
double NormaliseUnit(double value, double fallback);
double NormaliseAdjustable(double value);

// Nearest of the seven presets to value * 6.
int32_t PresetIndex(double preset);
double DurationSeconds(double duration);
// How far the effect's time runs ahead of the host's, in seconds (the same scale as the duration).
double PrerollSeconds(double preroll);
// Empty while the preset's own value is kept. A count is at least 1.
std::optional<int32_t> ParticleCountFor(double count);
std::optional<float> ParticleSizeFor(double size);
std::optional<float> PositionFor(double position);

// The preset's own count, size or position under the relative parameters (in 0..1). The
// neutral values give the preset's own exactly; a count is at least 1.
int32_t ScaledCount(int32_t own, double amount);
float ScaledSize(float own, double scale);
float OffsetPosition(float own, double offset);

// The values a host reads back for the adjustable parameters while they are the preset's own:
// the preset's numbers in the parameters' units, clamped to 0..1 (Snow starts above the frame).
double CountAsParam(int32_t count);

// The release pace (the extension's share) for a count scaled from the preset's own, held
// within what the engine takes.
double ReleasePaceFor(int32_t count, int32_t ownCount);
double SizeAsParam(float size);
double PositionAsParam(float position);

// The host's time argument in seconds. A time that is not finite, or that lies decades before the
// start (a missing timestamp scaled to milliseconds, as some hosts pass), counts as 0.
bool UsableHostTime(double time, bool milliseconds);
double HostTimeSeconds(double time, bool milliseconds);

} // namespace lumivo::frei0r

#endif
