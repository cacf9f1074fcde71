// Time arithmetic in double precision; every conversion to an integer is range-checked
// first so that no host value reaches an undefined conversion.
#include "effect/TimeMapping.h"

#include <cmath>
#include <limits>

namespace lumivo {
namespace {

constexpr double kInt32Max = static_cast<double>(std::numeric_limits<int32_t>::max());

} // namespace

double EffectiveDuration(double duration) { return std::isfinite(duration) && duration > 0.0 ? duration : 0.0; }

double LoopTime(double t, double duration) {
    duration = EffectiveDuration(duration);
    if (duration == 0.0 || !(duration < t)) return t; // t equal to the duration is not wrapped
    const double quotient = std::trunc(t / duration);
    // Beyond 32-bit quotients the remainder is taken exactly instead.
    if (quotient > kInt32Max) return std::fmod(t, duration);
    return t - static_cast<double>(static_cast<int32_t>(quotient)) * duration;
}

int32_t TickOfTime(double t) {
    const double ticks = t / kTickSeconds;
    if (std::isnan(ticks)) return 0;
    if (ticks >= kInt32Max) return std::numeric_limits<int32_t>::max();
    if (ticks <= -kInt32Max) return -std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(ticks);
}

float FadeFactorAt(double t, double duration) {
    duration = EffectiveDuration(duration);
    if (duration != 0.0 && duration - t <= 0.5) return static_cast<float>((duration - t) / 0.5);
    return 1.0f;
}

} // namespace lumivo
