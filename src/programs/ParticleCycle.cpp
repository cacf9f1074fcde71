// Closed forms of the life counters. Below 2^24 every float is a multiple of an ulp
// that divides 33, so x - 33k is exact and the counters follow integer arithmetic.
// Above it the subtraction rounds, but within one binade [2^e, 2^(e+1)) it rounds the
// same way every time: by 32 for e = 25 to 28, by 64 for e = 29, by 32 or 34 for
// e = 24 (a tie, settled by the parity of the significand, even after one step), and
// not at all from e = 30 up (x - 33 == x: the counter is stuck) except at 2^e itself. So the (hostile)
// large values fall through their binades in a few jumps; each step that leaves a
// binade is done as the float operation itself.
#include "programs/ParticleCycle.h"

#include <algorithm>
#include <cmath>

namespace lumivo {
namespace {

constexpr float kLifePerTick = 33.0f;
constexpr float kExactBelow = 16777216.0f; // 2^24

// ceil(v / 33) for 0 < v < 2^24: the double quotient of a float by 33 is never
// rounded across an integer, so the ceiling is exact.
uint64_t CeilTicks(float v) { return static_cast<uint64_t>(std::ceil(static_cast<double>(v) / 33.0)); }

// Applies v = v - 33 (in float) up to `limit` times while v >= 2^24, as the rule does.
// Returns the steps taken, or kNeverTicks (v unchanged) when v is stuck.
uint64_t FallToExactRange(float& v, uint64_t limit) {
    uint64_t steps = 0;
    while (steps < limit && v >= kExactBelow) {
        if (std::isinf(v)) return kNeverTicks;
        int exponent = 0;
        std::frexp(v, &exponent);
        const int e = exponent - 1; // v in [2^e, 2^(e+1))
        const double low = std::ldexp(1.0, e);
        const double value = v;
        // A step that leaves the binade, or the odd-significand tie at 2^24, is the
        // float operation itself.
        const bool oddTie = (e == 24) && std::fmod(value / 2.0, 2.0) != 0.0;
        if (oddTie || value - 33.0 < low) {
            const float next = v - kLifePerTick;
            if (next == v) return kNeverTicks;
            v = next;
            ++steps;
            continue;
        }
        if (e >= 30) return kNeverTicks;
        const double stride = (e == 29) ? 64.0 : 32.0;
        const uint64_t inBinade = static_cast<uint64_t>(std::floor((value - 33.0 - low) / stride)) + 1;
        const uint64_t jump = std::min(inBinade, limit - steps);
        v = static_cast<float>(value - static_cast<double>(jump) * stride);
        steps += jump;
    }
    return steps;
}

} // namespace

uint64_t LiveTicks(float x) {
    if (!(x > 0.0f)) return 0;
    const uint64_t steps = FallToExactRange(x, kNeverTicks);
    if (steps == kNeverTicks) return kNeverTicks;
    // The last live tick takes what is left (33 or less) to 0.
    return steps + CeilTicks(x);
}

uint64_t WaitTicks(float y) {
    if (!(y > kLifePerTick)) return 0;
    const uint64_t steps = FallToExactRange(y, kNeverTicks);
    if (steps == kNeverTicks) return kNeverTicks;
    return steps + CeilTicks(y) - 1;
}

float CountDown(float y, uint64_t ticks) {
    const uint64_t steps = FallToExactRange(y, ticks);
    if (steps == kNeverTicks || steps == ticks) return y;
    // y < 2^24 and y - 33 * (ticks left) > 0: the product and the difference are exact.
    return y - static_cast<float>(33.0 * static_cast<double>(ticks - steps));
}

ParticleRecord Respawned(const ParticleRecord& o) {
    ParticleRecord n = o;
    n.life.x = o.life.z;
    n.life.y = o.life.w;
    n.pos = o.Initialpos;
    n.velo = o.Initialvelo;
    n.particleSize.x = o.particleSize.y;
    return n;
}

ParticleCycle::ParticleCycle(const ParticleRecord& r)
    : m_Live0(LiveTicks(r.life.x)), m_Wait0(WaitTicks(r.life.y)), m_LiveR(LiveTicks(r.life.z)),
      m_WaitR(WaitTicks(r.life.w)) {}

CyclePosition ParticleCycle::At(uint64_t ticks) const {
    // Live first (life.y is untouched meanwhile), then the countdown, then the respawn tick.
    if (m_Live0 == kNeverTicks || ticks <= m_Live0) return {false, ticks, 0};
    const uint64_t waited = ticks - m_Live0;
    if (m_Wait0 == kNeverTicks || waited <= m_Wait0) return {false, m_Live0, waited};
    const uint64_t sinceRespawn = waited - m_Wait0 - 1;
    if (m_LiveR == kNeverTicks) return {true, sinceRespawn, 0};
    // Without a second respawn there is no period: the particle stays where the cycle ends.
    const uint64_t q = (m_WaitR == kNeverTicks) ? sinceRespawn : sinceRespawn % (m_LiveR + m_WaitR + 1);
    if (q <= m_LiveR) return {true, q, 0};
    return {true, m_LiveR, q - m_LiveR};
}

} // namespace lumivo
