// Triangles to pixels, one pixel test at a time.
#include "device/cpu/pipeline/ReferenceRasterizer.h"

#include "device/cpu/pipeline/PixelShading.h"

namespace lumivo::device::cpu {

// Scans each triangle's box in list order, testing every pixel with Covers before ShadePixel, so a
// pixel under two triangles is shaded and counted twice.
uint64_t RasterReference(const DrawSetup& d, const TriangleList& list) {
    const uint32_t n = d.Raster.AttributeCount;
    uint64_t covered = 0;
    for (size_t i = 0; i < list.Triangles.size(); ++i) {
        const TriangleSetup& t = list.Triangles[i];
        // Attributes lie flat, n per triangle: with n = 3, triangle 2 starts at entry 6.
        const AttributeSetup* a = list.Attributes.data() + i * n;
        for (int32_t y = t.Box.Y0; y < t.Box.Y1; ++y)
            for (int32_t x = t.Box.X0; x < t.Box.X1; ++x)
                if (Covers(t, x, y)) {
                    ShadePixel(d, t, a, x, y);
                    ++covered;
                }
    }
    return covered;
}

} // namespace lumivo::device::cpu
