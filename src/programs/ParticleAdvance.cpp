// Fused stepping. Each record gets a plan from its life cycle: which base to start
// from (the record or its respawned form), how many live ticks to step, and how many
// countdown ticks to apply after them, for both the final state and the one before
// it. Eight records are then stepped together in vector lanes; a record that would
// need more ticks than lanes are worth (only hostile values do) is stepped alone,
// with a stop as soon as a step leaves it unchanged.
#include "programs/ParticleAdvance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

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
// Records planned together and put into lanes in order of their tick counts, so that
// the lanes of a block finish close together.
constexpr size_t kSortedRecords = 64;

// The fields a tick changes, per lane: pos, velo, life.x, life.y, particleSize.x.
constexpr uint32_t kLaneFields = 11;
struct LaneState {
    alignas(32) float Field[kLaneFields][kLanes];
};

using RunLanesFn = void (*)(const ParticleRecord* const (&)[kLanes], const int32_t (&)[kLanes],
                            const uint32_t (&)[kLanes], bool, float, LaneState&, LaneState&);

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

constexpr size_t kBytes = sizeof(ParticleRecord);

// One output of a record: `Live` ticks stepped from the base, then `Wait` countdown ticks.
struct Output {
    uint64_t Live = 0;
    uint64_t Wait = 0;
    bool FromRespawn = false;
};

struct LanePlan {
    Output Current, Previous;
    uint64_t Ticks = 0;       // stepped in the lane
    bool FromRespawn = false; // base of the lane
    bool Alone = false;       // stepped outside the lanes
};

