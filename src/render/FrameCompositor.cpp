// Row-by-row copies between the host's packed rows and the staging texture's pitch,
// split over the device's workers in fixed row pieces.
#include "render/FrameCompositor.h"

#include <algorithm>
#include <cstring>

#include "device/ParallelPieces.h"

namespace lumivo {

using namespace device;

namespace {

// Whole rows that fit into one copy piece. The inner max avoids a division by zero for empty rows,
// the outer one still gives a row wider than a piece its own piece.
size_t RowsPerPiece(size_t rowBytes) { return std::max<size_t>(1, kCopyPieceBytes / std::max<size_t>(rowBytes, 1)); }

} // namespace

bool FrameCompositor::Prepare(Device* device, Texture2D* backBuffer, uint32_t width, uint32_t height) {
    if (!backBuffer) return false;
    if (m_StagingTexture) {
        const Texture2DDesc current = m_StagingTexture->GetDesc();
        // Same size: the texture of an earlier frame is reused and nothing is created.
        if (current.Width == width && current.Height == height) return true;
        m_StagingTexture.Reset();
    }
    Texture2DDesc desc;
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    // The format follows the back buffer because CopyResource moves texels between the two without
    // converting them.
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
    // Pieces cover separate row ranges, so workers never write the same staging row.
    ForEachPiece(frame.Height, RowsPerPiece(rowBytes), [&](size_t first, size_t end) {
        for (size_t y = first; y < end; ++y) {
            // Staging rows start RowPitch bytes apart, host rows rowBytes apart: at width 100 with
            // a pitch of 512, row 2 starts at byte 1024 here and at 800 in the source.
            uint8_t* row = staging + y * mapped.RowPitch;
            if (frame.Source)
                std::memcpy(row, frame.Source + y * rowBytes, rowBytes);
            else
                std::memset(row, 0, rowBytes);
        }
    });
    // The rows must all be written and the texture unmapped before it serves as a copy source.
    context->Unmap(m_StagingTexture.Get(), 0);
    context->CopyResource(backBuffer, m_StagingTexture.Get());
}

void FrameCompositor::ReadBack(DeviceContext* context, Texture2D* backBuffer, const FrameBytes& frame) {
    // The copy goes before the map, so that the mapped rows hold the composited frame.
    context->CopyResource(m_StagingTexture.Get(), backBuffer);
    MappedSubresource mapped;
    if (Failed(context->Map(m_StagingTexture.Get(), 0, MapType::Read, 0, &mapped))) return;
    const size_t rowBytes = size_t(frame.Width) * 4;
    const auto* staging = static_cast<const uint8_t*>(mapped.pData);
    ForEachPiece(frame.Height, RowsPerPiece(rowBytes), [&](size_t first, size_t end) {
        // Only rowBytes of each row are taken, which drops the pitch padding; Destination needs
        // room for Height * rowBytes bytes.
        for (size_t y = first; y < end; ++y)
            std::memcpy(frame.Destination + y * rowBytes, staging + y * mapped.RowPitch, rowBytes);
    });
    context->Unmap(m_StagingTexture.Get(), 0);
}

} // namespace lumivo
