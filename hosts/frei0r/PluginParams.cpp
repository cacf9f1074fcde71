// Parameter table and value mappings of the frei0r plugin.
#include "PluginParams.h"

#include <frei0r.h>

#include <cmath>

namespace lumivo::frei0r {
namespace {

const ParamInfo kParams[kParamCount] = {
    {"preset", F0R_PARAM_DOUBLE,
     "Effect, nearest sixth: 0 Plain, 0.167 Fountain, 0.333 Jet, 0.5 Bubbles, 0.667 Snow, 0.833 Starfield, 1 Burst"},
    {"milliseconds", F0R_PARAM_BOOL, "The host's time is in milliseconds (set it under ffmpeg); off: seconds"},
    {"duration", F0R_PARAM_DOUBLE, "Loop length in units of 100 seconds (0.1 = 10 s); 0: no looping"},
    {"count", F0R_PARAM_DOUBLE, "Particle count in units of 50000 (0.002 = 100); 0: the preset's own"},
    {"size", F0R_PARAM_DOUBLE, "Particle size in units of 200 (frame height is 1000); 0: the preset's own"},
    {"x", F0R_PARAM_DOUBLE, "Emitter x, 0 left to 1 right; negative: the preset's own"},
    {"y", F0R_PARAM_DOUBLE, "Emitter y, 0 top to 1 bottom; negative: the preset's own"},
    {"texture0", F0R_PARAM_STRING, "Image file of the first particle kind; empty: the preset's own"},
    {"texture1", F0R_PARAM_STRING, "Image file of the second particle kind; empty: the preset's own"},
    {"texture2", F0R_PARAM_STRING, "Image file of the third particle kind; empty: the preset's own"},
};

} // namespace

const ParamInfo* FindParamInfo(int index) {
    if (index < 0 || index >= kParamCount) return nullptr;
    return &kParams[index];
}

double NormaliseUnit(double value, double fallback) {
    if (std::isnan(value)) return fallback;
    if (value < 0.0) return 0.0;
    if (value > 1.0) return 1.0;
    return value;
}

double NormalisePosition(double value) {
    if (std::isnan(value) || value < 0.0) return -1.0;
    return value > 1.0 ? 1.0 : value;
}

int32_t PresetIndex(double preset) {
    const double unit = NormaliseUnit(preset, 0.0);
    return static_cast<int32_t>(std::lround(unit * (kPresetCount - 1)));
}

double DurationSeconds(double duration) { return NormaliseUnit(duration, 0.0) * kDurationScaleSeconds; }

int32_t ParticleCountFor(double count) {
    const double unit = NormaliseUnit(count, 0.0);
    if (unit <= 0.0) return 0;
    const long scaled = std::lround(unit * kCountScale);
    return scaled < 1 ? 1 : static_cast<int32_t>(scaled);
}

float ParticleSizeFor(double size) { return static_cast<float>(NormaliseUnit(size, 0.0) * kSizeScale); }

bool UsableHostTime(double time, bool milliseconds) {
    // About thirty years before the start.
    constexpr double kEarliestSeconds = -1e9;
    return std::isfinite(time) && (milliseconds ? time / 1000.0 : time) >= kEarliestSeconds;
}

double HostTimeSeconds(double time, bool milliseconds) {
    if (!UsableHostTime(time, milliseconds)) return 0.0;
    return milliseconds ? time / 1000.0 : time;
}

} // namespace lumivo::frei0r
