// The tiled rasteriser: the binned tiles shared out to the workers, dearest first,
// each tile applying its triangles in primitive order row by row, through the span
// shader where the draw and the triangle allow and the general per-pixel path
// otherwise. A pixel belongs to one tile, so no two workers touch the same byte.
#pragma once

#include <cstdint>

#include "device/cpu/pipeline/DrawSetup.h"
#include "device/cpu/pipeline/GeometryStage.h"
#include "device/cpu/pipeline/TileBinner.h"

namespace lumivo::device::cpu {

// Rasterises the binned list; returns the pixels covered.
uint64_t RasterTiled(const DrawSetup& d, const TriangleList& list, const TileBins& bins);

} // namespace lumivo::device::cpu
