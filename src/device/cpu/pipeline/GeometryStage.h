// The geometry half of a draw: vertex and geometry programs over the points, strip
// assembly, clipping and triangle setup, in fixed chunks of points on the task
// scheduler. Chunks do not depend on the number of workers, and their triangles are
// joined in chunk order, so the list is in primitive order whatever ran where.
#pragma once

#include <cstdint>
#include <vector>

#include "device/cpu/pipeline/DrawSetup.h"

namespace lumivo::device::cpu {

// Set-up triangles in primitive order, their attributes beside them
// (AttributeCount per triangle).
struct TriangleList {
    std::vector<TriangleSetup> Triangles;
    std::vector<AttributeSetup> Attributes;
    void Clear() {
        Triangles.clear();
        Attributes.clear();
    }
};

// A chunk's triangles each, and all of them joined.
struct GeometryLists {
    std::vector<TriangleList> Chunks;
    TriangleList All;
};

// Runs the geometry of vertexCount points; the triangles end up in lists.All.
void RunGeometry(const DrawSetup& d, uint32_t vertexCount, DrawPath path, GeometryLists& lists);

} // namespace lumivo::device::cpu
