// Host time to simulation ticks: looping over the duration, the tick of a time, and
// the fade over the last half second. Pure functions, defined for every double.
#pragma once

#include <cstdint>

#include "programs/UpdateRuleConstants.h"

namespace lumivo {

// The duration that takes effect: a negative or non-finite one behaves as 0.
double EffectiveDuration(double duration);
// Loops t over the duration (0: no looping). t must be finite and not negative.
double LoopTime(double t, double duration);
// trunc(t / kTickSeconds), clamped to the 32-bit range.
int32_t TickOfTime(double t);
// 1 outside the last half second, falling to 0 at the end of the duration.
float FadeFactorAt(double t, double duration);

} // namespace lumivo
