// Fused stepping. Each record gets a plan from its life cycle: which base to start
// from (the record or its respawned form), how many live ticks to step, and how many
// countdown ticks to apply after them, for both the final state and the one before
// it. Eight records are then stepped together in vector lanes; a record that would
// need more ticks than lanes are worth (only hostile values do) is stepped alone,
// with a stop as soon as a step leaves it unchanged.
#include "programs/ParticleAdvance.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "programs/ParticleCycle.h"
#include "programs/ParticleUpdate.h"

namespace lumivo {
namespace {

constexpr uint32_t kLanes = 8;
constexpr float kLifePerTick = 33.0f;
constexpr float kVelocityPerTick = std::bit_cast<float>(0x3C23D70Au);
// Up to this many ticks, stepping outright is cheaper than working out the cycle.
constexpr uint64_t kDirectTicks = 32;
// A lane stepping longer than this holds seven others up; such records go alone.
constexpr uint64_t kMaxLaneTicks = uint64_t{1} << 16;

using RunLanesFn = void (*)(const ParticleRecord (&)[kLanes], const uint32_t (&)[kLanes], float,
                            ParticleRecord (&)[kLanes], ParticleRecord (&)[kLanes]);

} // namespace

// The lanes' vectors never cross a call between code of different instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace portable {
#include "programs/ParticleAdvanceLanes.inc"
} // namespace portable

#if defined(__x86_64__) || defined(__i386__)
#define LUMIVO_HAVE_AVX2_LANES 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#include "programs/ParticleAdvanceLanes.inc"
} // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace {

// One output of a record: `Live` ticks stepped from the base, then `Wait` countdown ticks.
struct Output {
    bool FromRespawn = false;
    uint64_t Live = 0;
    uint64_t Wait = 0;
};

struct LanePlan {
    Output Current, Previous;
    uint64_t Ticks = 0;       // stepped in the lane
    bool FromRespawn = false; // base of the lane
    bool Alone = false;       // stepped outside the lanes
};

LanePlan MakePlan(const ParticleRecord& r, uint64_t ticks) {
    LanePlan plan;
    if (ticks <= kDirectTicks) {
        // Stepping outright with the whole rule: the "live" ticks are simply ticks.
        plan.Current = {false, ticks, 0};
        plan.Previous = {false, ticks - 1, 0};
        plan.Ticks = ticks;
        return plan;
    }
    const ParticleCycle cycle(r);
    const CyclePosition a = cycle.At(ticks), b = cycle.At(ticks - 1);
    plan.Current = {a.FromRespawn, a.Live, a.Wait};
    plan.Previous = {b.FromRespawn, b.Live, b.Wait};
    plan.Ticks = std::max(a.Live, b.Live);
    plan.FromRespawn = (a.Live >= b.Live) ? a.FromRespawn : b.FromRespawn;
    // Both outputs must come out of the one lane run: the same base, at its last tick or
    // the one before. The cycle guarantees it; anything else is stepped alone.
    for (const Output& o : {plan.Current, plan.Previous}) {
        if (o.Live == 0) continue;
        if (o.FromRespawn != plan.FromRespawn || o.Live + 1 < plan.Ticks) plan.Alone = true;
    }
    if (plan.Ticks > kMaxLaneTicks) plan.Alone = true;
    return plan;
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

ParticleRecord Resolve(const Output& o, const ParticleRecord& input, const LanePlan& plan,
                       const ParticleRecord& laneCurrent, const ParticleRecord& lanePrevious, float gravityStep) {
    ParticleRecord r;
    if (o.Live == 0) {
        r = o.FromRespawn ? Respawned(input) : input;
    } else if (plan.Alone) {
        r = StepAlone(o.FromRespawn ? Respawned(input) : input, o.Live, gravityStep);
    } else {
        r = (o.Live == plan.Ticks) ? laneCurrent : lanePrevious;
    }
    if (o.Wait > 0) r.life.y = CountDown(r.life.y, o.Wait);
    return r;
}

RunLanesFn LanesFor(AdvanceIsa isa) {
#if defined(LUMIVO_HAVE_AVX2_LANES)
    if (isa == AdvanceIsa::Avx2 && IsaSupported(AdvanceIsa::Avx2)) return &avx2::RunLanes;
#endif
    (void)isa;
    return &portable::RunLanes;
}

} // namespace

