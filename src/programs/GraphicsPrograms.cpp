// The graphics programs by program id: the billboards of the presets and the sprites of
// described effects (which share the billboard pixel program).
#include "programs/BillboardPrograms.h"
#include "programs/DescribedPrograms.h"

namespace lumivo::programs {

const VertexProgram* FindVertexProgram(ProgramId id) {
    switch (id) {
    case ProgramId::BillboardVertex:
        return &kBillboardVertexProgram;
    case ProgramId::DescribedVertex:
        return &kDescribedVertexProgram;
    default:
        return nullptr;
    }
}

const GeometryProgram* FindGeometryProgram(ProgramId id) {
    switch (id) {
    case ProgramId::BillboardGeometry:
        return &kBillboardGeometryProgram;
    case ProgramId::DescribedGeometry:
        return &kDescribedGeometryProgram;
    default:
        return nullptr;
    }
}

const PixelProgram* FindPixelProgram(ProgramId id) {
    return id == ProgramId::BillboardPixel ? &kBillboardPixelProgram : nullptr;
}

} // namespace lumivo::programs
