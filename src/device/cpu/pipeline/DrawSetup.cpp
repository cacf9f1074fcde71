// The per-draw set-up: what the bound state means for every stage of the draw.
#include "device/cpu/pipeline/DrawSetup.h"

#include <algorithm>

#include "device/cpu/span/SpanPath.h"

namespace lumivo::device::cpu {

namespace {

// Graphics programs read buffers through their resource slots; textures reach the
// pixel program through the texture unit only.
void BindStage(const CpuStageResources& r, programs::StageBindings* b) {
    // Stops at the smaller of the two slot counts, so neither array is overrun.
    for (uint32_t i = 0; i < programs::kGraphicsResourceSlots && i < kResourceSlots; ++i) {
        const CpuShaderResourceView* view = r.Views[i].Get();
        if (view && view->Data().Buffer) b->ShaderResources[i] = ViewBytes(view->Data());
    }
    for (uint32_t i = 0; i < programs::kGraphicsConstantSlots && i < kConstantBufferSlots; ++i) {
        const CpuBuffer* cb = r.Constants[i].Get();
        if (cb) b->Constants[i] = {cb->Data(), cb->Size()};
    }
}

void BindInputs(const CpuDrawState& state, DrawSetup* d) {
    if (!state.InputLayout) return;
    for (const CpuInputLayout::Element& e : state.InputLayout->Elements()) {
        // Layout elements past the program's input slots are ignored.
        if (d->InputCount == programs::kVertexInputSlots) break;
        // The slot is claimed before the checks, so an element without a buffer does not shift the
        // ones after it: if the second of three has none, the third still lands in Inputs[2].
        InputFetch& in = d->Inputs[d->InputCount++];
        if (e.InputSlot >= kVertexBufferSlots) continue;
        const CpuVertexBufferBinding& vb = state.VertexBuffers[e.InputSlot];
        if (!vb.Buffer) continue;
        in = {vb.Buffer->Data(), vb.Buffer->Size(), uint64_t(vb.Offset) + e.AlignedByteOffset, vb.Stride, e.Format};
    }
}

} // namespace

// Returns false when the draw can produce nothing, and ExecuteDraw then stops before the geometry
// stage. In that case *d may be only partly filled and must not be used.
bool PrepareDraw(const CpuDrawState& state, uint32_t startVertex, DrawPath path, DrawSetup* d) {
    // Points themselves are never rasterised: only a point list expanded by a
    // geometry program draws anything.
    if (state.Topology != PrimitiveTopology::PointList) return false;
    if (!state.VertexShader || !state.GeometryShader || !state.PixelShader || !state.HasViewport) return false;
    d->Vertex = programs::FindVertexProgram(state.VertexShader->Id());
    d->Geometry = programs::FindGeometryProgram(state.GeometryShader->Id());
    d->Pixel = programs::FindPixelProgram(state.PixelShader->Id());
    if (!d->Vertex || !d->Geometry || !d->Pixel) return false;
    // The merger is tested before this function has filled in anything of it: it must be ready
    // from the construction of the set-up. Only bit 0 of the sample mask counts, so 0xFFFFFFFE
    // draws nothing.
    if (!d->Merger.Valid() || (state.SampleMask & 1u) == 0) return false;

    // Without a bound rasteriser state the descriptor's own defaults apply.
    RasterizerDesc rs;
    if (state.Rasterizer) rs = state.Rasterizer->GetDesc();
    if (rs.FillMode != FillMode::Solid) return false; // wireframe is not rasterised
    if (!MakeScreenMapping(state.Viewport, d->Merger.Width(), d->Merger.Height(), &d->Mapping)) return false;
    if (d->Mapping.Pixels.Empty()) return false;

    BindStage(state.Vertex, &d->VertexBindings);
    BindStage(state.Geometry, &d->GeometryBindings);
    BindStage(state.Pixel, &d->PixelBindings);
    // Points into *d itself, so the set-up must stay where it is once prepared.
    d->PixelBindings.Textures = &d->Textures;
    BindInputs(state, d);
    d->StartVertex = startVertex;

    d->Clip.DepthClip = rs.DepthClipEnable;
    d->Clip.GuardBandX = d->Mapping.GuardBandX;
    d->Clip.GuardBandY = d->Mapping.GuardBandY;
    d->Clip.MaxErrorPerW = d->Mapping.MaxClipErrorPerW;
    d->Raster.Cull = rs.CullMode;
    d->Raster.FrontCounterClockwise = rs.FrontCounterClockwise;
    d->Raster.Scissor = d->Mapping.Pixels;
    uint32_t count = 0;
    // Packs the components the pixel program reads into consecutive attributes. Masks of 0x3 for
    // varying 0 and 0x8 for varying 1 give three: (0, 0), (0, 1) and (1, 3).
    for (uint32_t v = 0; v < programs::kVaryings; ++v)
        for (uint32_t c = 0; c < 4; ++c)
            if (d->Pixel->ReadMask[v] & (1u << c)) {
                d->AttributeVarying[count] = uint8_t(v);
                d->AttributeComponent[count] = uint8_t(c);
                ++count;
            }
    d->Raster.AttributeCount = count;
    // A viewport may run its depth backwards; from 1 to 0 still yields the range 0 to 1.
    d->MinDepth = std::min(state.Viewport.MinDepth, state.Viewport.MaxDepth);
    d->MaxDepth = std::max(state.Viewport.MinDepth, state.Viewport.MaxDepth);
    // Comes last because ChooseSpans is handed the set-up and can rely on all the fields above.
    d->Spans = ChooseSpans(state, path, d);
    return true;
}

} // namespace lumivo::device::cpu
