// Closed forms of the life counters. Below 2^24 every float is a multiple of an ulp
// that divides 33, so x - 33k is exact and the counters follow integer arithmetic.
// Above it the subtraction rounds, but within one binade [2^e, 2^(e+1)) it rounds the
// same way every time: by 32 for e = 25 to 28, by 64 for e = 29, by 32 or 34 for
// e = 24 (a tie, settled by the parity of the significand, even after one step), and
// not at all from e = 30 up (x - 33 == x: the counter is stuck; only 2^e itself, whose
// step leaves its binade, still moves). So the (hostile) large values fall through
// their binades in a few jumps; each step that leaves a binade is the float operation.
#include "programs/ParticleCycle.h"

#include <algorithm>
#include <cmath>

namespace lumivo {
namespace {

// The binade strides above follow from a life per tick of 33.
static_assert(kLifePerTickWhole == 33);
using cycle_detail::CeilTicks;
using cycle_detail::kExactBelow;
using cycle_detail::kLife;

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
        if (oddTie || value - kLife < low) {
            const float next = v - kLifePerTick;
            if (next == v) return kNeverTicks;
            v = next;
            ++steps;
            continue;
        }
        if (e >= 30) return kNeverTicks;
        const double stride = (e == 29) ? 64.0 : 32.0;
        const uint64_t inBinade = static_cast<uint64_t>(std::floor((value - kLife - low) / stride)) + 1;
        const uint64_t jump = std::min(inBinade, limit - steps);
        v = static_cast<float>(value - static_cast<double>(jump) * stride);
        steps += jump;
    }
    return steps;
}

} // namespace

namespace cycle_detail {

uint64_t LiveTicksAbove(float x) {
    const uint64_t steps = FallToExactRange(x, kNeverTicks);
    if (steps == kNeverTicks) return kNeverTicks;
    return steps + CeilTicks(x);
}

uint64_t WaitTicksAbove(float y) {
    const uint64_t steps = FallToExactRange(y, kNeverTicks);
    if (steps == kNeverTicks) return kNeverTicks;
    return steps + CeilTicks(y) - 1;
}

float CountDownAbove(float y, uint64_t ticks) {
    const uint64_t steps = FallToExactRange(y, ticks);
    if (steps == kNeverTicks || steps == ticks) return y;
    return y - static_cast<float>(kLife * static_cast<double>(ticks - steps));
}

} // namespace cycle_detail

bool ParticleCycle::BeforeRespawn(uint64_t ticks, CyclePosition* at) const {
    // Live first (life.y is untouched meanwhile), then the countdown, then the respawn tick.
    if (m_Live0 == kNeverTicks || ticks <= m_Live0) {
        *at = {false, ticks, 0};
        return true;
    }
    const uint64_t waited = ticks - m_Live0;
    if (m_Wait0 == kNeverTicks || waited <= m_Wait0) {
        *at = {false, m_Live0, waited};
        return true;
    }
    return false;
}

// Without a second respawn (a life that never ends, or a stuck countdown) there is no
// period: kNeverTicks.
uint64_t ParticleCycle::Period() const {
    return (m_LiveR == kNeverTicks || m_WaitR == kNeverTicks) ? kNeverTicks : m_LiveR + m_WaitR + 1;
}

// q ticks after a respawn, q below the period.
CyclePosition ParticleCycle::InCycle(uint64_t q) const {
    if (q <= m_LiveR) return {true, q, 0};
    return {true, m_LiveR, q - m_LiveR};
}

CyclePosition ParticleCycle::At(uint64_t ticks) const {
    CyclePosition at;
    if (BeforeRespawn(ticks, &at)) return at;
    const uint64_t sinceRespawn = ticks - m_Live0 - m_Wait0 - 1;
    const uint64_t period = Period();
    return InCycle(period == kNeverTicks ? sinceRespawn : sinceRespawn % period);
}

void ParticleCycle::AtAndBefore(uint64_t ticks, CyclePosition* at, CyclePosition* before) const {
    if (BeforeRespawn(ticks, at)) {
        BeforeRespawn(ticks - 1, before);
        return;
    }
    const uint64_t sinceRespawn = ticks - m_Live0 - m_Wait0 - 1;
    const uint64_t period = Period();
    if (period == kNeverTicks) {
        *at = InCycle(sinceRespawn);
        if (sinceRespawn > 0)
            *before = InCycle(sinceRespawn - 1);
        else
            BeforeRespawn(ticks - 1, before); // the first respawn: the tick before it
        return;
    }
    const uint64_t q = (sinceRespawn >> 32 || period >> 32)
                           ? sinceRespawn % period
                           : static_cast<uint32_t>(sinceRespawn) % static_cast<uint32_t>(period);
    *at = InCycle(q);
    if (q > 0)
        *before = InCycle(q - 1);
    else if (sinceRespawn >= period)
        *before = InCycle(period - 1);
    else
        BeforeRespawn(ticks - 1, before); // the first respawn: the tick before it
}

} // namespace lumivo
