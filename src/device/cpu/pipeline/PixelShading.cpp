// One pixel through the pixel program and the output merger.
#include "device/cpu/pipeline/PixelShading.h"

#include <algorithm>

namespace lumivo::device::cpu {

namespace {

float& ComponentRef(Float4& v, uint32_t c) { return c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : v.w; }

} // namespace

// Does not test coverage, so the caller must pass only covered pixels. Depth is tested and written
// before the pixel program runs, so a rejected pixel costs no shading.
void ShadePixel(const DrawSetup& d, const TriangleSetup& t, const AttributeSetup* attributes, int32_t x, int32_t y) {
    PixelValues values;
    Interpolate(t, attributes, d.Raster.AttributeCount, x, y, &values);
    if (d.Merger.DepthTestEnabled()) {
        // Rounding in the interpolated plane can step slightly outside the viewport's depth range.
        const float depth = std::clamp(values.Depth, d.MinDepth, d.MaxDepth);
        if (!d.Merger.DepthTest(uint32_t(x), uint32_t(y), depth)) return;
    }
    // Components that no attribute feeds reach the program as zero.
    Float4 varyings[programs::kVaryings] = {};
    for (uint32_t i = 0; i < d.Raster.AttributeCount; ++i)
        ComponentRef(varyings[d.AttributeVarying[i]], d.AttributeComponent[i]) = values.Attributes[i];
    const Float4 color = d.Pixel->Kernel(d.PixelBindings, varyings);
    d.Merger.Write(uint32_t(x), uint32_t(y), color);
}

} // namespace lumivo::device::cpu
