/*
 * Turns an emitter's description into forces and moves single particles through them. MakeForces
 * runs first and converts positions to canvas heights with y up; Step then applies the forces for
 * one time step. AdvanceTicks repeats Step along the fixed grid, and PartialTo covers the
 * remainder up to an arbitrary time. No state is kept between calls, so equal arguments give equal
 * motion.
 */
#include "describe/ParticleMotion.h"

#include <cmath>

#include "describe/CounterHash.h"

namespace lumivo::describe {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kWavesPerOctave = 6;

} // namespace

// Floor rather than a plain cast, so negative times round down too: -0.001 s is tick -1, not 0.
int64_t TickAtOrBefore(double t) { return static_cast<int64_t>(std::floor(t * double(kTicksPerSecond))); }

Forces MakeForces(const EmitterDescription& e, float aspect, uint64_t seed, uint32_t emitter) {
    Forces f;
    f.GravityX = e.Gravity[0];
    f.GravityY = e.Gravity[1];
    f.Drag = e.Drag;
    f.WindX = e.Wind[0];
    f.WindY = e.Wind[1];
    if (e.FloorPlane.Present) {
        f.HasFloor = true;
        // Described heights run downwards from the top, so a floor at 0.9 lies 0.1 above the
        // bottom.
        f.FloorY = 1.0f - e.FloorPlane.Y;
        f.Bounce = e.FloorPlane.Bounce;
        f.Friction = e.FloorPlane.Friction;
    }
    if (e.HasKillBelow) {
        f.HasKill = true;
        f.KillY = 1.0f - e.KillBelow;
    }
    // Turbulence: the curl of a stream function made of random plane waves, so the field
    // has no divergence (it swirls, never gathers or scatters). Octave o halves the size.
    if (e.Turb.Strength > 0.0f) {
        const uint64_t id = Combine(Combine(seed, 0x7475726Bull), emitter);
        float scale = e.Turb.Scale, amplitude = 1.0f;
        for (int32_t o = 0; o < e.Turb.Octaves; ++o) {
            for (uint32_t w = 0; w < kWavesPerOctave; ++w) {
                // Numbered across octaves, so adding an octave leaves the waves of the earlier
                // ones unchanged.
                const uint64_t wave = Combine(id, uint64_t(o) * kWavesPerOctave + w);
                const double angle = 2.0 * kPi * Uniform(wave, 0);
                const double k = 2.0 * kPi / scale * (0.75 + 0.5 * Uniform(wave, 1));
                Forces::Wave out;
                out.KX = static_cast<float>(k * std::cos(angle));
                out.KY = static_cast<float>(k * std::sin(angle));
                out.Omega = static_cast<float>(2.0 * kPi * e.Turb.Evolution * (0.5 + Uniform(wave, 2)));
                out.Phase = static_cast<float>(2.0 * kPi * Uniform(wave, 3));
                // The velocity of a mode is amplitude x k: divide it out so strength is an acceleration.
                out.Amplitude =
                    static_cast<float>(e.Turb.Strength * amplitude / (k * std::sqrt(double(kWavesPerOctave))));
                f.Waves.push_back(out);
            }
            scale *= 0.5f;
            amplitude *= 0.5f;
        }
    }
    for (const Attractor& a : e.Attractors)
        f.Pulls.push_back({a.At[0] * aspect, 1.0f - a.At[1], a.Strength, a.Radius});
    return f;
}

Motion Step(const Forces& f, const Motion& m, double t, float dt) {
    float ax = f.GravityX + f.Drag * (f.WindX - m.VX);
    float ay = f.GravityY + f.Drag * (f.WindY - m.VY);
    if (!f.Waves.empty()) {
        const float time = static_cast<float>(t);
        for (const Forces::Wave& w : f.Waves) {
            // psi = A sin(k.p + omega t + phase); the field is (dpsi/dy, -dpsi/dx).
            const float c = w.Amplitude * std::cos(w.KX * m.X + w.KY * m.Y + w.Omega * time + w.Phase);
            ax += c * w.KY;
            ay -= c * w.KX;
        }
    }
    for (const Forces::Pull& p : f.Pulls) {
        const float dx = p.X - m.X, dy = p.Y - m.Y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // Written as a negation so that a NaN distance is skipped too. The lower bound avoids
        // dividing by almost zero at the centre.
        if (!(d < p.Radius) || d < 1e-4f) continue;
        // Fades linearly to zero at the rim: strength 2, radius 0.2 and distance 0.05 give 1.5.
        // Dividing by d makes (dx, dy) a unit direction.
        const float pull = p.Strength * (1.0f - d / p.Radius) / d;
        ax += pull * dx;
        ay += pull * dy;
    }
    Motion n = m;
    n.VX = m.VX + ax * dt;
    n.VY = m.VY + ay * dt;
    n.X = m.X + n.VX * dt;
    n.Y = m.Y + n.VY * dt;
    // Only a falling particle bounces. With the floor at 0.1 and bounce 0.5, a particle at 0.08 is
    // put at 0.11 and keeps half its vertical speed, now upwards.
    if (f.HasFloor && n.Y < f.FloorY && n.VY < 0.0f) {
        n.Y = f.FloorY + (f.FloorY - n.Y) * f.Bounce;
        n.VY = -n.VY * f.Bounce;
        n.VX = n.VX * (1.0f - f.Friction);
    }
    return n;
}

Motion AdvanceTicks(const Forces& f, Motion m, double from, int64_t next, int64_t last, int64_t* diedAt) {
    double at = from;
    for (int64_t tick = next; tick <= last && !m.Dead; ++tick) {
        const double end = TickTime(tick);
        // The first step may be shorter than a tick, after a birth between ticks; the rest span
        // one tick each.
        m = Step(f, m, at, static_cast<float>(end - at));
        if (f.HasKill && m.Y < f.KillY) {
            m.Dead = true;
            if (diedAt) *diedAt = tick;
        }
        at = end;
    }
    return m;
}

Motion PartialTo(const Forces& f, const Motion& m, double from, double t) {
    // The kill height is not tested here, so a particle dies on grid ticks only.
    if (!(t > from) || m.Dead) return m;
    return Step(f, m, from, static_cast<float>(t - from));
}

} // namespace lumivo::describe
