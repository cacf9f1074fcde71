// One output frame: host frame into the back buffer, particles drawn over it, the
// composited frame back into the host's buffer.
#include "effect/LumivoBase.h"
#include "framework/Framework.h"
#include "framework/SwapChain.h"

namespace lumivo {

bool LumivoBase::EnsureDeviceFrameSize() {
    if (m_FrameWidth == m_DeviceWidth && m_FrameHeight == m_DeviceHeight) return true;
    // A host that previews at one size and exports at another gets its particles at
    // both: the back buffer follows the frame, everything else stays.
    if (device::Failed(device::FrameworkResizeBuffers(m_Framework.get(), m_FrameWidth, m_FrameHeight))) return false;
    m_DeviceWidth = m_FrameWidth;
    m_DeviceHeight = m_FrameHeight;
    return true;
}

LumivoResult LumivoBase::Render() {
    if (!m_Initialized) {
        const LumivoResult result = Initialize();
        if (device::Failed(result)) return result;
    }
    if (m_FrameWidth <= 0 || m_FrameHeight <= 0) return 0;
    if (!EnsureDeviceFrameSize()) return 0;

    device::DeviceContext* context = device::FrameworkGetContext(m_Framework.get());
    context->ClearDepthStencilView(device::FrameworkGetDepthStencilView(m_Framework.get()), device::kClearDepth, 1.0f,
                                   0);
    const Matrix4 projection = m_Camera->ProjectionMatrix();
    const Matrix4 view = m_Camera->ViewMatrix();
    device::Ref<device::Texture2D> backBuffer;
    device::FrameworkGetSwapChain(m_Framework.get())->GetBuffer(0, &backBuffer);
    const uint32_t width = static_cast<uint32_t>(m_FrameWidth), height = static_cast<uint32_t>(m_FrameHeight);
    if (!m_Compositor.Prepare(m_Device, backBuffer.Get(), width, height)) return 0;

    FrameBytes frame;
    frame.Width = width;
    frame.Height = height;
    frame.Source = m_Image.GetData();
    frame.Destination = m_Image.GetData();
    if (!frame.Destination) {
        try {
            m_WorkPixels.resize(size_t(width) * height * 4);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        frame.Destination = m_WorkPixels.data();
    }

    if (m_Description) return RenderDescribed(context, backBuffer.Get(), frame);
    m_Compositor.Upload(context, backBuffer.Get(), frame);
    DrawParameters parameters;
    parameters.Particles = m_Simulation.CurrentView();
    parameters.ParticleCount = m_Simulation.Count();
    parameters.ParticleSize = m_Emitter.ImageSize[0];
    parameters.FadeFactor = m_FadeFactor;
    parameters.TextureLoaded = m_TextureLoaded != 0;
    m_Drawer.DrawParticles(context, view, projection, parameters);
    m_Compositor.ReadBack(context, backBuffer.Get(), frame);
    return 0;
}

} // namespace lumivo
