// The emitter path's cost on the longest seek: one seek to 3600 s from a new engine with
// a 50-key smooth path, against the same seek without a path, taken in turns.
#pragma once

#include <cstdint>

#include "BenchTable.h"

namespace lumivo::bench {

// Fastest of `repetitions` of each seek, the two kinds alternating, on the calling
// thread's worker limit.
PathSeekFigures MeasurePathSeek(int32_t preset, int32_t workers, int32_t repetitions);

} // namespace lumivo::bench
