// The choice of the fused span shader for a draw, and the image slots as it reads them.
#pragma once

#include "device/cpu/pipeline/DrawSetup.h"
#include "device/cpu/span/SpanTextureCache.h"

namespace lumivo::device::cpu {

// Whether the span shader covers the draw (the particle pixel program over an sRGB
// target without depth test, blended normally or additively); fills the span settings
// of *d when it does.
bool ChooseSpans(const CpuDrawState& state, DrawPath path, DrawSetup* d);

// The image slots for a span draw: byte textures decoded through the cache, empty
// slots as zeros; anything else, or a sampler other than linear with clamping, leaves
// the slot to the general path.
void PrepareSpanTextures(DrawSetup& d, SpanTextureCache& cache);

} // namespace lumivo::device::cpu
