// The update rule's per-tick constants, stated once for every form of the rule: the
// single step (ParticleUpdate), the closed-form life cycle (ParticleCycle) and the
// fused lanes (ParticleAdvance). Changing one here changes all of them together.
#pragma once

#include <bit>
#include <cstdint>

namespace lumivo {

// The simulated time of one tick, in seconds. The tick of a time t is t / kTickSeconds
// truncated; the time of tick k is k x kTickSeconds, in double precision.
inline constexpr double kTickSeconds = 0.033366;

// pos gains this share of velo per tick; the exact single-precision constant 0.01.
inline constexpr float kVelocityPerTick = std::bit_cast<float>(0x3C23D70Au);
// Milliseconds of life (and of respawn delay) a tick takes: a flat 33, not the tick's
// exact 33.366.
inline constexpr float kLifePerTick = 33.0f;
// The same as a whole number, for the tick counts the closed forms compute.
inline constexpr uint32_t kLifePerTickWhole = 33;
static_assert(static_cast<float>(kLifePerTickWhole) == kLifePerTick);

} // namespace lumivo
