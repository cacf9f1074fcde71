// The particle state on the device: two structured buffers (current and next) with
// their views, the update programs and their constants. One step runs the update
// program from the current into the next buffer, then the two trade places. A run of
// steps is one dispatch of the advance program, which leaves both buffers as the
// single steps would; the plain path (one dispatch per tick) stays selectable.
// An emitter path (our extension) is a key buffer and a constant block bound at t1 and
// b1 of both programs while one is set; without one nothing extra is bound.
#pragma once

#include <cstdint>
#include <vector>

#include "device/Device.h"
#include "programs/ProgramData.h"

namespace lumivo {

class ParticleSimulation {
  public:
    // The update programs. Returns the single-step program's result (bring-up does not
    // examine it); without the advance program, runs of steps go tick by tick.
    device::Result CreateProgram(device::Device* device);
    // The 48-byte dynamic constant buffer of the update program.
    device::Result CreateConstants(device::Device* device);
    // Both buffers start with the same records; count may be 0.
    device::Result CreateBuffers(device::Device* device, const ParticleRecord* initial, uint32_t count);

    // One tick, producing tick `tick` (which only a path reads). Returns the result of
    // mapping the constants.
    device::Result Step(device::DeviceContext* context, float gravityStep, uint64_t tick = 0);
    // `ticks` consecutive steps with one gravity step from the state at tick
    // `currentTick`: afterwards the current buffer holds the state after all of them and
    // the other buffer the state one tick earlier, exactly as after that many Step calls.
    // Returns the last map result.
    device::Result Advance(device::DeviceContext* context, float gravityStep, uint64_t ticks, uint64_t currentTick = 0);
    // Sets the emitter path (keys in scene units, strictly increasing times; count 0
    // clears it) that the following steps follow, measured from the emitter at
    // (emitterX, emitterY). On failure there is no path.
    device::Result SetPath(device::Device* device, const PathKey* keys, uint32_t count, uint32_t interpolation,
                           float emitterX, float emitterY);
    bool HasPath() const { return m_PathCount > 0; }
    // Plain path: Advance issues one single-step dispatch per tick (the reference the
    // fused path is measured and tested against).
    void SetPlainStepping(bool plain) { m_PlainStepping = plain; }
    bool PlainStepping() const { return m_PlainStepping; }
    // Copies the current state into dest (Count() records) through a staging buffer
    // kept for the next readback. False, and dest untouched, when the copy could not be made.
    bool ReadBack(device::Device* device, device::DeviceContext* context, ParticleRecord* dest) const;
    // Replaces *out by the current state, copied once. False, and *out untouched, when the
    // copy could not be made.
    bool ReadBack(device::Device* device, device::DeviceContext* context, std::vector<ParticleRecord>* out) const;
    // The same for the other buffer, which holds the state one tick behind the current.
    bool ReadBackOther(device::Device* device, device::DeviceContext* context, ParticleRecord* dest) const;
    // Replaces the current buffer and its views by new ones holding src (Count() records).
    device::Result Upload(device::Device* device, const ParticleRecord* src);

    device::ShaderResourceView* CurrentView() const { return m_CurSRV.Get(); }
    uint32_t Count() const { return m_Count; }
    void Release();

    // Groups of one dispatch for a particle count.
    static uint32_t GroupCount(uint32_t count);

  private:
    device::Result CreateParticleBuffer(device::Device* device, const ParticleRecord* initial,
                                        device::Ref<device::Buffer>* buffer,
                                        device::Ref<device::ShaderResourceView>* srv,
                                        device::Ref<device::UnorderedAccessView>* uav) const;

    // Hands the mapped records of buffer (Count() of them) to take, which returns false
    // when it could not keep them.
    template <class Take>
    bool ReadBackBuffer(device::Device* device, device::DeviceContext* context, device::Buffer* buffer,
                        Take&& take) const;
    device::Result WriteConstants(device::DeviceContext* context, float gravityStep, uint64_t ticks);
    // Binds the path for a dispatch whose path tick is `tick` (see ProgramData.h), and
    // unbinds it afterwards. False when the path's constants could not be written: the
    // dispatch must then not run with them.
    bool BindPath(device::DeviceContext* context, uint64_t tick);
    void UnbindPath(device::DeviceContext* context);

    device::Ref<device::ComputeShader> m_ComputeShader;
    device::Ref<device::ComputeShader> m_AdvanceShader;
    device::Ref<device::Buffer> m_ComputeConstants;
    device::Ref<device::Buffer> m_CurBuffer, m_NextBuffer;
    device::Ref<device::ShaderResourceView> m_CurSRV, m_NextSRV;
    device::Ref<device::UnorderedAccessView> m_CurUAV, m_NextUAV;
    // Readbacks are frequent (a snapshot every few seconds of playback): one staging
    // buffer of the current count serves them all.
    mutable device::Ref<device::Buffer> m_Staging;
    uint32_t m_Count = 0;
    bool m_PlainStepping = false;
    // The emitter path: keys (t1), constants (b1), and what goes into them.
    device::Ref<device::Buffer> m_PathKeys, m_PathConstants;
    device::Ref<device::ShaderResourceView> m_PathKeysView;
    uint32_t m_PathCount = 0;
    uint32_t m_PathInterpolation = 0;
    float m_PathEmitterX = 0.0f, m_PathEmitterY = 0.0f;
};

} // namespace lumivo
