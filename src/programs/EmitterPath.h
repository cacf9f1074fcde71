// An emitter path as the update programs follow it: where the path stands at a tick and
// the spawn offset (path minus emitter) that a release or respawn at that tick gets.
// One scalar implementation serves the plain single step and every fast form, so all of
// them compute the same bits. The arithmetic, in this order:
//   t = tick x kTickSeconds (double);
//   before the first key or with one key: the first key; from the last key on: the last;
//   else keys i, i + 1 around t (K[i].Time <= t < K[i+1].Time) and
//   u = float((t - K[i].Time) / (K[i+1].Time - K[i].Time)) (double, rounded once);
//   linear: X = X[i] + (X[i+1] - X[i]) * u, the same for Y, in float;
//   smooth: a centripetal Catmull-Rom segment through P[i-1], P[i], P[i+1], P[i+2] in
//   float, or the linear form where that curve is not finite or leaves the scene limit
//   (PathPositionSmooth in EmitterPath.cpp states its steps);
//   offset = (X - emitter x, Y - emitter y) in float.
#pragma once

#include <cstddef>
#include <cstdint>

#include "programs/ParticleUpdate.h"
#include "programs/ProgramData.h"

namespace lumivo {

inline constexpr uint32_t kPathLinear = 0;
inline constexpr uint32_t kPathSmooth = 1;
// Key positions are held within this many scene units of the centre (a million canvas
// heights), so that every step of the arithmetic stays finite.
inline constexpr float kPathSceneLimit = 1.0e9f;

// A path's keys (scene units, strictly increasing times) and the emitter it moves.
struct PathView {
    const PathKey* Keys = nullptr;
    uint32_t Count = 0;
    uint32_t Interpolation = kPathLinear;
    float EmitterX = 0.0f, EmitterY = 0.0f;
    bool Active() const { return Keys && Count > 0; }
};

// The path's position at a time in seconds, in scene units. The path must be active.
void PathPositionAt(const PathView& path, double seconds, float* x, float* y);
// The offset of a (re)spawn at a tick. The path must be active.
SpawnOffset SpawnOffsetAt(const PathView& path, uint64_t tick);

// SpawnOffsetAt remembered over one run of a fast path, where many records share the
// ticks of their latest respawn. Nothing is allocated.
class SpawnOffsetCache {
  public:
    explicit SpawnOffsetCache(const PathView& path) : m_Path(path) {}
    SpawnOffset At(uint64_t tick) {
        const size_t slot = tick & (kSlots - 1);
        if (m_Tags[slot] != tick + 1) {
            m_Values[slot] = SpawnOffsetAt(m_Path, tick);
            m_Tags[slot] = tick + 1;
        }
        return m_Values[slot];
    }

  private:
    // A run's respawn ticks lie within about one particle period of its end: consecutive
    // ticks take distinct slots.
    static constexpr size_t kSlots = 1024;
    PathView m_Path;
    uint64_t m_Tags[kSlots] = {}; // tick + 1; 0 is empty
    SpawnOffset m_Values[kSlots];
};

} // namespace lumivo
