// Over-life curves: linear interpolation between keys of the particle's age over its
// life, held at the first and last key; colours interpolated in linear light.
#pragma once

#include "describe/EffectDescription.h"

namespace lumivo::describe {

float CurveAt(const Curve& curve, float u);
Rgb CurveAt(const ColorCurve& curve, float u);

} // namespace lumivo::describe
