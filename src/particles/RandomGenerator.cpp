// state = state * 214013 + 2531011 (mod 2^32); a draw is bits 16 to 30 of the state.
#include "particles/RandomGenerator.h"

namespace lumivo {
namespace {

thread_local uint32_t t_RandomState = 1;

} // namespace

void SeedRandom(uint32_t seed) { t_RandomState = seed; }

int32_t NextRandom() {
    // Unsigned arithmetic wraps modulo 2^32 by definition.
    t_RandomState = t_RandomState * 214013u + 2531011u;
    return static_cast<int32_t>((t_RandomState >> 16) & 0x7FFFu);
}

} // namespace lumivo
