// The timeline: bringing the device state to the tick of a requested time, forwards
// by stepping, backwards through the snapshot cache; looping, fade, Reset.
#include <cmath>
#include <cstring>
#include <utility>

#include "effect/LumivoBase.h"
#include "effect/TimeMapping.h"
#include "framework/Framework.h"
#include "particles/ParticleGenerator.h"

namespace lumivo {

LumivoResult LumivoBase::SeekTo(double seconds) {
    if (!m_Initialized) {
        const LumivoResult result = Initialize();
        if (device::Failed(result)) return result;
    }
    if (!std::isfinite(seconds)) return 0; // a time that names no moment changes nothing
    if (seconds < 0.0) seconds = 0.0;
    if (m_Description) {
        // A described effect is a function of the time itself; the presets' timeline waits.
        if (!EnsureDescribed()) return 0;
        m_DescribedTime = seconds;
        if (!DescribedBlurs()) EvaluateDescribed(seconds);
        return 0;
    }

    const double t = LoopTime(seconds, m_Duration);
    const int32_t target = TickOfTime(t);
    m_TickPosition = m_CurrentTime / kTickSeconds;
    int32_t current = TickOfTime(m_CurrentTime);
    // A new emitter path, or a gravity other than the one the stored states were stepped
    // with (a preset chosen after bring-up), holds from tick 0 on: the timeline runs again
    // from slot 0, so that the state never depends on when the change came.
    const bool newPath = ApplyPendingPath();
    const bool newGravity = ApplyGravity();
    const bool restart = newPath || newGravity;
    // The frame's time and fade always follow the seek, even within the current tick:
    // only the simulation work is skipped.
    m_CurrentTime = t;
    m_FadeFactor = FadeFactorAt(t, m_Duration);
    if (target == current && !restart) return 0;
    if (target < current || restart) current = RestoreSnapshot(target);
    // Every tick from current + 1 to target is one update step; the simulation runs them
    // as one fused dispatch (or tick by tick on its plain path) with the same result.
    if (target > current) {
        const uint64_t steps = static_cast<uint64_t>(int64_t{target} - int64_t{current});
        m_Simulation.Advance(device::FrameworkGetContext(m_Framework.get()), m_Emitter.Gravity.y, steps,
                             static_cast<uint64_t>(current));
        m_StepsTaken += steps;
    }
    if (target % m_SnapshotInterval == 0) SaveSnapshot(target);
    return 0;
}

bool LumivoBase::ApplyGravity() {
    const float gravity = m_Emitter.Gravity.y;
    if (std::memcmp(&gravity, &m_SteppedGravity, sizeof(gravity)) == 0) return false;
    m_SteppedGravity = gravity;
    m_Snapshots.DropFrom(1); // slot 0 is the generated state, the same under any gravity
    return true;
}

void LumivoBase::SaveSnapshot(int32_t tick) {
    if (tick < 0 || tick % m_SnapshotInterval != 0) return;
    std::vector<ParticleRecord> state;
    if (!ReadCurrentState(&state)) return;
    m_Snapshots.Adopt(size_t(tick / m_SnapshotInterval), std::move(state));
}

bool LumivoBase::ReadCurrentState(std::vector<ParticleRecord>* out) const {
    if (!m_Initialized) return false;
    return m_Simulation.ReadBack(m_Device, device::FrameworkGetContext(m_Framework.get()), out);
}

int32_t LumivoBase::RestoreSnapshot(int32_t tick) {
    if (tick < 0 || m_Snapshots.SlotCount() == 0) return 0;
    const int64_t slot = m_Snapshots.NewestAtOrBelow(size_t(tick / m_SnapshotInterval));
    if (slot < 0) return 0;
    // Snapshots always hold the device's count: they are cleared whenever it changes.
    m_Simulation.Upload(m_Device, m_Snapshots.Records(size_t(slot)).data());
    return static_cast<int32_t>(slot) * m_SnapshotInterval;
}

LumivoResult LumivoBase::RegenerateParticles() {
    if (!m_Initialized) {
        const LumivoResult result = Initialize();
        if (device::Failed(result)) return result;
    }
    GenerateInitialParticles();
    if (m_Simulation.Count() != static_cast<uint32_t>(m_ParticleCount)) {
        // The count changed since bring-up: the particle buffers and the colour stream
        // follow it now, so that nothing ever reads past what a buffer holds.
        m_Simulation.CreateBuffers(m_Device, m_Particles.data(), static_cast<uint32_t>(m_ParticleCount));
        m_Drawer.CreateColorBuffer(m_Device, m_ColorAtBringUp, static_cast<uint32_t>(m_ParticleCount));
    } else {
        m_Simulation.Upload(m_Device, m_Particles.data());
    }
    m_CurrentTime = 0.0;
    return 0;
}

void LumivoBase::GenerateInitialParticles() {
    GenerateParticles(m_Emitter, m_CanvasWidth, m_CanvasHeight, m_BatchSize, m_Particles.data(),
                      static_cast<uint32_t>(m_ParticleCount), m_ReleaseShare);
    m_GeneratedCanvasWidth = m_CanvasWidth;
    m_GeneratedCanvasHeight = m_CanvasHeight;
    m_GeneratedEmitterX = m_Emitter.ImagePosition[0].x;
    m_GeneratedEmitterY = m_Emitter.ImagePosition[0].y;
}

LumivoResult LumivoBase::Reset() {
    ClearSnapshots();
    // The path is mapped again onto the canvas and emitter of the new particles.
    if (!m_PathKeys.empty()) m_PathPending = true;
    const LumivoResult result = RegenerateParticles();
    if (device::Failed(result)) return result;
    m_Snapshots.Store(0, m_Particles.data(), m_Particles.size());
    return 0;
}

} // namespace lumivo
