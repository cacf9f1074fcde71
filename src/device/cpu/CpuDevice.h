// The CPU backend's device: creates resources in host memory after checking their
// descriptions as a graphics device does, and owns the immediate context.
#pragma once

#include <memory>

#include "device/Device.h"

namespace lumivo::device::cpu {

class CpuContext;

// Largest buffer or texture the CPU device allocates; larger requests fail with
// E_OUTOFMEMORY instead of exhausting the host's memory.
inline constexpr uint64_t kMaxResourceBytes = uint64_t{1} << 30;

// Feature level the CPU device offers: every program the engine carries runs on it.
inline constexpr uint32_t kCpuFeatureLevel = 0xB000;

class CpuDevice final : public Device {
  public:
    CpuDevice();

    DriverType GetDriverType() const override { return DriverType::Warp; }
    uint32_t GetFeatureLevel() const override { return kCpuFeatureLevel; }

    Result CreateBuffer(const BufferDesc& desc, const SubresourceData* initial, Ref<Buffer>* out) override;
    Result CreateTexture2D(const Texture2DDesc& desc, const SubresourceData* initial, Ref<Texture2D>* out) override;
    Result CreateShaderResourceView(Resource* resource, const ViewDesc* desc, Ref<ShaderResourceView>* out) override;
    Result CreateUnorderedAccessView(Resource* resource, const ViewDesc* desc, Ref<UnorderedAccessView>* out) override;
    Result CreateRenderTargetView(Resource* resource, Ref<RenderTargetView>* out) override;
    Result CreateDepthStencilView(Resource* resource, Ref<DepthStencilView>* out) override;

    Result CreateVertexShader(const void* blob, size_t size, Ref<VertexShader>* out) override;
    Result CreateGeometryShader(const void* blob, size_t size, Ref<GeometryShader>* out) override;
    Result CreatePixelShader(const void* blob, size_t size, Ref<PixelShader>* out) override;
    Result CreateComputeShader(const void* blob, size_t size, Ref<ComputeShader>* out) override;
    Result CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* vertexBlob, size_t size,
                             Ref<InputLayout>* out) override;

    Result CreateSamplerState(const SamplerDesc& desc, Ref<SamplerState>* out) override;
    Result CreateBlendState(const BlendDesc& desc, Ref<BlendState>* out) override;
    Result CreateDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>* out) override;
    Result CreateRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>* out) override;

    Result CheckFeatureSupport(Feature feature, void* data, uint32_t size) override;

    DeviceContext* GetImmediateContext() override;

  protected:
    ~CpuDevice() override;

  private:
    std::unique_ptr<CpuContext> m_Context;
};

} // namespace lumivo::device::cpu
