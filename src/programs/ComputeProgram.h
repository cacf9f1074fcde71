// How the CPU backend runs a compute program: the bound views as byte ranges, and a
// kernel over a range of dispatch-wide thread indices. A kernel gives indices past
// the end of its output no effect and reads past the end of an input as zeros, as a
// device does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "programs/ProgramBlob.h"

namespace lumivo::programs {

struct ConstBytes {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
};

struct MutableBytes {
    uint8_t* Data = nullptr;
    size_t Size = 0;
};

inline constexpr uint32_t kComputeSlots = 8;

struct ComputeBindings {
    ConstBytes ShaderResources[kComputeSlots]; // t0..t7, each the viewed element range
    MutableBytes UnorderedAccess[kComputeSlots]; // u0..u7
    ConstBytes Constants[kComputeSlots];       // b0..b7
};

// Runs thread indices [first, end) of one dispatch.
using ComputeKernel = void (*)(const ComputeBindings& bindings, uint32_t first, uint32_t end);

// Thread-group size along x of a compute program, and its kernel; null for an id that
// is not a compute program.
ComputeKernel FindComputeKernel(ProgramId id);
uint32_t ComputeGroupSize(ProgramId id);

} // namespace lumivo::programs
