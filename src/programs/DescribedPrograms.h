// The programs that draw a described effect's sprites: a vertex program that fetches
// one DescribedSprite per vertex and a geometry program that expands it into a
// four-vertex strip of any orientation, in clip space by DescribedConstants. The pixel
// program is the billboard one (BillboardPixel): the same varyings, texture times colour.
#pragma once

#include "programs/GraphicsProgram.h"

namespace lumivo::programs {

// Elements of the vertex program's output, in order.
enum DescribedElement : uint32_t {
    kDescribedCenter = 0,
    kDescribedAxes = 1,
    kDescribedColor = 2,
    kDescribedTexcoords = 3,
    kDescribedImage = 4,
};

// Resource t0 of the vertex stage: the sprites.
void DescribedVertex(const StageBindings& bindings, const Float4* inputs, uint32_t vertexId, StageValues& out);
// Constant buffer b0 of the geometry stage: DescribedConstants.
void DescribedGeometry(const StageBindings& bindings, const StageValues& point, PrimitiveStream& out);

extern const VertexProgram kDescribedVertexProgram;
extern const GeometryProgram kDescribedGeometryProgram;

} // namespace lumivo::programs
