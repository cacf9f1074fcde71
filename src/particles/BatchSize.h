// How many particles share one release tick, from the emitter's emission interval.
#pragma once

#include <cstdint>

namespace lumivo {

// One simulation tick in milliseconds.
inline constexpr double kTickMilliseconds = 33.366;

// 0 for an interval of 0 or less (or NaN), 1 for a tick or more, otherwise the
// number of whole intervals in a tick (capped at the largest int32).
int32_t BatchSizeFor(float emissionIntervalMs);

} // namespace lumivo
