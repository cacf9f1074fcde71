// The graphics-device interface the engine is written against: resources, views,
// states, programs, and an immediate context that binds, maps, copies, dispatches and
// draws. Backends implement it; nothing here exposes a CPU pointer to resource memory
// except Map.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/DeviceTypes.h"
#include "device/Ref.h"

namespace lumivo::device {

class Resource : public DeviceObject {};

class Buffer : public Resource {
  public:
    virtual BufferDesc GetDesc() const = 0;
};

class Texture2D : public Resource {
  public:
    virtual Texture2DDesc GetDesc() const = 0;
};

class ShaderResourceView : public DeviceObject {};
class UnorderedAccessView : public DeviceObject {};
class RenderTargetView : public DeviceObject {};
class DepthStencilView : public DeviceObject {};

class VertexShader : public DeviceObject {};
class GeometryShader : public DeviceObject {};
class PixelShader : public DeviceObject {};
class ComputeShader : public DeviceObject {};
class InputLayout : public DeviceObject {};

class SamplerState : public DeviceObject {};
class BlendState : public DeviceObject {};
class DepthStencilState : public DeviceObject {};
class RasterizerState : public DeviceObject {};

class DeviceContext;

class Device : public DeviceObject {
  public:
    virtual DriverType GetDriverType() const = 0;
    // Highest feature level the device offers (0xA000 = 10.0, 0xB000 = 11.0).
    virtual uint32_t GetFeatureLevel() const = 0;

    virtual Result CreateBuffer(const BufferDesc& desc, const SubresourceData* initial, Ref<Buffer>* out) = 0;
    virtual Result CreateTexture2D(const Texture2DDesc& desc, const SubresourceData* initial, Ref<Texture2D>* out) = 0;
    // desc may be null: a view of the whole resource in its own format.
    virtual Result CreateShaderResourceView(Resource* resource, const ViewDesc* desc, Ref<ShaderResourceView>* out) = 0;
    virtual Result CreateUnorderedAccessView(Resource* resource, const ViewDesc* desc,
                                             Ref<UnorderedAccessView>* out) = 0;
    virtual Result CreateRenderTargetView(Resource* resource, Ref<RenderTargetView>* out) = 0;
    virtual Result CreateDepthStencilView(Resource* resource, Ref<DepthStencilView>* out) = 0;

    // Programs come from program blobs (see programs/ProgramBlob.h).
    virtual Result CreateVertexShader(const void* blob, size_t size, Ref<VertexShader>* out) = 0;
    virtual Result CreateGeometryShader(const void* blob, size_t size, Ref<GeometryShader>* out) = 0;
    virtual Result CreatePixelShader(const void* blob, size_t size, Ref<PixelShader>* out) = 0;
    virtual Result CreateComputeShader(const void* blob, size_t size, Ref<ComputeShader>* out) = 0;
    virtual Result CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* vertexBlob,
                                     size_t size, Ref<InputLayout>* out) = 0;

    virtual Result CreateSamplerState(const SamplerDesc& desc, Ref<SamplerState>* out) = 0;
    virtual Result CreateBlendState(const BlendDesc& desc, Ref<BlendState>* out) = 0;
    virtual Result CreateDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>* out) = 0;
    virtual Result CreateRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>* out) = 0;

    virtual Result CheckFeatureSupport(Feature feature, void* data, uint32_t size) = 0;

    // Borrowed: the device owns its immediate context.
    virtual DeviceContext* GetImmediateContext() = 0;
};

// Output-merger blend binding as saved and restored by a pass.
struct BlendBinding {
    Ref<BlendState> State;
    float Factor[4] = {0, 0, 0, 0};
    uint32_t SampleMask = 0xFFFFFFFF;
};

struct DepthStencilBinding {
    Ref<DepthStencilState> State;
    uint32_t StencilRef = 0;
};

inline constexpr uint32_t kResourceSlots = 16;
inline constexpr uint32_t kConstantBufferSlots = 14;
inline constexpr uint32_t kSamplerSlots = 16;
inline constexpr uint32_t kUavSlots = 8;

// Every operation takes effect immediately and completes before it returns (the CPU
// backend has no queue); a GPU backend must give Map the same waiting semantics.
class DeviceContext {
  public:
    virtual ~DeviceContext() = default;

    virtual void CSSetShader(ComputeShader* shader) = 0;
    virtual void CSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) = 0;
    virtual void CSSetUnorderedAccessViews(uint32_t start, uint32_t count, UnorderedAccessView* const* views) = 0;
    virtual void CSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) = 0;
    virtual void Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) = 0;

    virtual void IASetInputLayout(InputLayout* layout) = 0;
    virtual void IASetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                    const uint32_t* offsets) = 0;
    virtual void IASetPrimitiveTopology(PrimitiveTopology topology) = 0;
    virtual void VSSetShader(VertexShader* shader) = 0;
    virtual void VSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) = 0;
    virtual void GSSetShader(GeometryShader* shader) = 0;
    virtual void GSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) = 0;
    virtual void PSSetShader(PixelShader* shader) = 0;
    virtual void PSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) = 0;
    virtual void PSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) = 0;
    virtual void PSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) = 0;
    virtual void RSSetState(RasterizerState* state) = 0;
    virtual void RSSetViewports(uint32_t count, const Viewport* viewports) = 0;
    virtual void OMSetRenderTargets(uint32_t count, RenderTargetView* const* targets, DepthStencilView* depth) = 0;
    virtual void OMSetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask) = 0;
    virtual void OMGetBlendState(BlendBinding* out) const = 0;
    virtual void OMSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) = 0;
    virtual void OMGetDepthStencilState(DepthStencilBinding* out) const = 0;

    virtual void ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) = 0;
    virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;

    virtual Result Map(Resource* resource, uint32_t subresource, MapType type, uint32_t flags,
                       MappedSubresource* out) = 0;
    virtual void Unmap(Resource* resource, uint32_t subresource) = 0;
    virtual void CopyResource(Resource* destination, Resource* source) = 0;

    // Unbinds everything and returns every binding to its initial value, releasing the
    // context's references (mapped resources stay mapped).
    virtual void ClearState() = 0;
};

// Which backend to create. Only the CPU backend exists today; the choice is made here,
// once, so that a GPU backend can be added with a fallback to the CPU one.
enum class Backend { Cpu };

struct DeviceCreateOptions {
    device::Backend Backend = device::Backend::Cpu;
};

// Creates a device; DXUTERR_CREATINGDEVICE when none can be made.
Result CreateDevice(const DeviceCreateOptions& options, Ref<Device>* out);

} // namespace lumivo::device
