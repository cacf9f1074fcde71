// Fused stepping. Short runs step every record through the whole rule in vector lanes.
// Longer runs plan each record from its life cycle first: which base to start from
// (the record or its respawned form), how many live ticks to step, and where each of
// the two outputs (the final state and the one before it) comes from. Records are
// then put into lanes in order of their tick counts and stepped eight at a time. A
// record that would need more ticks than lanes are worth (only hostile values do) is
// stepped alone, with a stop as soon as a step leaves it unchanged.
// On an emitter path a respawn's position depends on its tick: whole-rule runs take the
// offset of each tick as they step, planned ones the offset of each record's latest
// respawn, which the plan knows (ticks back from the end of the run).
#include "programs/ParticleAdvance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "programs/EmitterPath.h"
#include "programs/ParticleCycle.h"
#include "programs/ParticleUpdate.h"
#include "programs/UpdateRuleConstants.h"

namespace lumivo {
namespace {

constexpr uint32_t kLanes = 8;
constexpr size_t kBytes = sizeof(ParticleRecord);
// Up to this many ticks, stepping outright is cheaper than working out the cycle.
constexpr uint64_t kDirectTicks = 32;
// A lane stepping longer than this holds seven others up; such records go alone.
constexpr uint64_t kMaxLaneTicks = uint64_t{1} << 16;
// Records planned together and put into lanes in order of their tick counts, so that
// the lanes of a block finish close together.
constexpr size_t kGroup = 64;
// Runs up to this long are planned in lanes (their tick arithmetic fits 32 bits).
constexpr uint64_t kLanePlannedTicks = uint64_t{1} << 30;

// What one call advances: records [first, end) of the input into the two outputs.
struct AdvanceJob {
    RecordBytes Input, Current, Previous;
    uint64_t Ticks = 0;
    float GravityStep = 0;
    // The record before the last step is already in place when it is the input itself.
    bool PreviousHoldsInput = false;
    // The emitter path's offsets (null: none) and the tick the input holds.
    SpawnOffsetCache* Spawn = nullptr;
    uint64_t InputTick = 0;
};

// Where an output of a planned record comes from.
enum OutputFrom : int32_t {
    kFromLaneEnd = 0,    // the lane after all its ticks
    kFromLaneBefore = 1, // the lane one tick before its end
    kFromRespawn = 2,    // the respawned record, no live tick stepped
    kFromInput = 3,      // the record as read, no live tick stepped
};

// The plans of one group of records, by position in the group. Outputs: 0 current, 1 previous.
struct GroupPlan {
    uint32_t LaneTicks[kGroup];
    int32_t LaneRespawn[kGroup]; // -1: the lane starts from the respawned record
    int32_t From[2][kGroup];
    float LifeY[2][kGroup]; // life.y of the output: live ticks leave it as the base has it
    // Ticks from the latest respawn of the output's base to the end of the run (output 1
    // ends one tick early): o + live + wait.
    uint64_t SpawnBack[2][kGroup];
    bool Alone[kGroup];
};

const ParticleRecord kZeroRecord{};

// The plan of one record, with the closed forms of ParticleCycle.h.
void PlanRecord(const ParticleRecord& r, uint64_t ticks, GroupPlan& plan, size_t i) {
    CyclePosition at[2];
    ParticleCycle(r).AtAndBefore(ticks, &at[0], &at[1]);
    const uint64_t laneTicks = std::max(at[0].Live, at[1].Live);
    const bool fromRespawn = (at[0].Live >= at[1].Live) ? at[0].FromRespawn : at[1].FromRespawn;
    bool alone = laneTicks > kMaxLaneTicks;
    for (int o = 0; o < 2; ++o) {
        const CyclePosition& p = at[o];
        // Both outputs must come out of the one lane run: the same base, at its last tick
        // or the one before. The cycle guarantees it; anything else is stepped alone.
        if (p.Live > 0 && (p.FromRespawn != fromRespawn || p.Live + 1 < laneTicks)) alone = true;
        plan.From[o][i] = p.Live > 0 ? (p.Live == laneTicks ? kFromLaneEnd : kFromLaneBefore)
                                     : (p.FromRespawn ? kFromRespawn : kFromInput);
        plan.LifeY[o][i] = CountDown(p.FromRespawn ? r.life.w : r.life.y, p.Wait);
        plan.SpawnBack[o][i] = static_cast<uint64_t>(o) + p.Live + p.Wait;
    }
    plan.LaneTicks[i] = alone ? 0 : static_cast<uint32_t>(laneTicks);
    plan.LaneRespawn[i] = fromRespawn ? -1 : 0;
    plan.Alone[i] = alone;
}

// Steps a record `ticks` times with the plain rule, stopping once a step changes no bit
// (every later step would change none either).
ParticleRecord StepAlone(ParticleRecord r, uint64_t ticks, float gravityStep) {
    for (uint64_t t = 0; t < ticks; ++t) {
        const ParticleRecord next = UpdateParticle(r, gravityStep);
        if (std::memcmp(&next, &r, sizeof(r)) == 0) break;
        r = next;
    }
    return r;
}

// The respawned form of a record whose respawn was `back` ticks before the end of the run.
ParticleRecord RespawnedBefore(const AdvanceJob& job, const ParticleRecord& r, uint64_t back) {
    if (!job.Spawn) return Respawned(r);
    return RespawnedAt(r, job.Spawn->At(job.InputTick + job.Ticks - back));
}

// Both outputs of a record that is stepped alone; input is a copy, as either output may
// be the record itself.
void WriteAlone(const AdvanceJob& job, const ParticleRecord input, uint8_t* current, uint8_t* previous) {
    CyclePosition at[2];
    ParticleCycle(input).AtAndBefore(job.Ticks, &at[0], &at[1]);
    uint8_t* dest[2] = {current, previous};
    const float gravityStep = job.GravityStep;
    for (int o = 0; o < 2; ++o) {
        if (!dest[o]) continue;
        ParticleRecord r = at[o].FromRespawn ? RespawnedBefore(job, input, o + at[o].Live + at[o].Wait) : input;
        r = StepAlone(r, at[o].Live, gravityStep);
        r.life.y = CountDown(r.life.y, at[o].Wait);
        std::memcpy(dest[o], &r, kBytes);
    }
}

} // namespace

// The lanes' vectors never cross a call between code of different instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"
// Lane state is too large for registers; only inlined is it kept out of memory copies.
#define LANES_INLINE inline __attribute__((always_inline))

// Per instruction set: whether 256-bit vectors are native.
namespace portable {
constexpr bool kWideVectors = false;
#include "programs/ParticleAdvanceLanes.inc"
} // namespace portable

#if defined(__x86_64__) || defined(__i386__)
#define LUMIVO_HAVE_AVX2_LANES 1
// Every function of the AVX2 lanes compiled for KernelIsa's AVX2 features.
#define LUMIVO_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define LUMIVO_PUSH_TARGET(isa) LUMIVO_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#else
#define LUMIVO_PUSH_TARGET(isa) LUMIVO_PRAGMA(GCC push_options) LUMIVO_PRAGMA(GCC target(isa))
#endif
LUMIVO_PUSH_TARGET(LUMIVO_ISA_AVX2_TARGET)
namespace avx2 {
constexpr bool kWideVectors = true;
#include "programs/ParticleAdvanceLanes.inc"
} // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#undef LUMIVO_PUSH_TARGET
#undef LUMIVO_PRAGMA
#endif
#undef LANES_INLINE

namespace {

void AdvanceRange(const AdvanceJob& job, size_t first, size_t end, programs::KernelIsa isa) {
#if defined(LUMIVO_HAVE_AVX2_LANES)
    // The advance has no AVX-512 form: there it runs its AVX2 lanes.
    if (isa != programs::KernelIsa::Portable && programs::IsaSupported(isa)) {
        avx2::AdvanceRange(job, first, end);
        return;
    }
#endif
    (void)isa;
    portable::AdvanceRange(job, first, end);
}

} // namespace

void AdvanceRecords(RecordBytes input, RecordBytes current, RecordBytes previous, size_t first, size_t end,
                    uint64_t ticks, float gravityStep, programs::KernelIsa isa, const AdvancePath* path) {
    if (ticks == 0) return;
    end = std::min(end, std::max(current.Count, previous.Count));
    if (first >= end) return;
    AdvanceJob job;
    job.Input = input;
    job.Current = current;
    job.Previous = previous;
    job.Ticks = ticks;
    job.GravityStep = gravityStep;
    job.PreviousHoldsInput = previous.Data == input.Data;
    if (path && path->Path.Active()) {
        SpawnOffsetCache offsets(path->Path);
        job.Spawn = &offsets;
        job.InputTick = path->InputTick;
        AdvanceRange(job, first, end, isa);
        return;
    }
    AdvanceRange(job, first, end, isa);
}

void AdvanceParticles(const ParticleRecord* in, ParticleRecord* current, ParticleRecord* previous, size_t count,
                      uint64_t ticks, float gravityStep, programs::KernelIsa isa, const AdvancePath* path) {
    // The byte form reads each record before writing it, so in may alias an output.
    const RecordBytes input{reinterpret_cast<uint8_t*>(const_cast<ParticleRecord*>(in)), count};
    const RecordBytes cur{reinterpret_cast<uint8_t*>(current), current ? count : 0};
    const RecordBytes prev{reinterpret_cast<uint8_t*>(previous), previous ? count : 0};
    AdvanceRecords(input, cur, prev, 0, count, ticks, gravityStep, isa, path);
}

} // namespace lumivo
