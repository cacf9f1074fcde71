// Headless swap chain.
#include "framework/SwapChain.h"

#include <new>

namespace lumivo::device {

// Keeps one off-screen texture and a description that must agree with it. Create and ResizeBuffers
// both build the texture here, so a resized buffer has the same usage and bind flags as the first.
// RestoreBuffer instead takes a finished texture and reads the size from it. Each path changes the
// chain only once nothing more can fail.
Result SwapChain::CreateBackBuffer(Device* device, uint32_t width, uint32_t height, Format format,
                                   Ref<Texture2D>* out) {
    Texture2DDesc desc;
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleCount = 1;
    desc.Usage = Usage::Default;
    desc.BindFlags = kBindRenderTarget | kBindShaderResource;
    return device->CreateTexture2D(desc, nullptr, out);
}

Result SwapChain::Create(Device* device, uint32_t width, uint32_t height, Format format, bool windowed,
                         std::unique_ptr<SwapChain>* out) {
    if (!device || !out) return E_INVALIDARG;
    Ref<Texture2D> backBuffer;
    if (Result r = CreateBackBuffer(device, width, height, format, &backBuffer); Failed(r)) return r;
    SwapChainDesc desc;
    desc.Width = width;
    desc.Height = height;
    desc.Format = format;
    desc.Windowed = windowed;
    // The constructor is private, so std::make_unique could not reach it; the nothrow form turns a
    // failed allocation into a result code.
    auto* chain = new (std::nothrow) SwapChain(Ref<Device>::Share(device), desc, std::move(backBuffer));
    if (!chain) return E_OUTOFMEMORY;
    out->reset(chain);
    return S_OK;
}

Result SwapChain::GetBuffer(uint32_t index, Ref<Texture2D>* out) const {
    if (index != 0 || !out) return E_INVALIDARG;
    *out = m_BackBuffer;
    return S_OK;
}

Result SwapChain::ResizeBuffers(uint32_t width, uint32_t height) {
    Ref<Texture2D> backBuffer;
    // The new texture is built in a local handle while the old one is still held, so a failure
    // changes nothing, but both exist for a moment.
    if (Result r = CreateBackBuffer(m_Device.Get(), width, height, m_Desc.Format, &backBuffer); Failed(r)) return r;
    m_BackBuffer = std::move(backBuffer);
    m_Desc.Width = width;
    m_Desc.Height = height;
    return S_OK;
}

Result SwapChain::RestoreBuffer(Ref<Texture2D> previous) {
    if (!previous) return E_INVALIDARG;
    const Texture2DDesc desc = previous->GetDesc();
    // The format is fixed for the chain's life, since ResizeBuffers builds from m_Desc.Format; the
    // size may differ and is copied below.
    if (desc.Format != m_Desc.Format) return E_INVALIDARG;
    m_BackBuffer = std::move(previous);
    m_Desc.Width = desc.Width;
    m_Desc.Height = desc.Height;
    return S_OK;
}

} // namespace lumivo::device
