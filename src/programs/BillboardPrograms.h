// The three programs that draw particles as camera-facing textured squares: a vertex
// program that fetches one particle record per vertex, a geometry program that expands
// a live particle into a four-vertex strip with its fade, and a pixel program that
// textures and tints the square. Single-precision arithmetic in the stated order.
#pragma once

#include "programs/GraphicsProgram.h"

namespace lumivo::programs {

// Elements of the vertex program's output, in order.
enum BillboardElement : uint32_t {
    kBillboardPosition = 0,
    kBillboardColor = 1,
    kBillboardLife = 2,
    kBillboardImage = 3,
    kBillboardSize = 4,
    kBillboardAlpha = 5,
};

// Varyings of the geometry program's output, in order.
enum BillboardVarying : uint32_t { kBillboardTexcoord = 0, kBillboardVaryingColor = 1, kBillboardVaryingImage = 2 };

// Resource t0 of the vertex stage: the particle records; input 0: the colour.
void BillboardVertex(const StageBindings& bindings, const Float4* inputs, uint32_t vertexId, StageValues& out);
// Constant buffer b0 of the geometry stage: GeometryConstants.
void BillboardGeometry(const StageBindings& bindings, const StageValues& point, PrimitiveStream& out);
// Constant buffer b0 of the pixel stage: PixelConstants; textures t0..t2 with sampler s0.
Float4 BillboardPixel(const StageBindings& bindings, const Float4* varyings);

extern const VertexProgram kBillboardVertexProgram;
extern const GeometryProgram kBillboardGeometryProgram;
extern const PixelProgram kBillboardPixelProgram;

// Image slots the pixel program can sample. A textured particle whose image number
// truncates to this or more is drawn fully transparent, as one whose slot is empty.
inline constexpr uint32_t kBillboardImageSlots = 3;

// The pixel program's decisions, shared with the CPU device's fused span shader so the
// two cannot drift apart. Texturing is on unless m_Extend.x is zero (NaN turns it on).
inline bool BillboardTextured(float extend) { return !(extend == 0.0f); }
// The slot an image number selects: truncation toward zero to unsigned (negative
// values and NaN give 0); kBillboardImageSlots for every number past the last slot.
inline uint32_t BillboardImageSlot(float image) {
    return image >= 1.0f ? (image < float(kBillboardImageSlots) ? uint32_t(image) : kBillboardImageSlots) : 0u;
}

} // namespace lumivo::programs
