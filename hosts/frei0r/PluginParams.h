// The frei0r plugin's parameters: their names and types as hosts see them, the values an
// instance holds, and how a frei0r value (a double meant to lie in 0..1, a bool or a string)
// maps onto the engine's preset, duration and settings record.
#ifndef LUMIVO_FREI0R_PLUGINPARAMS_H
#define LUMIVO_FREI0R_PLUGINPARAMS_H

#include <cstdint>
#include <string>

namespace lumivo::frei0r {

// Positional order matters: ffmpeg sets parameters by position only, so the ones an ffmpeg
// user needs first (preset, time unit) come first.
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
};
inline constexpr int kParamCount = 10;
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

// What an instance holds, already brought into range. Negative X and Y, and zero Count and
// Size, stand for the preset's own value; an empty texture name for the preset's own image.
struct ParamValues {
    double Preset = 0.0;
    bool Milliseconds = false;
    double Duration = 0.0;
    double Count = 0.0;
    double Size = 0.0;
    double X = -1.0;
    double Y = -1.0;
    std::string Textures[kTextureSlots];
};

// Scale factors between the frei0r doubles and engine units.
inline constexpr double kDurationScaleSeconds = 100.0;
inline constexpr double kCountScale = 50000.0;
inline constexpr double kSizeScale = 200.0;

// Brings a host double into what the parameter stores: 0..1 for the plain doubles (NaN gives
// the default), 0..1 or -1 for the positions (negative or NaN means "preset's own").
double NormaliseUnit(double value, double fallback);
double NormalisePosition(double value);

// Nearest of the seven presets to value * 6.
int32_t PresetIndex(double preset);
double DurationSeconds(double duration);
// 0 when the preset's own count is kept; otherwise at least 1.
int32_t ParticleCountFor(double count);
// 0 when the preset's own size is kept.
float ParticleSizeFor(double size);
// The host's time argument in seconds. A time that is not finite, or that lies decades before the
// start (a missing timestamp scaled to milliseconds, as some hosts pass), counts as 0.
bool UsableHostTime(double time, bool milliseconds);
double HostTimeSeconds(double time, bool milliseconds);

} // namespace lumivo::frei0r

#endif
