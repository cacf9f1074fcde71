// The CPU backend's compute kernels, looked up by program id. Bounds follow the
// device's rules: reads past the end of a buffer give zeros, writes past it are dropped.
// Both update programs follow an emitter path when one is bound (t1 and b1).
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "programs/ComputeProgram.h"
#include "programs/EmitterPath.h"
#include "programs/ParticleAdvance.h"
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

// The emitter path of a dispatch: keys at t1 (as many whole keys as the view holds, at
// most the count in b1), constants at b1. Inactive without b1.
struct DispatchPath {
    PathView Path;
    uint64_t Tick = 0; // single step: the tick it produces; advance: the tick its input holds
};

DispatchPath ReadPath(const ComputeBindings& bindings) {
    DispatchPath path;
    const ConstBytes& constants = bindings.Constants[1];
    const ConstBytes& keys = bindings.ShaderResources[1];
    if (!constants.Data || constants.Size < sizeof(PathConstants) || !keys.Data) return path;
    if (reinterpret_cast<uintptr_t>(keys.Data) % alignof(PathKey) != 0) return path;
    PathConstants c;
    std::memcpy(&c, constants.Data, sizeof(c));
    path.Path.Keys = reinterpret_cast<const PathKey*>(keys.Data);
    path.Path.Count = static_cast<uint32_t>(std::min<size_t>(c.KeyCount, keys.Size / sizeof(PathKey)));
    path.Path.Interpolation = c.Interpolation;
    path.Path.EmitterX = c.Emitter.x;
    path.Path.EmitterY = c.Emitter.y;
    path.Tick = uint64_t{c.TickLow} | (uint64_t{c.TickHigh} << 32);
    return path;
}

void ParticleUpdateKernel(const ComputeBindings& bindings, uint32_t first, uint32_t end) {
    const ConstBytes& in = bindings.ShaderResources[0];
    const MutableBytes& out = bindings.UnorderedAccess[0];
    const size_t inCount = in.Data ? in.Size / sizeof(ParticleRecord) : 0;
    const size_t outCount = out.Data ? out.Size / sizeof(ParticleRecord) : 0;
    const float gravity = ReadGravityStep(bindings.Constants[0]);
    const DispatchPath path = ReadPath(bindings);
    const bool onPath = path.Path.Active();
    const SpawnOffset offset = onPath ? SpawnOffsetAt(path.Path, path.Tick) : SpawnOffset{};
    for (uint32_t i = first; i < end; ++i) {
        if (i >= outCount) break; // indices only grow: nothing further is written
        ParticleRecord record{};
        if (i < inCount) std::memcpy(&record, in.Data + size_t{i} * sizeof(ParticleRecord), sizeof(ParticleRecord));
        const ParticleRecord next =
            onPath ? UpdateParticleOnPath(record, gravity, offset) : UpdateParticle(record, gravity);
        std::memcpy(out.Data + size_t{i} * sizeof(ParticleRecord), &next, sizeof(ParticleRecord));
    }
}

// Tick count of the advance program: g_param.z low and g_param.w high 32 bits.
uint64_t ReadTickCount(const ConstBytes& constants) {
    constexpr size_t offset = offsetof(ComputeConstants, g_param) + 2 * sizeof(uint32_t);
    uint32_t words[2] = {0, 0};
    if (constants.Data && constants.Size >= offset + sizeof(words)) {
        std::memcpy(words, constants.Data + offset, sizeof(words));
    }
    return uint64_t{words[0]} | (uint64_t{words[1]} << 32);
}

RecordBytes Records(const MutableBytes& view) {
    return view.Data ? RecordBytes{view.Data, view.Size / sizeof(ParticleRecord)} : RecordBytes{};
}

// Runs n update steps at once over u0 and u1, the two particle buffers: u0 receives the
// state after n steps and u1 the state after n - 1, as n single dispatches alternating
// between them would leave them. The input is the buffer that was current before, which
// is u0 for even n and u1 for odd n; records are read before they are written.
void ParticleAdvanceKernel(const ComputeBindings& bindings, uint32_t first, uint32_t end) {
    const uint64_t ticks = ReadTickCount(bindings.Constants[0]);
    const RecordBytes current = Records(bindings.UnorderedAccess[0]);
    const RecordBytes previous = Records(bindings.UnorderedAccess[1]);
    const RecordBytes input = (ticks & 1) ? previous : current;
    const DispatchPath dispatchPath = ReadPath(bindings);
    const AdvancePath path{dispatchPath.Path, dispatchPath.Tick};
    AdvanceRecords(input, current, previous, first, end, ticks, ReadGravityStep(bindings.Constants[0]), ActiveIsa(),
                   path.Path.Active() ? &path : nullptr);
}

} // namespace

ComputeKernel FindComputeKernel(ProgramId id) {
    switch (id) {
    case ProgramId::ParticleUpdate:
        return &ParticleUpdateKernel;
    case ProgramId::ParticleAdvance:
        return &ParticleAdvanceKernel;
    default:
        return nullptr;
    }
}

uint32_t ComputeGroupSize(ProgramId id) {
    switch (id) {
    case ProgramId::ParticleUpdate:
    case ProgramId::ParticleAdvance:
        return kUpdateGroupSize;
    default:
        return 0;
    }
}

} // namespace lumivo::programs
