// The particle update rule: one simulation tick for one record, in IEEE single
// precision. A live particle moves, falls, grows or shrinks and ages 33 ms; a dead
// one counts down its respawn delay and then restarts from its initial state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "programs/ProgramData.h"

namespace lumivo {

// The record after one tick. gravityStep is subtracted from velo.y of a live particle.
ParticleRecord UpdateParticle(const ParticleRecord& o, float gravityStep);

// The record as the respawn branch leaves it; depends on fields no tick changes.
ParticleRecord Respawned(const ParticleRecord& o);

// Where an emitter path moves a (re)spawn: added to Initialpos.x and .y.
struct SpawnOffset {
    float X = 0.0f, Y = 0.0f;
};

// Respawned, then pos.x = Initialpos.x + offset.X and pos.y = Initialpos.y + offset.Y
// (one float addition each); z, w and everything else as Respawned leaves them.
ParticleRecord RespawnedAt(const ParticleRecord& o, SpawnOffset offset);
// UpdateParticle with RespawnedAt(offset) as its respawn: one tick on an emitter path.
ParticleRecord UpdateParticleOnPath(const ParticleRecord& o, float gravityStep, SpawnOffset offset);

// Applies UpdateParticle to records 0 .. count-1; in and out must not overlap.
void UpdateParticles(const ParticleRecord* in, ParticleRecord* out, size_t count, float gravityStep);

// A float as an unsigned integer, truncated toward zero, saturating: negative values
// and NaN give 0, 2^32 and above give 4294967295 (a plain cast would be undefined).
uint32_t TruncateToUnsigned(float value);

} // namespace lumivo
