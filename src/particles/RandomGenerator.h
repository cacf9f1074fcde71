// The pseudo-random generator that particle generation draws from: a linear
// congruential recurrence with one state per calling thread, so engines on
// different threads never disturb each other's sequences.
#pragma once

#include <cstdint>

namespace lumivo {

// Sets the calling thread's state. A thread that never seeded starts as if seeded with 1.
void SeedRandom(uint32_t seed);

// Advances the calling thread's state and returns a value from 0 to 32767.
int32_t NextRandom();

// One draw from a state held by the caller (the same recurrence as NextRandom).
int32_t StepRandom(uint32_t& state);

// The calling thread's state, and the state `draws` draws after `state` (at once, so that
// pieces of one sequence can be drawn on several threads).
uint32_t RandomState();
void SetRandomState(uint32_t state);
uint32_t RandomStateAfter(uint32_t state, uint64_t draws);

} // namespace lumivo
