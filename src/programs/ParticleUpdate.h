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

// Applies UpdateParticle to records 0 .. count-1; in and out must not overlap.
void UpdateParticles(const ParticleRecord* in, ParticleRecord* out, size_t count, float gravityStep);

// A float as an unsigned integer, truncated toward zero, saturating: negative values
// and NaN give 0, 2^32 and above give 4294967295 (a plain cast would be undefined).
uint32_t TruncateToUnsigned(float value);

} // namespace lumivo
