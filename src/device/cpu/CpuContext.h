// The CPU backend's immediate context: keeps the bound state (the draw state the
// pipeline consumes, and the compute bindings), maps and copies resources, clears
// depth, runs compute kernels over the dispatch's thread indices on oneTBB, and hands
// draws to the pipeline. Every operation completes before it returns.
#pragma once

#include <memory>

#include "device/Device.h"
#include "device/cpu/pipeline/CpuDrawPipeline.h"
#include "device/cpu/pipeline/CpuDrawState.h"

namespace lumivo::device::cpu {

struct CpuComputeState {
    Ref<CpuComputeShader> Shader;
    Ref<CpuShaderResourceView> Views[kResourceSlots];
    Ref<CpuUnorderedAccessView> UnorderedAccess[kUavSlots];
    Ref<CpuBuffer> Constants[kConstantBufferSlots];
};

// Thread indices one task of a dispatch runs: fixed, so the split of work never
// depends on how many workers there are.
inline constexpr uint32_t kDispatchChunkThreads = 2048;

// Largest group count per dimension a dispatch accepts; larger dispatches do nothing.
inline constexpr uint32_t kMaxDispatchGroups = 65535;

class CpuContext final : public DeviceContext {
  public:
    CpuContext();
    ~CpuContext() override;

    void CSSetShader(ComputeShader* shader) override;
    void CSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) override;
    void CSSetUnorderedAccessViews(uint32_t start, uint32_t count, UnorderedAccessView* const* views) override;
    void CSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) override;
    void Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;

    void IASetInputLayout(InputLayout* layout) override;
    void IASetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                            const uint32_t* offsets) override;
    void IASetPrimitiveTopology(PrimitiveTopology topology) override;
    void VSSetShader(VertexShader* shader) override;
    void VSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) override;
    void GSSetShader(GeometryShader* shader) override;
    void GSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) override;
    void PSSetShader(PixelShader* shader) override;
    void PSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) override;
    void PSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) override;
    void PSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) override;
    void RSSetState(RasterizerState* state) override;
    void RSSetViewports(uint32_t count, const Viewport* viewports) override;
    void OMSetRenderTargets(uint32_t count, RenderTargetView* const* targets, DepthStencilView* depth) override;
    void OMSetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask) override;
    void OMGetBlendState(BlendBinding* out) const override;
    void OMSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) override;
    void OMGetDepthStencilState(DepthStencilBinding* out) const override;

    void ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) override;
    void Draw(uint32_t vertexCount, uint32_t startVertex) override;

    Result Map(Resource* resource, uint32_t subresource, MapType type, uint32_t flags, MappedSubresource* out) override;
    void Unmap(Resource* resource, uint32_t subresource) override;
    void CopyResource(Resource* destination, Resource* source) override;

    void ClearState() override;

    // What is bound, for the pipeline and for tests.
    const CpuDrawState& DrawState() const { return m_Draw; }
    const CpuComputeState& ComputeState() const { return m_Compute; }
    // What the last draw did, for benchmarks.
    const DrawStatistics& LastDrawStatistics() const;

  private:
    CpuDrawState m_Draw;
    CpuComputeState m_Compute;
    std::unique_ptr<DrawWorkspace> m_DrawWorkspace;
};

} // namespace lumivo::device::cpu