void MakePlan(const ParticleRecord& r, uint64_t ticks, LanePlan& plan) {
    CyclePosition a, b;
    ParticleCycle(r).AtAndBefore(ticks, &a, &b);
    plan.Current = {a.Live, a.Wait, a.FromRespawn};
    plan.Previous = {b.Live, b.Wait, b.FromRespawn};
    plan.Ticks = std::max(a.Live, b.Live);
    plan.FromRespawn = (a.Live >= b.Live) ? a.FromRespawn : b.FromRespawn;
    plan.Alone = plan.Ticks > kMaxLaneTicks;
    // Both outputs must come out of the one lane run: the same base, at its last tick or
    // the one before. The cycle guarantees it; anything else is stepped alone.
    for (const Output* o : {&plan.Current, &plan.Previous}) {
        if (o->Live == 0) continue;
        if (o->FromRespawn != plan.FromRespawn || o->Live + 1 < plan.Ticks) plan.Alone = true;
    }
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

// Writes a record whose constant fields are the input's, row by row straight into the
// destination (no partly written copy is ever read back, which would stall).
void Compose(uint8_t* dest, const ParticleRecord& input, const Float4& pos, const Float4& velo, float lifeX,
             float lifeY, float size) {
    const Float4 life{lifeX, lifeY, input.life.z, input.life.w};
    const Float4 sizes{size, input.particleSize.y, input.particleSize.z, input.particleSize.w};
    std::memcpy(dest + offsetof(ParticleRecord, pos), &pos, sizeof(Float4));
    std::memcpy(dest + offsetof(ParticleRecord, velo), &velo, sizeof(Float4));
    std::memcpy(dest + offsetof(ParticleRecord, life), &life, sizeof(Float4));
    std::memcpy(dest + offsetof(ParticleRecord, Initialpos), &input.Initialpos, 4 * sizeof(Float4));
    std::memcpy(dest + offsetof(ParticleRecord, particleSize), &sizes, sizeof(Float4));
    std::memcpy(dest + offsetof(ParticleRecord, particleAlpha), &input.particleAlpha, sizeof(Float4));
}

// The record in lane `lane` of a lane state, life.y counted down `wait` more ticks.
void WriteFromLane(uint8_t* dest, const ParticleRecord& input, const LaneState& state, size_t lane,
                   uint64_t wait = 0) {
    const auto at = [&](uint32_t field) { return state.Field[field][lane]; };
    Compose(dest, input, {at(0), at(1), at(2), at(3)}, {at(4), at(5), at(6), at(7)}, at(8), CountDown(at(9), wait),
            at(10));
}

void WriteOutput(uint8_t* dest, const Output& o, const ParticleRecord& input, const LanePlan& plan,
                 const LaneState& laneCurrent, const LaneState& lanePrevious, size_t lane, float gravityStep) {
    if (o.Live > 0 && !plan.Alone) {
        WriteFromLane(dest, input, (o.Live == plan.Ticks) ? laneCurrent : lanePrevious, lane, o.Wait);
    } else if (o.Live == 0 && o.FromRespawn) {
        Compose(dest, input, input.Initialpos, input.Initialvelo, input.life.z, CountDown(input.life.w, o.Wait),
                input.particleSize.y);
    } else if (o.Live == 0) {
        Compose(dest, input, input.pos, input.velo, input.life.x, CountDown(input.life.y, o.Wait),
                input.particleSize.x);
    } else {
        const ParticleRecord r = StepAlone(o.FromRespawn ? Respawned(input) : input, o.Live, gravityStep);
        Compose(dest, r, r.pos, r.velo, r.life.x, CountDown(r.life.y, o.Wait), r.particleSize.x);
    }
}

// Up to `size` records from the input; records past its end read as zeros.
template <size_t N>
void ReadRecords(const RecordBytes& input, size_t start, size_t count, ParticleRecord (&in)[N]) {
    for (size_t i = 0; i < count; ++i) {
        if (start + i < input.Count)
            std::memcpy(&in[i], input.Data + (start + i) * kBytes, kBytes);
        else
            in[i] = ParticleRecord{};
    }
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

    LaneState laneCurrent, lanePrevious;
    int32_t respawn[kLanes] = {};
    uint32_t laneTicks[kLanes];
    if (ticks <= kDirectTicks) {
        // Short runs: every lane steps all the ticks with the whole rule.
        ParticleRecord in[kLanes];
        const ParticleRecord* lanes[kLanes];
        for (size_t i = 0; i < kLanes; ++i)
            lanes[i] = &in[i];
        std::fill(std::begin(laneTicks), std::end(laneTicks), static_cast<uint32_t>(ticks));
        for (size_t start = first; start < end; start += kLanes) {
            const size_t count = std::min<size_t>(kLanes, end - start);
            ReadRecords(input, start, count, in);
            runLanes(lanes, respawn, laneTicks, false, gravityStep, laneCurrent, lanePrevious);
            for (size_t i = 0; i < count; ++i) {
                const size_t index = start + i;
                if (index < current.Count) WriteFromLane(current.Data + index * kBytes, in[i], laneCurrent, i);
                if (index >= previous.Count) continue;
                if (ticks > 1)
                    WriteFromLane(previous.Data + index * kBytes, in[i], lanePrevious, i);
                else if (!previousHoldsInput || index >= input.Count)
                    std::memcpy(previous.Data + index * kBytes, &in[i], kBytes);
            }
        }
        return;
    }

    // Long runs: each record steps only the live ticks its cycle asks for.
    ParticleRecord in[kSortedRecords];
    LanePlan plans[kSortedRecords];
    uint32_t order[kSortedRecords];
    for (size_t start = first; start < end; start += kSortedRecords) {
        const size_t count = std::min(kSortedRecords, end - start);
        ReadRecords(input, start, count, in);
        for (size_t i = 0; i < count; ++i) {
            plans[i] = LanePlan{};
            MakePlan(in[i], ticks, plans[i]);
            const uint32_t laneRun = plans[i].Alone ? 0 : static_cast<uint32_t>(plans[i].Ticks);
            order[i] = (laneRun << 6) | static_cast<uint32_t>(i); // kMaxLaneTicks << 6 fits
        }
        std::sort(order, order + count);
        for (size_t block = 0; block < count; block += kLanes) {
            const size_t lanesUsed = std::min<size_t>(kLanes, count - block);
            const ParticleRecord* lanes[kLanes];
            for (size_t l = 0; l < kLanes; ++l) {
                const size_t i = order[block + std::min(l, lanesUsed - 1)] & 63;
                lanes[l] = &in[i];
                laneTicks[l] = l < lanesUsed ? (order[block + l] >> 6) : 0;
                respawn[l] = plans[i].FromRespawn ? -1 : 0;
            }
            runLanes(lanes, respawn, laneTicks, true, gravityStep, laneCurrent, lanePrevious);
            for (size_t l = 0; l < lanesUsed; ++l) {
                const size_t i = order[block + l] & 63;
                const size_t index = start + i;
                const LanePlan& plan = plans[i];
                if (index < current.Count)
                    WriteOutput(current.Data + index * kBytes, plan.Current, in[i], plan, laneCurrent, lanePrevious, l,
                                gravityStep);
                const Output& p = plan.Previous;
                const bool unchanged =
                    previousHoldsInput && index < input.Count && p.Live == 0 && !p.FromRespawn && p.Wait == 0;
                if (index < previous.Count && !unchanged)
                    WriteOutput(previous.Data + index * kBytes, p, in[i], plan, laneCurrent, lanePrevious, l,
                                gravityStep);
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
