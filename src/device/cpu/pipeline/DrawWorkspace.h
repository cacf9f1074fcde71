// The draw pipeline's working memory, owned by the device context that issues the
// draws: kept from draw to draw, so that a draw allocates only when it needs more than
// any earlier one, and freed with the context, so that nothing stays behind on a host's
// thread once the engine is released.
#pragma once

#include "device/cpu/pipeline/CpuDrawPipeline.h"
#include "device/cpu/pipeline/GeometryStage.h"
#include "device/cpu/pipeline/TileBinner.h"
#include "device/cpu/span/SpanTextureCache.h"

namespace lumivo::device::cpu {

struct DrawWorkspace {
    GeometryLists Geometry;
    TileBins Tiles;
    SpanTextureCache Textures;
    DrawStatistics Last; // what the last draw did
};

} // namespace lumivo::device::cpu
