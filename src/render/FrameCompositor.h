// Moves the host's frame into the back buffer before drawing and the composited frame
// back out after it, through one CPU-mappable staging texture kept between frames.
#pragma once

#include <cstdint>

#include "device/Device.h"

namespace lumivo {

struct FrameBytes {
    const uint8_t* Source = nullptr; // the host's pixels, or null for transparent black
    uint8_t* Destination = nullptr;  // where the composited frame goes
    uint32_t Width = 0;
    uint32_t Height = 0;
};

class FrameCompositor {
  public:
    // Creates the staging texture on first use, or again when the size changed. False
    // when it cannot be made: the caller then leaves the host's frame alone.
    bool Prepare(device::Device* device, device::Texture2D* backBuffer, uint32_t width, uint32_t height);
    // Host frame -> staging -> back buffer. A failed map leaves the back buffer as it was.
    void Upload(device::DeviceContext* context, device::Texture2D* backBuffer, const FrameBytes& frame);
    // Back buffer -> staging -> destination. A failed map leaves the destination as it was.
    void ReadBack(device::DeviceContext* context, device::Texture2D* backBuffer, const FrameBytes& frame);

    void Release() { m_StagingTexture.Reset(); }

  private:
    device::Ref<device::Texture2D> m_StagingTexture;
};

} // namespace lumivo
