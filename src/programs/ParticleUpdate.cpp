// The particle update rule. The build keeps multiply and add apart
// (-ffp-contract=off), so the position step rounds the product before the sum.
#include "programs/ParticleUpdate.h"

#include <bit>
#include <cmath>

namespace lumivo {
namespace {

// pos gains this share of velo per tick; the exact single-precision constant.
constexpr float kVelocityPerTick = std::bit_cast<float>(0x3C23D70Au);
// Milliseconds of life a tick takes (not the tick's exact 33.366).
constexpr float kLifePerTick = 33.0f;

// The position step. Where the velocity is NaN the step is NaN, and should the position
// be NaN too, the result keeps the step's NaN: IEEE arithmetic leaves open which of two
// NaNs an addition passes on, so the rule fixes it for every form that computes it.
float Moved(float velo, float pos) {
    const float step = velo * kVelocityPerTick;
    return std::isnan(step) ? step : step + pos;
}

} // namespace

uint32_t TruncateToUnsigned(float value) {
    if (!(value >= 0.0f)) return 0; // negative and NaN
    if (value >= 4294967296.0f) return 4294967295u;
    return static_cast<uint32_t>(value);
}

ParticleRecord UpdateParticle(const ParticleRecord& o, float gravityStep) {
    ParticleRecord n = o;
    if (o.life.x > 0.0f) {
        n.pos.x = Moved(o.velo.x, o.pos.x);
        n.pos.y = Moved(o.velo.y, o.pos.y);
        n.pos.z = Moved(o.velo.z, o.pos.z);
        n.pos.w = Moved(o.velo.w, o.pos.w);
        n.velo.y = o.velo.y - gravityStep;
        const uint32_t sizeMode = TruncateToUnsigned(o.particleSize.z);
        if (sizeMode == 1) {
            n.particleSize.x = o.particleSize.x + 1.0f;
        } else if (sizeMode == 2 && o.particleSize.x != 0.0f) {
            n.particleSize.x = o.particleSize.x - 1.0f;
        }
        n.life.x = (o.life.x > kLifePerTick) ? o.life.x - kLifePerTick : 0.0f;
    } else if (o.life.y > kLifePerTick) {
        // Waiting: frozen in place, only the countdown runs.
        n.life.y = o.life.y - kLifePerTick;
    } else {
        // Respawn; the first movement comes with the next tick.
        n.life.x = o.life.z;
        n.life.y = o.life.w;
        n.pos = o.Initialpos;
        n.velo = o.Initialvelo;
        n.particleSize.x = o.particleSize.y;
    }
    return n;
}

void UpdateParticles(const ParticleRecord* in, ParticleRecord* out, size_t count, float gravityStep) {
    for (size_t i = 0; i < count; ++i)
        out[i] = UpdateParticle(in[i], gravityStep);
}

} // namespace lumivo
