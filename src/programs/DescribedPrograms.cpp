/*
 * Draws each sprite as one point that grows into a four-vertex strip. The vertex kernel ignores
 * its input-layout elements and copies a record's fields from t0 into the stage elements; the
 * geometry kernel reads them back by the same DescribedElement indices, so the two must change
 * together. The strip's vertices fill the billboard varying slots, which the shared pixel program
 * reads.
 */
#include "programs/DescribedPrograms.h"

#include <cstddef>

#include "programs/BillboardPrograms.h"

namespace lumivo::programs {

void DescribedVertex(const StageBindings& bindings, const Float4*, uint32_t vertexId, StageValues& out) {
    const ConstBytes sprites = bindings.ShaderResources[0];
    // A vertexId past the last sprite loads zeros, so its colour has w 0 and the geometry stage
    // emits nothing for it.
    const size_t base = size_t(vertexId) * sizeof(DescribedSprite);
    out.Elements[kDescribedCenter] = LoadFloat4(sprites, base + offsetof(DescribedSprite, Center));
    out.Elements[kDescribedAxes] = LoadFloat4(sprites, base + offsetof(DescribedSprite, Axes));
    out.Elements[kDescribedColor] = LoadFloat4(sprites, base + offsetof(DescribedSprite, Color));
    out.Elements[kDescribedTexcoords] = LoadFloat4(sprites, base + offsetof(DescribedSprite, Texcoords));
    out.Elements[kDescribedImage] = LoadFloat4(sprites, base + offsetof(DescribedSprite, Image));
}

void DescribedGeometry(const StageBindings& bindings, const StageValues& point, PrimitiveStream& out) {
    const Float4 color = point.Elements[kDescribedColor];
    // The negated test drops a NaN alpha as well as zero and negative ones.
    if (!(color.w > 0.0f)) {
        out.RestartStrip();
        return;
    }
    const Float4 transform = LoadFloat4(bindings.Constants[0], offsetof(DescribedConstants, Transform));
    const Float4 c = point.Elements[kDescribedCenter];
    const Float4 a = point.Elements[kDescribedAxes];
    const Float4 uv = point.Elements[kDescribedTexcoords];
    StripVertex v{};
    v.Varyings[kBillboardVaryingColor] = color;
    v.Varyings[kBillboardVaryingImage] = point.Elements[kDescribedImage];
    // Corners in the billboard's order (top left, top right, bottom left, bottom right),
    // which keeps the strip's winding for every rotation.
    auto emit = [&](float right, float up, float u, float t) {
        // Axes holds two half-extent vectors, right in xy and up in zw. With centre (10, 5) and
        // axes (3, 0, 0, 2) the top left corner is (7, 7).
        const float x = c.x + right * a.x + up * a.z;
        const float y = c.y + right * a.y + up * a.w;
        v.Position = {x * transform.x + transform.z, y * transform.y + transform.w, 0.5f, 1.0f};
        v.Varyings[kBillboardTexcoord] = {u, t, 0.0f, 0.0f};
        out.Append(v);
    };
    emit(-1.0f, 1.0f, uv.x, uv.y);
    emit(1.0f, 1.0f, uv.z, uv.y);
    emit(-1.0f, -1.0f, uv.x, uv.w);
    emit(1.0f, -1.0f, uv.z, uv.w);
    out.RestartStrip();
}

const VertexProgram kDescribedVertexProgram{&DescribedVertex};
const GeometryProgram kDescribedGeometryProgram{&DescribedGeometry, 4};

} // namespace lumivo::programs
