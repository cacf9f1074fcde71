// The pipeline states every particle sprite is drawn with, presets and described effects
// alike: the span kernel is written for exactly these.
#pragma once

#include "device/DeviceTypes.h"

namespace lumivo {

// Straight alpha over the target, or added to it (the target's alpha then cleared).
device::BlendDesc SpriteBlend(bool additive);
// Bilinear at the top mip level, clamped at the edges.
device::SamplerDesc SpriteSampler();

} // namespace lumivo
