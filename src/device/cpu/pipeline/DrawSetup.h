// Everything fixed for the duration of one draw, read once from the bound state: the
// programs and their bindings, input fetch, clipping, screen mapping, rasteriser
// settings, the output merger, and whether the fused span shader takes the draw.
#pragma once

#include <cstdint>

#include "device/cpu/pipeline/Clipper.h"
#include "device/cpu/pipeline/CpuDrawPipeline.h"
#include "device/cpu/pipeline/InputAssembler.h"
#include "device/cpu/pipeline/OutputMerger.h"
#include "device/cpu/pipeline/Rasterizer.h"
#include "device/cpu/pipeline/TextureSampler.h"
#include "device/cpu/span/SpanShader.h"
#include "programs/GraphicsProgram.h"

namespace lumivo::device::cpu {

struct DrawSetup {
    explicit DrawSetup(const CpuDrawState& state)
        : Textures(state.Pixel, state.RenderTarget ? state.RenderTarget->Texture() : nullptr,
                   state.DepthStencil ? state.DepthStencil->Texture() : nullptr),
          Merger(state) {}

    const programs::VertexProgram* Vertex = nullptr;
    const programs::GeometryProgram* Geometry = nullptr;
    const programs::PixelProgram* Pixel = nullptr;
    programs::StageBindings VertexBindings, GeometryBindings, PixelBindings;
    StageTextureUnit Textures;
    InputFetch Inputs[programs::kVertexInputSlots];
    uint32_t InputCount = 0;
    uint32_t StartVertex = 0;
    ClipSettings Clip;
    ScreenMapping Mapping;
    RasterSettings Raster;
    uint8_t AttributeVarying[kMaxAttributes] = {};   // varying each interpolated attribute comes from
    uint8_t AttributeComponent[kMaxAttributes] = {}; // and its component
    OutputMerger Merger;
    float MinDepth = 0, MaxDepth = 1;
    // The fused span shader, when the draw is one it covers.
    bool Spans = false;
    SpanDraw SpanSettings;
    SpanTarget SpanOutput;
    SpanKernel Kernel = nullptr;
};

// Fills *d for a draw from startVertex; false when the state draws nothing.
bool PrepareDraw(const CpuDrawState& state, uint32_t startVertex, DrawPath path, DrawSetup* d);

} // namespace lumivo::device::cpu
