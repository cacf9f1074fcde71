// The life cycle of one particle under the update rule, in closed form: how many
// ticks it stays live, how many it waits, where it stands after any number of ticks.
// A respawn resets every changing field from constant ones, so after its first
// respawn a particle repeats one cycle for ever; only the live ticks of a cycle move
// it, the waiting ones merely count life.y down. This lets a jump of any length be
// computed with at most one cycle's live ticks of real stepping.
#pragma once

#include <cstdint>

#include "programs/ParticleUpdate.h"
#include "programs/ProgramData.h"
#include "programs/UpdateRuleConstants.h"

namespace lumivo {

// A tick count that is never reached: the counter has stopped changing (x - 33 == x).
inline constexpr uint64_t kNeverTicks = UINT64_MAX;

namespace cycle_detail {
// Below this the life counters count in exact steps of kLifePerTick.
inline constexpr float kExactBelow = 16777216.0f; // 2^24
inline constexpr double kLife = kLifePerTick;
// ceil(v / 33) for 0 < v < 2^24. The product with 1/33 is within 2^-33 of the true
// quotient, so its ceiling is off by at most one, which the exact products settle.
inline uint64_t CeilTicks(float v) {
    const double d = v;
    double c = __builtin_ceil(d * (1.0 / kLife));
    if ((c - 1.0) * kLife >= d)
        c -= 1.0;
    else if (c * kLife < d)
        c += 1.0;
    return static_cast<uint64_t>(c);
}
uint64_t LiveTicksAbove(float x);
uint64_t WaitTicksAbove(float y);
float CountDownAbove(float y, uint64_t ticks);
} // namespace cycle_detail

// Consecutive live ticks starting from life.x = x (0 unless x > 0); kNeverTicks when
// the particle never dies. The last live tick takes what is left (33 or less) to 0.
inline uint64_t LiveTicks(float x) {
    if (!(x > 0.0f)) return 0;
    return x < cycle_detail::kExactBelow ? cycle_detail::CeilTicks(x) : cycle_detail::LiveTicksAbove(x);
}
// Waiting ticks that count life.y = y down before the respawn tick (0 when y <= 33 or
// NaN); kNeverTicks when the countdown is stuck and the particle never respawns.
inline uint64_t WaitTicks(float y) {
    if (!(y > kLifePerTick)) return 0;
    return y < cycle_detail::kExactBelow ? cycle_detail::CeilTicks(y) - 1 : cycle_detail::WaitTicksAbove(y);
}
// life.y after `ticks` countdown ticks from y; ticks must not exceed WaitTicks(y).
inline float CountDown(float y, uint64_t ticks) {
    if (ticks == 0) return y;
    // Then y - 33 * ticks > 0, and both the product and the difference are exact.
    if (y < cycle_detail::kExactBelow) return y - static_cast<float>(cycle_detail::kLife * static_cast<double>(ticks));
    return cycle_detail::CountDownAbove(y, ticks);
}
// Where a record stands after some ticks: `live` live ticks from its base (the record
// itself, or its respawned form), then `wait` countdown ticks that change only life.y.
struct CyclePosition {
    bool FromRespawn = false;
    uint64_t Live = 0;
    uint64_t Wait = 0;
};

// The phase lengths of one record, computed once and queried for any tick.
class ParticleCycle {
  public:
    explicit ParticleCycle(const ParticleRecord& r)
        : m_Live0(LiveTicks(r.life.x)), m_Wait0(WaitTicks(r.life.y)), m_LiveR(LiveTicks(r.life.z)),
          m_WaitR(WaitTicks(r.life.w)) {}
    CyclePosition At(uint64_t ticks) const;
    // At(ticks) and At(ticks - 1) together (ticks >= 1), with one division.
    void AtAndBefore(uint64_t ticks, CyclePosition* at, CyclePosition* before) const;

  private:
    // Before the first respawn (tick of the first respawn, or kNeverTicks).
    bool BeforeRespawn(uint64_t ticks, CyclePosition* at) const;
    CyclePosition InCycle(uint64_t q) const;
    uint64_t Period() const;

    uint64_t m_Live0, m_Wait0; // from the record as it is
    uint64_t m_LiveR, m_WaitR; // from its respawned form
};

} // namespace lumivo
