// The CPU device's draw: set-up, geometry in fixed chunks of points, then either the
// plain rasteriser or binning and the tiled rasteriser. Chunks and tiles do not depend
// on the number of workers and every tile applies its triangles in primitive order, so
// the bytes written never depend on it either. For the particle programs over an sRGB
// target the tiles run the fused span shader, which writes the bytes the general
// per-pixel path would.
#include "device/cpu/pipeline/CpuDrawPipeline.h"

#include <chrono>

#include <tbb/task_arena.h>

#include "device/cpu/pipeline/DrawSetup.h"
#include "device/cpu/pipeline/DrawWorkspace.h"
#include "device/cpu/pipeline/ReferenceRasterizer.h"
#include "device/cpu/pipeline/TileRasterizer.h"
#include "device/cpu/span/SpanPath.h"

namespace lumivo::device::cpu {

void ExecuteDraw(DrawWorkspace& w, const CpuDrawState& state, uint32_t vertexCount, uint32_t startVertex,
                 DrawPath path) {
    w.Last = {};
    if (vertexCount == 0) return;
    const auto start = std::chrono::steady_clock::now();
    DrawSetup setup(state);
    if (!PrepareDraw(state, startVertex, path, &setup)) return;
    // Isolated like every parallel step of the device: while this thread waits for its
    // chunks and tiles it takes up none of the host's outer work.
    tbb::this_task_arena::isolate([&] {
        RunGeometry(setup, vertexCount, path, w.Geometry);
        const TriangleList& triangles = w.Geometry.All;
        w.Last.Triangles = triangles.Triangles.size();
        if (triangles.Triangles.empty()) return;
        CpuTexture2D* target = setup.Merger.Target();
        for (const TriangleSetup& t : triangles.Triangles)
            target->NoteWritten(uint32_t(t.Box.X0), uint32_t(t.Box.Y0), uint32_t(t.Box.X1), uint32_t(t.Box.Y1));
        if (path == DrawPath::Reference) {
            w.Last.CoveredPixels = RasterReference(setup, triangles);
            return;
        }
        if (setup.Spans) PrepareSpanTextures(setup, w.Textures);
        BinTriangles(triangles, setup.Mapping.Pixels, w.Tiles);
        w.Last.CoveredPixels = RasterTiled(setup, triangles, w.Tiles);
    });
    w.Last.Milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace lumivo::device::cpu
