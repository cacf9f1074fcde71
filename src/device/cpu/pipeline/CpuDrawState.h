// Everything a draw reads from the context: programs, input assembly, resources of
// each stage, rasteriser, viewport and output merger. The context keeps one of these
// up to date as the engine binds; the draw pipeline consumes it.
#pragma once

#include <cstdint>

#include "device/cpu/CpuResources.h"

namespace lumivo::device::cpu {

struct CpuVertexBufferBinding {
    Ref<CpuBuffer> Buffer;
    uint32_t Stride = 0;
    uint32_t Offset = 0;
};

struct CpuStageResources {
    Ref<CpuShaderResourceView> Views[kResourceSlots];
    Ref<CpuBuffer> Constants[kConstantBufferSlots];
    Ref<CpuSamplerState> Samplers[kSamplerSlots];
};

inline constexpr uint32_t kVertexBufferSlots = 16;

struct CpuDrawState {
    Ref<CpuVertexShader> VertexShader;
    Ref<CpuGeometryShader> GeometryShader;
    Ref<CpuPixelShader> PixelShader;
    Ref<CpuInputLayout> InputLayout;
    CpuVertexBufferBinding VertexBuffers[kVertexBufferSlots];
    PrimitiveTopology Topology = PrimitiveTopology::Undefined;
    CpuStageResources Vertex;
    CpuStageResources Geometry;
    CpuStageResources Pixel;
    Ref<CpuRasterizerState> Rasterizer; // null: the default state (solid, cull back, clockwise front, depth clip)
    device::Viewport Viewport;
    bool HasViewport = false;
    Ref<CpuRenderTargetView> RenderTarget;
    Ref<CpuDepthStencilView> DepthStencil;
    Ref<CpuBlendState> Blend; // null: blending off, all channels written
    float BlendFactor[4] = {0, 0, 0, 0};
    uint32_t SampleMask = 0xFFFFFFFF;
    Ref<CpuDepthStencilState> DepthStencilState; // null: the default state (depth test on, less, writes on)
    uint32_t StencilRef = 0;
};

} // namespace lumivo::device::cpu
