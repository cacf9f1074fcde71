// The particle records the tests start from and compare, shared between the tests of the
// programs, the simulation and the effect.
#pragma once

#include <cstdint>
#include <vector>

#include "effect/LumivoBase.h"
#include "programs/KernelIsa.h"

namespace lumivo::test {

using Records = std::vector<ParticleRecord>;

// The records the system generates with its present settings.
Records GeneratedParticles(const LumivoBase& system);

// A fresh system's records for the preset, and its gravity.
Records PresetParticles(int32_t preset);
float PresetGravity(int32_t preset);

// Index of the first record whose bytes differ (0 when the counts differ), or -1.
long FirstDifference(const Records& a, const Records& b);

// The instruction sets of the particle advance that this machine runs (the advance has no
// AVX-512 form).
std::vector<programs::KernelIsa> IsasOfThisMachine();

} // namespace lumivo::test
