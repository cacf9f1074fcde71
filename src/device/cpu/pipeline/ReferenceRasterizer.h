// The plain rasteriser, the oracle every faster path is tested against: every triangle
// in primitive order over its whole box, one coverage test and one general per-pixel
// shading at a time, on the calling thread.
#pragma once

#include <cstdint>

#include "device/cpu/pipeline/DrawSetup.h"
#include "device/cpu/pipeline/GeometryStage.h"

namespace lumivo::device::cpu {

// Rasterises the list; returns the pixels covered.
uint64_t RasterReference(const DrawSetup& d, const TriangleList& list);

} // namespace lumivo::device::cpu
