// Triangles to tiles.
#include "device/cpu/pipeline/TileBinner.h"

#include <algorithm>

namespace lumivo::device::cpu {

PixelRect TileBins::TileRect(size_t tile) const {
    const int32_t tx = int32_t(tile % size_t(TilesX)), ty = int32_t(tile / size_t(TilesX));
    PixelRect rect{Area.X0 + tx * kDrawTileWidth, Area.Y0 + ty * kDrawTileHeight, 0, 0};
    rect.X1 = std::min(rect.X0 + kDrawTileWidth, Area.X1);
    rect.Y1 = std::min(rect.Y0 + kDrawTileHeight, Area.Y1);
    return rect;
}

void BinTriangles(const TriangleList& list, const PixelRect& area, TileBins& s) {
    s.Area = area;
    s.TilesX = (area.X1 - area.X0 + kDrawTileWidth - 1) / kDrawTileWidth;
    const int32_t tilesY = (area.Y1 - area.Y0 + kDrawTileHeight - 1) / kDrawTileHeight;
    s.Tiles = size_t(s.TilesX) * size_t(tilesY);
    if (s.Bins.size() < s.Tiles) s.Bins.resize(s.Tiles);
    s.Cost.assign(s.Tiles, 0);
    for (size_t i = 0; i < s.Tiles; ++i)
        s.Bins[i].clear();
    for (size_t i = 0; i < list.Triangles.size(); ++i) {
        const PixelRect& b = list.Triangles[i].Box;
        const int32_t tx0 = (b.X0 - area.X0) / kDrawTileWidth, tx1 = (b.X1 - 1 - area.X0) / kDrawTileWidth;
        const int32_t ty0 = (b.Y0 - area.Y0) / kDrawTileHeight, ty1 = (b.Y1 - 1 - area.Y0) / kDrawTileHeight;
        for (int32_t ty = ty0; ty <= ty1; ++ty) {
            const int32_t y0 = std::max(b.Y0, area.Y0 + ty * kDrawTileHeight);
            const int32_t y1 = std::min(b.Y1, area.Y0 + (ty + 1) * kDrawTileHeight);
            for (int32_t tx = tx0; tx <= tx1; ++tx) {
                const size_t tile = size_t(ty) * s.TilesX + tx;
                s.Bins[tile].push_back(uint32_t(i));
                const int32_t x0 = std::max(b.X0, area.X0 + tx * kDrawTileWidth);
                const int32_t x1 = std::min(b.X1, area.X0 + (tx + 1) * kDrawTileWidth);
                s.Cost[tile] += uint64_t(x1 - x0) * uint64_t(y1 - y0);
            }
        }
    }
    // The dearest tiles first, each taken by whichever worker is free next, so that a
    // few crowded tiles (a jet's or a burst's centre) do not finish alone at the end.
    s.Order.resize(s.Tiles);
    for (size_t i = 0; i < s.Tiles; ++i)
        s.Order[i] = uint32_t(i);
    // Ties in index order; a plain sort, as a stable one takes a buffer from the heap.
    std::sort(s.Order.begin(), s.Order.end(),
              [&](uint32_t a, uint32_t b) { return s.Cost[a] != s.Cost[b] ? s.Cost[a] > s.Cost[b] : a < b; });
}

} // namespace lumivo::device::cpu
