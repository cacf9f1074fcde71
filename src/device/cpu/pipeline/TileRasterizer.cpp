// Tiles to pixels, on the task scheduler.
#include "device/cpu/pipeline/TileRasterizer.h"

#include <algorithm>
#include <atomic>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "device/cpu/pipeline/PixelShading.h"

namespace lumivo::device::cpu {

namespace {

// Shades binned triangles tile by tile on TBB workers that draw tiles from a shared counter. For
// each triangle, PrepareSpanTriangle decides whether RasterTile skips it, hands its clipped box to
// the span kernel, or walks its rows to clear alpha or call ShadePixel. FallbackContext carries
// the draw, triangle and attributes through the kernel's untyped pointer to ShadeFallback. The
// bins hold indices into the list, so both must come from the same draw.
struct FallbackContext {
    const DrawSetup* Setup;
    const TriangleSetup* Triangle;
    const AttributeSetup* Attributes;
};

void ShadeFallback(void* context, int32_t x, int32_t y) {
    const FallbackContext& c = *static_cast<const FallbackContext*>(context);
    ShadePixel(*c.Setup, *c.Triangle, c.Attributes, x, y);
}

// One tile: its triangles in primitive order, row by row. Returns the pixels covered.
uint64_t RasterTile(const DrawSetup& d, const TriangleList& list, const std::vector<uint32_t>& bin,
                    const PixelRect& rect) {
    const uint32_t n = d.Raster.AttributeCount;
    uint64_t covered = 0;
    for (uint32_t i : bin) {
        const TriangleSetup& t = list.Triangles[i];
        const AttributeSetup* a = list.Attributes.data() + size_t(i) * n;
        SpanTriangle span;
        // Without span support every triangle takes the General path, and span stays unread.
        const SpanWork work = d.Spans ? PrepareSpanTriangle(d.SpanSettings, t, a, &span) : SpanWork::General;
        if (work == SpanWork::Skip) continue;
        const PixelRect clip = Intersect(t.Box, rect);
        if (clip.Empty()) continue;
        FallbackContext fallback{&d, &t, a};
        if (work == SpanWork::Shade) {
            // The context lives on this stack frame, so the kernel may use it only during the
            // call.
            covered += d.Kernel(span, d.SpanOutput, clip, &ShadeFallback, &fallback);
            continue;
        }
        RowWalker rows(t, clip.Y0, clip.X0, clip.X1);
        for (int32_t y = clip.Y0; y < clip.Y1; ++y, rows.Next()) {
            int32_t begin, end;
            if (!rows.Span(&begin, &end)) continue;
            covered += uint64_t(end - begin);
            switch (work) {
            // Only the fourth byte of each 4-byte pixel changes: pixel 5 has byte 23 cleared.
            case SpanWork::ClearAlpha: {
                uint8_t* row = d.SpanOutput.Pixels + size_t(y) * d.SpanOutput.RowPitch;
                for (int32_t x = begin; x < end; ++x)
                    row[size_t(x) * 4 + 3] = 0;
                break;
            }
            default:
                for (int32_t x = begin; x < end; ++x)
                    ShadePixel(d, t, a, x, y);
                break;
            }
        }
    }
    return covered;
}

} // namespace

uint64_t RasterTiled(const DrawSetup& d, const TriangleList& list, const TileBins& bins) {
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> covered{0};
    const int workers = std::max(1, tbb::this_task_arena::max_concurrency());
    tbb::parallel_for(
        0, workers,
        [&](int) {
            uint64_t local = 0;
            // Each fetch_add hands out a different position, so no tile is rastered twice. Relaxed
            // order suffices because the bins are only read and parallel_for joins the workers
            // before the total is loaded.
            for (size_t k = next.fetch_add(1, std::memory_order_relaxed); k < bins.Tiles;
                 k = next.fetch_add(1, std::memory_order_relaxed)) {
                const uint32_t tile = bins.Order[k];
                if (bins.Cost[tile] == 0) break; // the rest are empty
                local += RasterTile(d, list, bins.Bins[tile], bins.TileRect(tile));
            }
            covered.fetch_add(local, std::memory_order_relaxed);
        },
        tbb::simple_partitioner());
    return covered.load(std::memory_order_relaxed);
}

} // namespace lumivo::device::cpu
