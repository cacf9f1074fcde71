// The life cycle of one particle under the update rule, in closed form: how many
// ticks it stays live, how many it waits, where it stands after any number of ticks.
// A respawn resets every changing field from constant ones, so after its first
// respawn a particle repeats one cycle for ever; only the live ticks of a cycle move
// it, the waiting ones merely count life.y down. This lets a jump of any length be
// computed with at most one cycle's live ticks of real stepping.
#pragma once

#include <cstdint>

#include "programs/ProgramData.h"

namespace lumivo {

// A tick count that is never reached: the counter has stopped changing (x - 33 == x).
inline constexpr uint64_t kNeverTicks = UINT64_MAX;

// Consecutive live ticks starting from life.x = x (0 unless x > 0); kNeverTicks when
// the particle never dies.
uint64_t LiveTicks(float x);
// Waiting ticks that count life.y = y down before the respawn tick (0 when y <= 33 or
// NaN); kNeverTicks when the countdown is stuck and the particle never respawns.
uint64_t WaitTicks(float y);
// life.y after `ticks` countdown ticks from y; ticks must not exceed WaitTicks(y).
float CountDown(float y, uint64_t ticks);
// The record as the respawn branch leaves it; depends on constant fields only.
ParticleRecord Respawned(const ParticleRecord& o);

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
    explicit ParticleCycle(const ParticleRecord& r);
    CyclePosition At(uint64_t ticks) const;

  private:
    uint64_t m_Live0, m_Wait0; // from the record as it is
    uint64_t m_LiveR, m_WaitR; // from its respawned form
};

} // namespace lumivo
