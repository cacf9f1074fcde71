// state = state * 214013 + 2531011 (mod 2^32); a draw is bits 16 to 30 of the state.
#include "particles/RandomGenerator.h"

namespace lumivo {
namespace {

thread_local uint32_t t_RandomState = 1;

} // namespace

void SeedRandom(uint32_t seed) { t_RandomState = seed; }

int32_t StepRandom(uint32_t& state) {
    // Unsigned arithmetic wraps modulo 2^32 by definition.
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}

int32_t NextRandom() { return StepRandom(t_RandomState); }

uint32_t RandomState() { return t_RandomState; }

void SetRandomState(uint32_t state) { t_RandomState = state; }

uint32_t RandomStateAfter(uint32_t state, uint64_t draws) {
    // One draw is the affine map x -> a x + c; the map of 2^k draws is that map composed with
    // itself k times, so n draws take one composition per bit of n.
    uint32_t a = 214013u, c = 2531011u;
    for (; draws != 0; draws >>= 1) {
        if (draws & 1u) state = state * a + c;
        c = c * (a + 1u);
        a = a * a;
    }
    return state;
}

} // namespace lumivo
