// Parameter table and value mappings of the frei0r plugin.
#include "PluginParams.h"

#include <frei0r.h>

#include <algorithm>
#include <cmath>

#include "lumivo/ILumivoEngineExt.h"

namespace lumivo::frei0r {
namespace {

// Describes the plugin's parameters and turns the host's numbers into engine values. Incoming
// values are first brought into 0 to 1, or to a negative marker for the preset's own, then scaled
// to counts, sizes, seconds or positions; other functions go the reverse way for reading back. The
// functions share no mutable state. Entries are found by position, and ParticleInstance casts the
// same index to Param, so this order must match that enum.
const ParamInfo kParams[kParamCount] = {
    {"preset", F0R_PARAM_DOUBLE,
     "Effect, nearest sixth: 0 Plain, 0.167 Fountain (default), 0.333 Jet, 0.5 Bubbles, 0.667 Snow, 0.833 Starfield, "
     "1 Burst"},
    {"milliseconds", F0R_PARAM_BOOL,
     "Time unit of the host: on for ffmpeg (milliseconds), off for MLT and its editors (seconds, the default)"},
    {"duration", F0R_PARAM_DOUBLE,
     "Loop length in units of 100 s (0.1 = 10 s): the effect repeats and fades out over its last half second; "
     "0 (default): no loop"},
    {"count", F0R_PARAM_DOUBLE,
     "Number of particles in units of 50000 (0.4 = 20000), at least 1, released at the preset's own pace (more than "
     "its own show only after its build-up time; amount scales the pace too); negative: the preset's own (default)"},
    {"size", F0R_PARAM_DOUBLE,
     "Particle size in units of 200, the frame being 1000 high (0.1 = 20); negative: the preset's own (default)"},
    {"x", F0R_PARAM_DOUBLE, "Emitter across the frame, 0 left to 1 right; negative: the preset's own (default)"},
    {"y", F0R_PARAM_DOUBLE, "Emitter down the frame, 0 top to 1 bottom; negative: the preset's own (default)"},
    {"texture0", F0R_PARAM_STRING, "Image file of the first particle kind; empty: the preset's own (default)"},
    {"texture1", F0R_PARAM_STRING, "Image file of the second particle kind; empty: the preset's own (default)"},
    {"texture2", F0R_PARAM_STRING, "Image file of the third particle kind; empty: the preset's own (default)"},
    {"path", F0R_PARAM_STRING,
     "Emitter path: keys T:X,Y separated by spaces, T in seconds of the effect, X and Y as for x and y "
     "(\"0:0.2,0.9 4:0.8,0.9\"): particles are born along it and stay behind; empty (default): no path"},
    {"path_smooth", F0R_PARAM_BOOL,
     "The emitter path as a smooth curve through its keys; off (default): straight lines"},
    {"amount", F0R_PARAM_DOUBLE,
     "Number of particles as a share of the preset's own, in units of 400 % (0.25 = 100 %, the default; "
     "0.125 = half), released at that share of its pace: as dense as it says from the start; a count set wins"},
    {"scale", F0R_PARAM_DOUBLE,
     "Particle size as a share of the preset's own, in units of 400 % (0.25 = 100 %, the default; 0.5 = twice); "
     "a size set wins"},
    {"offset_x", F0R_PARAM_DOUBLE,
     "Emitter moved right of the preset's own place by (2 * value - 1) frame widths (0.5 = not moved, the "
     "default; 0.6 = a fifth right); an x set wins"},
    {"offset_y", F0R_PARAM_DOUBLE,
     "Emitter moved down from the preset's own place by (2 * value - 1) frame heights (0.5 = not moved, the "
     "default; 0.4 = a fifth up); a y set wins"},
    {"preroll", F0R_PARAM_DOUBLE,
     "The effect's time runs ahead of the clip by value * 100 s (0.06 = 6 s), so that the first frame shows the "
     "effect under way; 0 (default): it starts with the clip"},
};

} // namespace

// Null marks an unknown index; SetParam and GetParam rely on that to refuse it before casting it
// to Param.
const ParamInfo* FindParamInfo(int index) {
    if (index < 0 || index >= kParamCount) return nullptr;
    return &kParams[index];
}

// NaN is tested first because it fails both range comparisons and would otherwise be returned as
// it is. Infinities clamp to 0 or 1.
double NormaliseUnit(double value, double fallback) {
    if (std::isnan(value)) return fallback;
    if (value < 0.0) return 0.0;
    if (value > 1.0) return 1.0;
    return value;
}

// The marker has to stay negative: the functions below and GetParam recognise "not set" by the
// sign alone.
double NormaliseAdjustable(double value) {
    if (std::isnan(value) || value < 0.0) return kPresetsOwn;
    return value > 1.0 ? 1.0 : value;
}

// Rounds to the nearest step, halves upwards: with seven presets 0.167 * 6 = 1.002 gives 1, and
// 0.25 * 6 = 1.5 gives 2.
int32_t PresetIndex(double preset) {
    const double unit = NormaliseUnit(preset, 0.0);
    return static_cast<int32_t>(std::lround(unit * (kPresetCount - 1)));
}

double DurationSeconds(double duration) { return NormaliseUnit(duration, 0.0) * kDurationScaleSeconds; }

double PrerollSeconds(double preroll) { return NormaliseUnit(preroll, 0.0) * kDurationScaleSeconds; }

// Empty means the preset's own count applies. Zero is a set value, not an unset one, and yields 1
// particle.
std::optional<int32_t> ParticleCountFor(double count) {
    const double unit = NormaliseAdjustable(count);
    if (unit < 0.0) return std::nullopt;
    const long scaled = std::lround(unit * kCountScale);
    return scaled < 1 ? 1 : static_cast<int32_t>(scaled);
}

std::optional<float> ParticleSizeFor(double size) {
    const double unit = NormaliseAdjustable(size);
    if (unit < 0.0) return std::nullopt;
    return static_cast<float>(unit * kSizeScale);
}

std::optional<float> PositionFor(double position) {
    const double unit = NormaliseAdjustable(position);
    if (unit < 0.0) return std::nullopt;
    return static_cast<float>(unit);
}

// With a share scale of 4, an own count of 300 at 0.125 becomes 300 * 0.5 = 150. The result never
// drops below 1, even at amount 0.
int32_t ScaledCount(int32_t own, double amount) {
    const long scaled = std::lround(own * (NormaliseUnit(amount, kNeutralShare) * kShareScale));
    return scaled < 1 ? 1 : static_cast<int32_t>(scaled);
}

float ScaledSize(float own, double scale) {
    return static_cast<float>(own * (NormaliseUnit(scale, kNeutralShare) * kShareScale));
}

// An own position of 0.5 with offset 0.6 gives 0.5 + 0.2 = 0.7. The sum is not clamped, so the
// emitter can leave the frame.
float OffsetPosition(float own, double offset) {
    return static_cast<float>(own + (NormaliseUnit(offset, kNeutralOffset) * 2.0 - 1.0));
}

// 150 of 300 particles gives pace 0.5; the cast keeps the division from truncating to 0. An own
// count of zero or less has no ratio, so the pace stays 1. Beyond the clamp limits the pace stops
// following the count.
double ReleasePaceFor(int32_t count, int32_t ownCount) {
    if (ownCount <= 0) return 1.0;
    return std::clamp(static_cast<double>(count) / ownCount, lumivo::RELEASE_SHARE_MIN, lumivo::RELEASE_SHARE_MAX);
}

// Own values outside the parameter's range read back as the nearest end, so the reported number
// can differ from what the engine uses.
double CountAsParam(int32_t count) { return NormaliseUnit(count / kCountScale, 0.0); }
double SizeAsParam(float size) { return NormaliseUnit(size / kSizeScale, 0.0); }
double PositionAsParam(float position) { return NormaliseUnit(position, 0.0); }

bool UsableHostTime(double time, bool milliseconds) {
    // About thirty years before the start.
    constexpr double kEarliestSeconds = -1e9;
    // The limit is in seconds, so milliseconds are converted before comparing. There is no upper
    // limit besides being finite.
    return std::isfinite(time) && (milliseconds ? time / 1000.0 : time) >= kEarliestSeconds;
}

// An unusable time becomes 0, to which Update still adds the preroll; 2500 in milliseconds gives
// 2.5.
double HostTimeSeconds(double time, bool milliseconds) {
    if (!UsableHostTime(time, milliseconds)) return 0.0;
    return milliseconds ? time / 1000.0 : time;
}

} // namespace lumivo::frei0r