bool IsaSupported(AdvanceIsa isa) {
    switch (isa) {
    case AdvanceIsa::Portable:
        return true;
    case AdvanceIsa::Avx2:
#if defined(LUMIVO_HAVE_AVX2_LANES)
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

AdvanceIsa BestAdvanceIsa() {
    static const AdvanceIsa best = IsaSupported(AdvanceIsa::Avx2) ? AdvanceIsa::Avx2 : AdvanceIsa::Portable;
    return best;
}

void AdvanceRecords(RecordBytes input, RecordBytes current, RecordBytes previous, size_t first, size_t end,
                    uint64_t ticks, float gravityStep, AdvanceIsa isa) {
    if (ticks == 0) return;
    end = std::min(end, std::max(current.Count, previous.Count));
    const RunLanesFn runLanes = LanesFor(isa);
    // The record before the last step is already in place when it is the input itself.
    const bool previousHoldsInput = previous.Data == input.Data;
    constexpr size_t kBytes = sizeof(ParticleRecord);

    ParticleRecord in[kLanes], base[kLanes], laneCurrent[kLanes], lanePrevious[kLanes];
    LanePlan plans[kLanes];
    uint32_t laneTicks[kLanes];
    for (size_t start = first; start < end; start += kLanes) {
        const size_t count = std::min<size_t>(kLanes, end - start);
        for (size_t i = 0; i < kLanes; ++i) {
            in[i] = ParticleRecord{};
            if (i < count && start + i < input.Count) std::memcpy(&in[i], input.Data + (start + i) * kBytes, kBytes);
            plans[i] = i < count ? MakePlan(in[i], ticks) : LanePlan{};
            base[i] = plans[i].FromRespawn ? Respawned(in[i]) : in[i];
            laneTicks[i] = plans[i].Alone ? 0 : static_cast<uint32_t>(plans[i].Ticks);
        }
        runLanes(base, laneTicks, gravityStep, laneCurrent, lanePrevious);
        for (size_t i = 0; i < count; ++i) {
            const size_t index = start + i;
            const LanePlan& plan = plans[i];
            if (index < current.Count) {
                const ParticleRecord r =
                    Resolve(plan.Current, in[i], plan, laneCurrent[i], lanePrevious[i], gravityStep);
                std::memcpy(current.Data + index * kBytes, &r, kBytes);
            }
            const Output& p = plan.Previous;
            const bool unchanged =
                previousHoldsInput && index < input.Count && p.Live == 0 && !p.FromRespawn && p.Wait == 0;
            if (index < previous.Count && !unchanged) {
                const ParticleRecord r = Resolve(p, in[i], plan, laneCurrent[i], lanePrevious[i], gravityStep);
                std::memcpy(previous.Data + index * kBytes, &r, kBytes);
            }
        }
    }
}

void AdvanceParticles(const ParticleRecord* in, ParticleRecord* current, ParticleRecord* previous, size_t count,
                      uint64_t ticks, float gravityStep, AdvanceIsa isa) {
    // The byte form reads each record before writing it, so in may alias an output.
    const RecordBytes input{reinterpret_cast<uint8_t*>(const_cast<ParticleRecord*>(in)), count};
    const RecordBytes cur{reinterpret_cast<uint8_t*>(current), current ? count : 0};
    const RecordBytes prev{reinterpret_cast<uint8_t*>(previous), previous ? count : 0};
    AdvanceRecords(input, cur, prev, 0, count, ticks, gravityStep, isa);
}

} // namespace lumivo
