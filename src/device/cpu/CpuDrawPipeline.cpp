// The CPU device's draw pipeline: input assembly, the program stages, clipping,
// rasterisation and the output merger for one non-indexed draw.
#include "device/cpu/CpuDrawState.h"

namespace lumivo::device::cpu {

void ExecuteDraw(const CpuDrawState& state, uint32_t vertexCount, uint32_t startVertex) {
    // Filled in by the rasteriser work that follows; for now nothing is drawn.
    (void)state;
    (void)vertexCount;
    (void)startVertex;
}

} // namespace lumivo::device::cpu
