// Entry points of the draw pipeline beyond ExecuteDraw: the choice between the tiled
// parallel path the device uses and the plain single-threaded path it must match
// byte for byte, and what the last draw did.
#pragma once

#include <cstdint>

#include "device/cpu/CpuDrawState.h"

namespace lumivo::device::cpu {

enum class DrawPath {
    // Squares binned to screen tiles, tiles rasterised in parallel on the task
    // scheduler, each applying its primitives in order, row spans; the fused span
    // shader in AVX2 where the CPU has it.
    Tiled,
    // The same with the span shader's portable kernel, as on a CPU without AVX2.
    TiledPortable,
    // Every primitive in order over its whole bounding box, one pixel test at a time.
    Reference,
};

void ExecuteDraw(const CpuDrawState& state, uint32_t vertexCount, uint32_t startVertex, DrawPath path);

// What the last draw on the calling thread did, for benchmarks: triangles set up,
// pixels covered by them (once per covering triangle), and how long it took. The tiled path does not count
// the pixels of triangles it skips because they cannot change a byte.
struct DrawStatistics {
    uint64_t Triangles = 0;
    uint64_t CoveredPixels = 0;
    double Milliseconds = 0; // wall time of the draw
};
DrawStatistics LastDrawStatistics();

// Screen tiles of the tiled path, in pixels.
inline constexpr int32_t kDrawTileWidth = 512;
inline constexpr int32_t kDrawTileHeight = 32;

} // namespace lumivo::device::cpu
