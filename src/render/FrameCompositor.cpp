// Row-by-row copies between the host's packed rows and the staging texture's pitch.
#include "render/FrameCompositor.h"

#include <cstring>

namespace lumivo {

using namespace device;

bool FrameCompositor::Prepare(Device* device, Texture2D* backBuffer, uint32_t width, uint32_t height) {
    if (!backBuffer) return false;
    if (m_StagingTexture) {
        const Texture2DDesc current = m_StagingTexture->GetDesc();
        if (current.Width == width && current.Height == height) return true;
        m_StagingTexture.Reset();
    }
    Texture2DDesc desc;
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = backBuffer->GetDesc().Format;
    desc.SampleCount = 1;
    desc.SampleQuality = 0;
    desc.Usage = Usage::Staging;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = kCpuAccessRead | kCpuAccessWrite;
    desc.MiscFlags = 0;
    return Succeeded(device->CreateTexture2D(desc, nullptr, &m_StagingTexture));
}

void FrameCompositor::Upload(DeviceContext* context, Texture2D* backBuffer, const FrameBytes& frame) {
    MappedSubresource mapped;
    if (Failed(context->Map(m_StagingTexture.Get(), 0, MapType::ReadWrite, 0, &mapped))) return;
    const size_t rowBytes = size_t(frame.Width) * 4;
    auto* staging = static_cast<uint8_t*>(mapped.pData);
    for (uint32_t y = 0; y < frame.Height; ++y) {
        uint8_t* row = staging + size_t(y) * mapped.RowPitch;
        if (frame.Source)
            std::memcpy(row, frame.Source + size_t(y) * rowBytes, rowBytes);
        else
            std::memset(row, 0, rowBytes);
    }
    context->Unmap(m_StagingTexture.Get(), 0);
    context->CopyResource(backBuffer, m_StagingTexture.Get());
}

void FrameCompositor::ReadBack(DeviceContext* context, Texture2D* backBuffer, const FrameBytes& frame) {
    context->CopyResource(m_StagingTexture.Get(), backBuffer);
    MappedSubresource mapped;
    if (Failed(context->Map(m_StagingTexture.Get(), 0, MapType::Read, 0, &mapped))) return;
    const size_t rowBytes = size_t(frame.Width) * 4;
    const auto* staging = static_cast<const uint8_t*>(mapped.pData);
    for (uint32_t y = 0; y < frame.Height; ++y)
        std::memcpy(frame.Destination + size_t(y) * rowBytes, staging + size_t(y) * mapped.RowPitch, rowBytes);
    context->Unmap(m_StagingTexture.Get(), 0);
}

} // namespace lumivo
