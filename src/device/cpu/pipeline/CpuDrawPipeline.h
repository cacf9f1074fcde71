// The draw pipeline's entry point: one non-indexed draw over the bound state, on the
// tiled parallel path the device uses or the plain single-threaded path it must match
// byte for byte, with the working memory of the context that issues it.
#pragma once

#include <cstdint>

#include "device/cpu/pipeline/CpuDrawState.h"

namespace lumivo::device::cpu {

struct DrawWorkspace;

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

// What a draw did, for benchmarks: triangles set up, pixels covered by them (once per
// covering triangle), and how long it took. The tiled path does not count the pixels
// of triangles it skips because they cannot change a byte.
struct DrawStatistics {
    uint64_t Triangles = 0;
    uint64_t CoveredPixels = 0;
    double Milliseconds = 0; // wall time of the draw
};

// Runs the draw; its statistics are left in workspace. Before any pixel is written, the
// target notes the boxes of the triangles (CpuTexture2D::NoteWritten).
void ExecuteDraw(DrawWorkspace& workspace, const CpuDrawState& state, uint32_t vertexCount, uint32_t startVertex,
                 DrawPath path = DrawPath::Tiled);

} // namespace lumivo::device::cpu
