// The draw pipeline's working memory, owned by the device context that issues the
// draws: kept from draw to draw, so that a draw allocates only when it needs more than
// any earlier one, and freed with the context, so that nothing stays behind on a host's
// thread once the engine is released.
#pragma once

#include "device/cpu/CpuDrawPipeline.h"
#include "device/cpu/GeometryStage.h"
#include "device/cpu/SpanTextureCache.h"
#include "device/cpu/TileBinner.h"

namespace lumivo::device::cpu {

struct DrawWorkspace {
    GeometryLists Geometry;
    TileBins Tiles;
    SpanTextureCache Textures;
    DrawStatistics Last; // what the last draw did
};

} // namespace lumivo::device::cpu
