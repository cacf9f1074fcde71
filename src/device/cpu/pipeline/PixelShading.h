// The general per-pixel path: one covered pixel interpolated, depth-tested, shaded by
// the pixel program and written by the output merger. The plain rasteriser uses it for
// every pixel; the tiled one for the pixels the span shader does not take.
#pragma once

#include <cstdint>

#include "device/cpu/pipeline/DrawSetup.h"

namespace lumivo::device::cpu {

void ShadePixel(const DrawSetup& d, const TriangleSetup& t, const AttributeSetup* attributes, int32_t x, int32_t y);

} // namespace lumivo::device::cpu
