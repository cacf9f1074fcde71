// The CPU backend's compute kernels, looked up by program id. Bounds follow the
// device's rules: reads past the end of a buffer give zeros, writes past it are dropped.
#include <cstddef>
#include <cstring>

#include "programs/ComputeProgram.h"
#include "programs/ParticleUpdate.h"
#include "programs/ProgramData.h"

namespace lumivo::programs {
namespace {

float ReadGravityStep(const ConstBytes& constants) {
    constexpr size_t offset = offsetof(ComputeConstants, g_paramf) + offsetof(Float4, z);
    float gravity = 0.0f;
    if (constants.Data && constants.Size >= offset + sizeof(float)) {
        std::memcpy(&gravity, constants.Data + offset, sizeof(float));
    }
    return gravity;
}

void ParticleUpdateKernel(const ComputeBindings& bindings, uint32_t first, uint32_t end) {
    const ConstBytes& in = bindings.ShaderResources[0];
    const MutableBytes& out = bindings.UnorderedAccess[0];
    const size_t inCount = in.Data ? in.Size / sizeof(ParticleRecord) : 0;
    const size_t outCount = out.Data ? out.Size / sizeof(ParticleRecord) : 0;
    const float gravity = ReadGravityStep(bindings.Constants[0]);
    for (uint32_t i = first; i < end; ++i) {
        if (i >= outCount) break; // indices only grow: nothing further is written
        ParticleRecord record{};
        if (i < inCount) std::memcpy(&record, in.Data + size_t{i} * sizeof(ParticleRecord), sizeof(ParticleRecord));
        const ParticleRecord next = UpdateParticle(record, gravity);
        std::memcpy(out.Data + size_t{i} * sizeof(ParticleRecord), &next, sizeof(ParticleRecord));
    }
}

} // namespace

ComputeKernel FindComputeKernel(ProgramId id) {
    switch (id) {
    case ProgramId::ParticleUpdate:
        return &ParticleUpdateKernel;
    default:
        return nullptr;
    }
}

uint32_t ComputeGroupSize(ProgramId id) {
    switch (id) {
    case ProgramId::ParticleUpdate:
        return kUpdateGroupSize;
    default:
        return 0;
    }
}

} // namespace lumivo::programs
