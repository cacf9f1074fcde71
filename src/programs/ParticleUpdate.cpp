// The particle update rule. The build keeps multiply and add apart
// (-ffp-contract=off), so the position step rounds the product before the sum.
#include "programs/ParticleUpdate.h"

#include <cmath>

#include "programs/UpdateRuleConstants.h"

namespace lumivo {
namespace {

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

namespace {

// The rule; offset, where given, moves the respawn.
ParticleRecord Update(const ParticleRecord& o, float gravityStep, const SpawnOffset* offset) {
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
        return offset ? RespawnedAt(o, *offset) : Respawned(o);
    }
    return n;
}

} // namespace

ParticleRecord UpdateParticle(const ParticleRecord& o, float gravityStep) { return Update(o, gravityStep, nullptr); }

ParticleRecord UpdateParticleOnPath(const ParticleRecord& o, float gravityStep, SpawnOffset offset) {
    return Update(o, gravityStep, &offset);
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

ParticleRecord RespawnedAt(const ParticleRecord& o, SpawnOffset offset) {
    ParticleRecord n = Respawned(o);
    n.pos.x = o.Initialpos.x + offset.X;
    n.pos.y = o.Initialpos.y + offset.Y;
    return n;
}

void UpdateParticles(const ParticleRecord* in, ParticleRecord* out, size_t count, float gravityStep) {
    for (size_t i = 0; i < count; ++i)
        out[i] = UpdateParticle(in[i], gravityStep);
}

} // namespace lumivo
