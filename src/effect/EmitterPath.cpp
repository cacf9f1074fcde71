// Our extension's emitter path on the particle system: the host's keys are checked and
// kept as given; at the next SeekTo they are mapped onto the canvas the particles were
// laid out on (as SetSettings maps its position) and handed to the simulation, which
// moves every release and respawn by the path's position minus the emitter's.
#include <algorithm>
#include <cmath>
#include <new>

#include "effect/LumivoBase.h"
#include "programs/EmitterPath.h"

namespace lumivo {
namespace {

bool ValidKeys(const LumivoPathKey* keys, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const LumivoPathKey& k = keys[i];
        if (!std::isfinite(k.Time) || !std::isfinite(k.X) || !std::isfinite(k.Y)) return false;
        if (i > 0 && !(keys[i - 1].Time < k.Time)) return false;
    }
    return true;
}

float HeldOnCanvas(float scene) { return std::clamp(scene, -kPathSceneLimit, kPathSceneLimit); }

} // namespace

LumivoResult LumivoBase::SetEmitterPath(const LumivoPathKey* keys, int32_t count, int32_t interpolation) {
    if (count < 0 || count > PATH_MAX_KEYS || (count > 0 && !keys)) return E_INVALIDARG;
    if (interpolation != PATH_LINEAR && interpolation != PATH_SMOOTH) return E_INVALIDARG;
    if (!ValidKeys(keys, count)) return E_INVALIDARG;
    std::vector<LumivoPathKey> copy;
    try {
        copy.assign(keys, keys + count);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    m_PathKeys.swap(copy);
    m_PathInterpolation = interpolation;
    m_PathPending = true;
    return 0;
}

bool LumivoBase::ApplyPendingPath() {
    if (!m_PathPending) return false;
    std::vector<PathKey> scene;
    try {
        scene.resize(m_PathKeys.size());
    } catch (const std::bad_alloc&) {
        return false; // tried again at the next SeekTo
    }
    for (size_t i = 0; i < scene.size(); ++i) {
        const LumivoPathKey& k = m_PathKeys[i];
        scene[i] = PathKey{k.Time, HeldOnCanvas(SceneCoordinate(k.X, m_GeneratedCanvasWidth)),
                           HeldOnCanvas(SceneCoordinate(k.Y, m_GeneratedCanvasHeight))};
    }
    // Should the device refuse the key buffer, the effect runs without a path.
    m_Simulation.SetPath(m_Device, scene.data(), static_cast<uint32_t>(scene.size()),
                         static_cast<uint32_t>(m_PathInterpolation), m_GeneratedEmitterX, m_GeneratedEmitterY);
    // The state at tick 0 (slot 0) is the generated one whatever the path; later ones are not.
    m_Snapshots.DropFrom(1);
    m_PathPending = false;
    return true;
}

} // namespace lumivo
