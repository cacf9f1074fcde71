// Binning of a draw's triangles to screen tiles: each tile's list of the triangles
// whose boxes overlap it, in primitive order, and the tiles ordered by the work they
// hold, dearest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/cpu/pipeline/GeometryStage.h"
#include "device/cpu/pipeline/Rasterizer.h"

namespace lumivo::device::cpu {

// Screen tiles of the tiled path, in pixels: wide and short, so that a tile's rows are
// long spans and a crowded band of the screen still splits into several tiles.
inline constexpr int32_t kDrawTileWidth = 512;
inline constexpr int32_t kDrawTileHeight = 32;

struct TileBins {
    PixelRect Area; // the draw's pixels, tiled from its top-left corner
    int32_t TilesX = 0;
    size_t Tiles = 0;
    std::vector<std::vector<uint32_t>> Bins; // triangle indices per tile
    std::vector<uint64_t> Cost;              // pixels of the binned triangles' boxes within each tile
    std::vector<uint32_t> Order;             // tiles by falling cost, ties in index order

    PixelRect TileRect(size_t tile) const;
};

// Bins the list over area into bins, reusing its memory.
void BinTriangles(const TriangleList& list, const PixelRect& area, TileBins& bins);

} // namespace lumivo::device::cpu
