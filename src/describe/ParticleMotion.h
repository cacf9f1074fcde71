// The pure step function of a described particle and the fixed grid it runs on. Space
// is canvas heights with y up, x from the canvas's left edge and y from its bottom.
// Forces depend on position, velocity and time only; no particle sees another.
#pragma once

#include <cstdint>
#include <vector>

#include "describe/EffectDescription.h"

namespace lumivo::describe {

// Ticks of the global grid per second of the effect's time.
inline constexpr int64_t kTicksPerSecond = 240;
inline double TickTime(int64_t tick) { return static_cast<double>(tick) / double(kTicksPerSecond); }
// The last tick at or before t.
int64_t TickAtOrBefore(double t);

struct Motion {
    float X = 0.0f, Y = 0.0f, VX = 0.0f, VY = 0.0f;
    bool Dead = false; // fell below kill_below at a grid tick
};

// One emitter's forces in simulation space (canvas heights, y up).
struct Forces {
    float GravityX = 0.0f, GravityY = 0.0f, Drag = 0.0f, WindX = 0.0f, WindY = 0.0f;
    bool HasFloor = false;
    float FloorY = 0.0f, Bounce = 0.0f, Friction = 0.0f;
    bool HasKill = false;
    float KillY = 0.0f;
    struct Wave {
        float KX, KY, Omega, Phase, Amplitude; // one mode of the turbulence's stream function
    };
    std::vector<Wave> Waves;
    struct Pull {
        float X, Y, Strength, Radius;
    };
    std::vector<Pull> Pulls;
};

// The forces of an emitter's description on a canvas aspect (width over height).
Forces MakeForces(const EmitterDescription& e, float aspect, uint64_t seed, uint32_t emitter);

// One step of dt seconds from time t: semi-implicit Euler, then the floor.
Motion Step(const Forces& f, const Motion& m, double t, float dt);

// From a state at time `from` (a birth, or grid tick next - 1) through the grid ticks
// next to last, tick by tick; stops early once the particle is dead, at the tick it died
// (written to *diedAt when given).
Motion AdvanceTicks(const Forces& f, Motion m, double from, int64_t next, int64_t last, int64_t* diedAt = nullptr);
// A state at time t: from a grid state at tick (or a birth at time from, when no tick
// lies between), one partial step, not stored.
Motion PartialTo(const Forces& f, const Motion& m, double from, double t);

} // namespace lumivo::describe
