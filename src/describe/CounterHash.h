// Counter-based random numbers: a particle's numbers are a hash of who it is (seed,
// emitter, identity) and which number it asks for, never the state of a generator that
// depends on what ran before. The mixer is SplitMix64's finaliser.
#pragma once

#include <cstdint>

namespace lumivo::describe {

inline uint64_t Mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A new identity from an old one and one more number (the golden-ratio step keeps
// Combine(a, b) and Combine(b, a) apart).
inline uint64_t Combine(uint64_t identity, uint64_t value) {
    return Mix64(identity + 0x9E3779B97F4A7C15ull * (value + 1));
}

// Uniform in [0, 1) with 24 bits: exact in float.
inline float Uniform(uint64_t identity, uint32_t channel) {
    return static_cast<float>(Combine(identity, channel) >> 40) * (1.0f / 16777216.0f);
}

// min + u (max - min), u uniform.
inline float Between(uint64_t identity, uint32_t channel, float min, float max) {
    return min + Uniform(identity, channel) * (max - min);
}

} // namespace lumivo::describe
