// The headless swap chain of a framework instance: owns the back buffer, a 2D texture
// the device renders into, and re-creates it at a new size. Nothing is ever presented.
#pragma once

#include <memory>

#include "device/Device.h"

namespace lumivo::device {

struct SwapChainDesc {
    uint32_t Width = 0;
    uint32_t Height = 0;
    device::Format Format = device::Format::Unknown;
    uint32_t SampleCount = 1;
    uint32_t SampleQuality = 0;
    uint32_t BufferCount = 1;
    bool Windowed = true;
};

class SwapChain {
  public:
    // A back buffer of width x height in format, bindable as render target and shader
    // resource. Fails with the device's code (E_INVALIDARG for a size it refuses).
    static Result Create(Device* device, uint32_t width, uint32_t height, Format format, bool windowed,
                         std::unique_ptr<SwapChain>* out);

    SwapChainDesc GetDesc() const { return m_Desc; }

    // Buffer 0 is the back buffer; the caller's handle adds a reference. Other indices:
    // E_INVALIDARG, out unchanged.
    Result GetBuffer(uint32_t index, Ref<Texture2D>* out) const;

    // Replaces the back buffer by a new one of the new size (same format). On failure
    // the old buffer stays. References handed out earlier keep the old texture alive.
    Result ResizeBuffers(uint32_t width, uint32_t height);

    // Puts back a buffer this chain held before (a caller undoing a resize whose later
    // steps failed). A texture of another format is refused.
    Result RestoreBuffer(Ref<Texture2D> previous);

  private:
    SwapChain(Ref<Device> device, const SwapChainDesc& desc, Ref<Texture2D> backBuffer)
        : m_Device(std::move(device)), m_Desc(desc), m_BackBuffer(std::move(backBuffer)) {}

    static Result CreateBackBuffer(Device* device, uint32_t width, uint32_t height, Format format, Ref<Texture2D>* out);

    Ref<Device> m_Device;
    SwapChainDesc m_Desc;
    Ref<Texture2D> m_BackBuffer;
};

} // namespace lumivo::device
