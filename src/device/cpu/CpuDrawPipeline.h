// Entry points of the draw pipeline beyond ExecuteDraw: the choice between the tiled
// parallel path the device uses and the plain single-threaded path it must match
// byte for byte.
#pragma once

#include <cstdint>

#include "device/cpu/CpuDrawState.h"

namespace lumivo::device::cpu {

enum class DrawPath {
    // Squares binned to screen tiles, tiles rasterised in parallel on the task
    // scheduler, each applying its primitives in order, row spans.
    Tiled,
    // Every primitive in order over its whole bounding box, one pixel test at a time.
    Reference,
};

void ExecuteDraw(const CpuDrawState& state, uint32_t vertexCount, uint32_t startVertex, DrawPath path);

// Side of the square screen tiles of the tiled path, in pixels.
inline constexpr int32_t kDrawTileSize = 64;

} // namespace lumivo::device::cpu
