// Colours of a description: "#rrggbb" text (sRGB) to linear light, where curves are
// interpolated and the draw blends.
#pragma once

#include <string_view>

#include "describe/EffectDescription.h"

namespace lumivo::describe {

// True and *out set for "#rrggbb" (hex digits in either case).
bool ParseHexColor(std::string_view text, Rgb* out);
// The IEC 61966-2-1 curve, sRGB to linear light, in double precision rounded to float.
float SrgbToLinear(float encoded);

} // namespace lumivo::describe
