// The CPU device's draw pipeline: point-list input assembly, the vertex and geometry
// programs, strip assembly, clipping, triangle setup, then rasterisation with the
// pixel program and the output merger. Geometry runs in fixed-size chunks of points
// and rasterisation over screen tiles, both on the task scheduler; chunks and tiles
// do not depend on the number of workers and every tile applies its triangles in
// primitive order, so the bytes written never depend on it either. For the particle
// programs over an sRGB target the tiles run the fused span shader, which writes the
// bytes the general per-pixel path would.
#include "device/cpu/CpuDrawPipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "device/cpu/Clipper.h"
#include "device/cpu/OutputMerger.h"
#include "device/cpu/Rasterizer.h"
#include "device/cpu/SpanShader.h"
#include "device/cpu/Srgb.h"
#include "device/cpu/TextureSampler.h"
#include "programs/BillboardPrograms.h"
#include "programs/GraphicsProgram.h"

namespace lumivo::device::cpu {

namespace {

using programs::ConstBytes;
using programs::StageBindings;

// Small enough that a few hundred particles already give several workers a chunk each.
constexpr uint32_t kPointsPerChunk = 128;

// Largest texture the span shader decodes (16 MB of floats); larger ones take the
// general path.
constexpr uint64_t kMaxDecodedTexels = uint64_t(1) << 20;

// Resolves a buffer view to a byte range cut to the buffer's end. With 64 bytes, elements of 16
// and a view of 4 from element 2, the start is 32 and the length is cut from 64 to 32. Null views
// and texture views give an empty range.
ConstBytes ViewBytes(const CpuShaderResourceView* view) {
    if (!view || !view->Data().Buffer) return {};
    const CpuViewData& d = view->Data();
    const uint64_t size = d.Buffer->Size();
    const uint64_t start = uint64_t(d.FirstElement) * d.ElementBytes;
    // This must precede the subtraction below, which is unsigned and would wrap for a start beyond
    // the end.
    if (start >= size) return {};
    const uint64_t length = std::min<uint64_t>(uint64_t(d.NumElements) * d.ElementBytes, size - start);
    return {d.Buffer->Data() + start, size_t(length)};
}

// Program and context slot counts may differ, so the lower one bounds each loop. An unbound
// constant buffer leaves its default entry in place.
void BindStage(const CpuStageResources& r, StageBindings* b) {
    for (uint32_t i = 0; i < programs::kGraphicsResourceSlots && i < kResourceSlots; ++i)
        b->ShaderResources[i] = ViewBytes(r.Views[i].Get());
    for (uint32_t i = 0; i < programs::kGraphicsConstantSlots && i < kConstantBufferSlots; ++i) {
        const CpuBuffer* cb = r.Constants[i].Get();
        if (cb) b->Constants[i] = {cb->Data(), cb->Size()};
    }
}

// One input-layout element as the input assembler reads it.
struct InputFetch {
    // Null marks an element with no vertex buffer behind it; FetchInput then returns zeros.
    const uint8_t* Data = nullptr;
    uint64_t Size = 0;
    uint64_t Base = 0; // binding offset + element offset
    uint64_t Stride = 0;
    device::Format Format = device::Format::Unknown;
};

// Reads one element of one vertex. Two formats are supported, four floats (16 bytes) and four
// normalised bytes (4 bytes); any other gives zeros, as a missing buffer does.
Float4 FetchInput(const InputFetch& in, uint64_t vertex) {
    Float4 v{0.0f, 0.0f, 0.0f, 0.0f};
    const uint64_t bytes = in.Format == Format::R32G32B32A32Float ? 16 : in.Format == Format::R8G8B8A8Unorm ? 4 : 0;
    if (!in.Data || bytes == 0) return v;
    const uint64_t at = in.Base + vertex * in.Stride;
    // Comparing the remaining bytes avoids an addition that could overflow. With 40 bytes and a
    // stride of 16, vertex 2 starts at 32 and has 8 bytes left, too few for a float4, so it reads
    // as zeros rather than in part.
    if (at > in.Size || in.Size - at < bytes) return v; // past the end of the buffer: zeros
    if (bytes == 16) {
        // A byte copy, because the offset and stride need not align the data for floats.
        std::memcpy(&v, in.Data + at, 16);
    } else {
        const uint8_t* p = in.Data + at;
        v = {UnormByteToFloat(p[0]), UnormByteToFloat(p[1]), UnormByteToFloat(p[2]), UnormByteToFloat(p[3])};
    }
    return v;
}

// Everything fixed for the duration of one draw.
struct DrawSetup {
    explicit DrawSetup(const CpuDrawState& state)
        : Textures(state.Pixel, state.RenderTarget ? state.RenderTarget->Texture() : nullptr,
                   state.DepthStencil ? state.DepthStencil->Texture() : nullptr),
          Merger(state) {}

    // Null until Prepare looks the programs up. The constructor fills only the texture unit and
    // the merger; a setup for which Prepare returned false must not be drawn with.
    const programs::VertexProgram* Vertex = nullptr;
    const programs::GeometryProgram* Geometry = nullptr;
    const programs::PixelProgram* Pixel = nullptr;
    StageBindings VertexBindings, GeometryBindings, PixelBindings;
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
    // These three are filled by ChooseSpans and mean something only while Spans is true.
    SpanDraw SpanSettings;
    SpanTarget SpanOutput;
    SpanKernel Kernel = nullptr;
};

// True only for this exact blend with both operations Add and all four channels written; one
// masked channel sends the draw down the general path.
bool SameBlend(const RenderTargetBlendDesc& b, Blend src, Blend dst, Blend srcAlpha, Blend dstAlpha) {
    return b.BlendEnable && b.SrcBlend == src && b.DestBlend == dst && b.BlendOp == BlendOp::Add &&
           b.SrcBlendAlpha == srcAlpha && b.DestBlendAlpha == dstAlpha && b.BlendOpAlpha == BlendOp::Add &&
           (b.RenderTargetWriteMask & 0xF) == 0xF;
}

// Whether the span shader covers the draw: the particle pixel program over an sRGB
// target without depth test, blended normally or additively.
bool ChooseSpans(const CpuDrawState& state, DrawPath path, DrawSetup* d) {
    // The reference path shades every pixel through ShadePixel, so it must not pick up the fused
    // shader.
    if (path == DrawPath::Reference) return false;
    if (state.PixelShader->Id() != programs::ProgramId::BillboardPixel) return false;
    // The span shader works on a fixed set of attributes, so the pixel program's read mask must
    // have produced exactly that many. Prepare has to count them before calling this.
    if (d->Raster.AttributeCount != kSpanAttributes) return false;
    const OutputMerger& m = d->Merger;
    if (m.DepthTestEnabled() || !m.SrgbTarget()) return false;
    const RenderTargetBlendDesc& b = m.BlendDesc();
    // Both states blend colour by source alpha. They differ in what is kept of the target, and the
    // additive one has zero for both alpha factors, so it leaves the target's alpha at 0.
    if (SameBlend(b, Blend::SrcAlpha, Blend::InvSrcAlpha, Blend::SrcAlpha, Blend::InvSrcAlpha))
        d->SpanSettings.Blend = SpanBlend::Normal;
    else if (SameBlend(b, Blend::SrcAlpha, Blend::One, Blend::Zero, Blend::Zero))
        d->SpanSettings.Blend = SpanBlend::Additive;
    else
        return false;
    const float extend = programs::LoadFloat4(d->PixelBindings.Constants[0], offsetof(PixelConstants, m_Extend)).x;
    d->SpanSettings.Textured = programs::BillboardTextured(extend);
    CpuTexture2D* target = m.Target();
    d->SpanOutput = {target->Data(), target->RowPitch(), &GetSrgbTables(), d->SpanSettings.Blend};
    // The AVX2 kernel needs the processor's support, so the check happens here, once per draw; the
    // portable kernel serves other processors and draws that ask for it by path.
    d->Kernel = path == DrawPath::TiledPortable || !CpuHasAvx2() ? &ShadeTrianglePortable : &ShadeTriangleAvx2;
    return true;
}

// Fills the setup from the bound state, or returns false for a draw that writes nothing.
// ChooseSpans comes last because it reads the merger, the pixel bindings and the attribute count
// set up before it.
bool Prepare(const CpuDrawState& state, uint32_t startVertex, DrawPath path, DrawSetup* d) {
    // Points themselves are never rasterised: only a point list expanded by a
    // geometry program draws anything.
    if (state.Topology != PrimitiveTopology::PointList) return false;
    if (!state.VertexShader || !state.GeometryShader || !state.PixelShader || !state.HasViewport) return false;
    d->Vertex = programs::FindVertexProgram(state.VertexShader->Id());
    d->Geometry = programs::FindGeometryProgram(state.GeometryShader->Id());
    d->Pixel = programs::FindPixelProgram(state.PixelShader->Id());
    if (!d->Vertex || !d->Geometry || !d->Pixel) return false;
    // Bit 0 is the only sample bit that counts, since textures here have one sample; with it clear
    // no pixel would be written.
    if (!d->Merger.Valid() || (state.SampleMask & 1u) == 0) return false;

    // With no rasterizer state bound, the default-constructed description applies.
    RasterizerDesc rs;
    if (state.Rasterizer) rs = state.Rasterizer->GetDesc();
    if (rs.FillMode != FillMode::Solid) return false; // wireframe is not rasterised
    if (!MakeScreenMapping(state.Viewport, d->Merger.Width(), d->Merger.Height(), &d->Mapping)) return false;
    if (d->Mapping.Pixels.Empty()) return false;

    BindStage(state.Vertex, &d->VertexBindings);
    BindStage(state.Geometry, &d->GeometryBindings);
    BindStage(state.Pixel, &d->PixelBindings);
    d->PixelBindings.Textures = &d->Textures;

    if (state.InputLayout) {
        for (const CpuInputLayout::Element& e : state.InputLayout->Elements()) {
            if (d->InputCount == programs::kVertexInputSlots) break;
            // The entry is claimed before the checks, so an element with no buffer still takes its
            // place and reads zeros. Skipping it would shift every later element to the wrong
            // program input.
            InputFetch& in = d->Inputs[d->InputCount++];
            if (e.InputSlot >= kVertexBufferSlots) continue;
            const CpuVertexBufferBinding& vb = state.VertexBuffers[e.InputSlot];
            if (!vb.Buffer) continue;
            in = {vb.Buffer->Data(), vb.Buffer->Size(), uint64_t(vb.Offset) + e.AlignedByteOffset, vb.Stride, e.Format};
        }
    }
    d->StartVertex = startVertex;

    d->Clip.DepthClip = rs.DepthClipEnable;
    d->Clip.GuardBandX = d->Mapping.GuardBandX;
    d->Clip.GuardBandY = d->Mapping.GuardBandY;
    d->Clip.MaxErrorPerW = d->Mapping.MaxClipErrorPerW;
    d->Raster.Cull = rs.CullMode;
    d->Raster.FrontCounterClockwise = rs.FrontCounterClockwise;
    d->Raster.Scissor = d->Mapping.Pixels;
    // Packs just the components the pixel program reads. Masks of 0x3 for varying 0 and 0x1 for
    // varying 1 give three attributes: (0,0), (0,1) and (1,0). ToClipVertex gathers by this table
    // and ShadePixel scatters by it, so both must use the same order.
    uint32_t count = 0;
    for (uint32_t v = 0; v < programs::kVaryings; ++v)
        for (uint32_t c = 0; c < 4; ++c)
            if (d->Pixel->ReadMask[v] & (1u << c)) {
                d->AttributeVarying[count] = uint8_t(v);
                d->AttributeComponent[count] = uint8_t(c);
                ++count;
            }
    d->Raster.AttributeCount = count;
    // A viewport may run from far to near; ordering the two ends gives std::clamp the valid range
    // it requires.
    d->MinDepth = std::min(state.Viewport.MinDepth, state.Viewport.MaxDepth);
    d->MaxDepth = std::max(state.Viewport.MinDepth, state.Viewport.MaxDepth);
    d->Spans = ChooseSpans(state, path, d);
    return true;
}

// Set-up triangles in primitive order, their attributes beside them.
struct TriangleList {
    std::vector<TriangleSetup> Triangles;
    // AttributeCount entries per triangle, so those of triangle i start at i * AttributeCount.
    std::vector<AttributeSetup> Attributes;
    // Clearing a vector keeps its capacity, which lets later draws refill the lists without
    // allocating.
    void Clear() {
        Triangles.clear();
        Attributes.clear();
    }
};

// Expects c from 0 to 3; anything above 2 selects w.
float& ComponentRef(Float4& v, uint32_t c) { return c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : v.w; }
float ComponentOf(const Float4& v, uint32_t c) { return c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : v.w; }

void ToClipVertex(const DrawSetup& d, const programs::StripVertex& s, ClipVertex* out) {
    out->Position[0] = s.Position.x;
    out->Position[1] = s.Position.y;
    out->Position[2] = s.Position.z;
    out->Position[3] = s.Position.w;
    // The error terms start at zero because this vertex comes straight from the geometry program
    // and no clipping has computed it.
    for (double& e : out->Error)
        e = 0.0;
    for (uint32_t i = 0; i < d.Raster.AttributeCount; ++i)
        out->Attributes[i] = ComponentOf(s.Varyings[d.AttributeVarying[i]], d.AttributeComponent[i]);
}

// Clips one triangle and splits what remains into a fan around vertex 0, keeping the winding. Five
// vertices give (0,1,2), (0,2,3) and (0,3,4). Fewer than three leave nothing to draw.
void EmitTriangle(const DrawSetup& d, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                  TriangleList* out) {
    ClipVertex polygon[kMaxClipVertices];
    const uint32_t n = ClipTriangle(a, b, c, d.Raster.AttributeCount, d.Clip, polygon);
    if (n < 3) return;
    ScreenVertex screen[kMaxClipVertices];
    // Each vertex is projected once and shared by its fan triangles, so neighbours meet at
    // identical screen coordinates.
    for (uint32_t i = 0; i < n; ++i)
        screen[i] = Project(polygon[i], d.Mapping);
    AttributeSetup attributes[kMaxAttributes];
    for (uint32_t i = 1; i + 1 < n; ++i) {
        const ClipVertex* tri[3] = {&polygon[0], &polygon[i], &polygon[i + 1]};
        const ScreenVertex s[3] = {screen[0], screen[i], screen[i + 1]};
        TriangleSetup setup;
        // A rejected triangle adds neither a setup nor attributes; the two lists must grow
        // together or the index arithmetic of the rasterisers would go wrong.
        if (!SetupTriangle(tri, s, d.Raster, &setup, attributes)) continue;
        out->Triangles.push_back(setup);
        out->Attributes.insert(out->Attributes.end(), attributes, attributes + d.Raster.AttributeCount);
    }
}

// Runs points first to end - 1 through both programs and appends their triangles in point order.
// All working storage is local or belongs to *out, so chunks can run at the same time.
void ProcessPoints(const DrawSetup& d, uint64_t first, uint64_t end, TriangleList* out) {
    Float4 inputs[programs::kVertexInputSlots] = {};
    programs::StageValues values;
    programs::PrimitiveStream stream;
    ClipVertex strip[programs::kMaxGeometryVertices];
    // The program's own limit is capped by the size of the strip array, which the loop below
    // indexes by vertex number.
    const uint32_t maxVertices = std::min(d.Geometry->MaxVertices, programs::kMaxGeometryVertices);
    for (uint64_t p = first; p < end; ++p) {
        // Computed in 64 bits, so a large start vertex runs past the buffer and fetches zeros
        // instead of wrapping to the front; the vertex program receives the low 32 bits.
        const uint64_t vertex = uint64_t(d.StartVertex) + p;
        for (uint32_t j = 0; j < d.InputCount; ++j)
            inputs[j] = FetchInput(d.Inputs[j], vertex);
        // Reset for every point, so an output the vertex program leaves unwritten does not carry
        // over from the previous point.
        values = {};
        d.Vertex->Kernel(d.VertexBindings, inputs, uint32_t(vertex), values);
        stream.Clear();
        d.Geometry->Kernel(d.GeometryBindings, values, stream);

        // Strips to triangles; every other triangle has its first two vertices
        // exchanged so that all keep the strip's winding.
        const uint32_t count = std::min(stream.Count(), maxVertices);
        uint32_t inStrip = 0;
        for (uint32_t k = 0; k < count; ++k) {
            if (stream.StartsStrip(k)) inStrip = 0;
            ToClipVertex(d, stream.Vertex(k), &strip[k]);
            ++inStrip;
            if (inStrip < 3) continue;
            // Four vertices 0 to 3 give (0,1,2) and then, with t at 1, (2,1,3). inStrip restarts
            // with each strip, so k - 2 cannot reach back into the strip before.
            const uint32_t t = inStrip - 3;
            if (t % 2 == 0)
                EmitTriangle(d, strip[k - 2], strip[k - 1], strip[k], out);
            else
                EmitTriangle(d, strip[k - 1], strip[k - 2], strip[k], out);
        }
    }
}

// The general path for one covered pixel: interpolate, test depth, run the pixel program, merge.
// The caller has already established coverage.
void ShadePixel(const DrawSetup& d, const TriangleSetup& t, const AttributeSetup* attributes, int32_t x, int32_t y) {
    PixelValues values;
    Interpolate(t, attributes, d.Raster.AttributeCount, x, y, &values);
    // Testing before the pixel program runs spares a hidden pixel the cost of shading.
    if (d.Merger.DepthTestEnabled()) {
        const float depth = std::clamp(values.Depth, d.MinDepth, d.MaxDepth);
        if (!d.Merger.DepthTest(uint32_t(x), uint32_t(y), depth)) return;
    }
    // Components outside the read mask stay zero.
    Float4 varyings[programs::kVaryings] = {};
    for (uint32_t i = 0; i < d.Raster.AttributeCount; ++i)
        ComponentRef(varyings[d.AttributeVarying[i]], d.AttributeComponent[i]) = values.Attributes[i];
    const Float4 color = d.Pixel->Kernel(d.PixelBindings, varyings);
    d.Merger.Write(uint32_t(x), uint32_t(y), color);
}

// Scratch kept by each calling thread between draws, so that a draw allocates only
// when it needs more than any earlier one.
// A texture decoded for the span shader, kept with a copy of the bytes it came from so
// that the next draw reuses it only while they are unchanged.
struct DecodedSlot {
    // Used for comparison and not dereferenced. A new texture can occupy a freed one's address,
    // which is one reason the size, format and bytes are compared too.
    const CpuTexture2D* Source = nullptr;
    Format SourceFormat = Format::Unknown;
    uint32_t Width = 0, Height = 0;
    std::vector<uint8_t> Bytes;
    std::vector<Float4> Texels;
    std::vector<Float4> Padded;
    std::vector<int32_t> Visible;
    // Points into Padded and Visible, so it has to be rebuilt whenever either is resized.
    DecodedTexture View;
};

struct DrawScratch {
    // Chunks and Bins grow but do not shrink, so they may hold leftovers from a larger draw; loops
    // over them must use the current draw's counts, not size().
    std::vector<TriangleList> Chunks;
    TriangleList All;
    std::vector<std::vector<uint32_t>> Bins;
    std::vector<uint64_t> TileCost;  // pixels of the binned triangles' boxes within each tile
    std::vector<uint32_t> TileOrder; // tiles by falling cost
    DecodedSlot Decoded[programs::kBillboardImageSlots];
};

// One per thread, so a caller sees the statistics of the last draw issued from its own thread.
thread_local DrawStatistics t_LastStatistics;

// Returns the slot's decoded form, redoing the work only when something differs. Width and height
// are compared as well as the byte count, because textures of different shapes can have equal
// sizes. The length test precedes memcmp so that it stays within both arrays.
const DecodedTexture* Decode(const TextureRead& read, DecodedSlot& slot) {
    const CpuTexture2D& t = *read.Texture;
    const uint8_t* bytes = t.Data();
    const size_t size = t.Size();
    const bool same = slot.Source == &t && slot.SourceFormat == read.Format && slot.Width == t.Width() &&
                      slot.Height == t.Height() && slot.Bytes.size() == size &&
                      std::memcmp(slot.Bytes.data(), bytes, size) == 0;
    if (!same) {
        slot.Source = &t;
        slot.SourceFormat = read.Format;
        slot.Width = t.Width();
        slot.Height = t.Height();
        slot.Bytes.assign(bytes, bytes + size);
        slot.Texels.resize(size_t(t.Width()) * t.Height());
        DecodeTexels(read, slot.Texels.data());
        // Each step feeds the next: texels, then the padded copy, then the visible ranges. The
        // view is set last because the resizes may move the storage it points to.
        const int32_t width = int32_t(t.Width()), height = int32_t(t.Height());
        slot.Padded.resize(PaddedTexelCount(width, height));
        PadTexels(slot.Texels.data(), width, height, slot.Padded.data());
        slot.Visible.resize(VisibleRangeEntries(height));
        BuildVisibleRanges(slot.Padded.data(), width, height, slot.Visible.data());
        slot.View = {slot.Padded.data(), slot.Visible.data(), width, height};
    }
    return &slot.View;
}

// The image slots as the span shader reads them: byte textures decoded, empty slots
// as zeros; anything else, or a sampler other than linear with clamping, leaves the
// slot to the general path.
void PrepareSpanTextures(DrawSetup& d, DrawScratch& s) {
    if (!d.SpanSettings.Textured) return;
    const SamplerDesc& sampler = d.Textures.Sampler(0);
    const bool samplerFits = FiltersLinearly(sampler) && sampler.AddressU == TextureAddress::Clamp &&
                             sampler.AddressV == TextureAddress::Clamp;
    // A slot ends in one of three states: usable with a texture, usable with null (reads as
    // zeros), or not usable, which leaves it to the general path.
    for (uint32_t k = 0; k < programs::kBillboardImageSlots; ++k) {
        const TextureRead& read = d.Textures.Texture(k);
        d.SpanSettings.Textures[k] = nullptr;
        d.SpanSettings.Usable[k] = false;
        if (!read.Texture) {
            d.SpanSettings.Usable[k] = true;
            continue;
        }
        const bool bytes = read.Format == Format::R8G8B8A8Unorm || read.Format == Format::R8G8B8A8UnormSrgb;
        // The texel count is taken in 64 bits. A 1024 by 1024 image is exactly at the limit and is
        // decoded; 2048 by 1024 is not.
        if (!samplerFits || !bytes || uint64_t(read.Texture->Width()) * read.Texture->Height() > kMaxDecodedTexels)
            continue;
        d.SpanSettings.Textures[k] = Decode(read, s.Decoded[k]);
        d.SpanSettings.Usable[k] = true;
    }
}

// Each thread gets its own. The drawing thread must call this and hand the reference to its
// workers; a worker calling it would get a different, unfilled scratch.
DrawScratch& Scratch() {
    thread_local DrawScratch scratch;
    return scratch;
}

// Builds per-chunk triangle lists and then joins them in chunk order, which restores primitive
// order however the chunks were scheduled.
void RunGeometry(const DrawSetup& d, uint32_t vertexCount, DrawPath path, DrawScratch& s) {
    // Rounds up: 300 points make 3 chunks, covering 0 to 127, 128 to 255 and 256 to 299.
    const uint32_t chunks = (vertexCount + kPointsPerChunk - 1) / kPointsPerChunk;
    if (s.Chunks.size() < chunks) s.Chunks.resize(chunks);
    // Writes to nothing but its own chunk's list, so no locking is needed.
    auto run = [&](uint32_t c) {
        TriangleList& list = s.Chunks[c];
        list.Clear();
        const uint64_t first = uint64_t(c) * kPointsPerChunk;
        ProcessPoints(d, first, std::min<uint64_t>(first + kPointsPerChunk, vertexCount), &list);
    };
    if (path == DrawPath::Reference) {
        for (uint32_t c = 0; c < chunks; ++c)
            run(c);
    } else {
        tbb::parallel_for(tbb::blocked_range<uint32_t>(0, chunks, 1), [&](const tbb::blocked_range<uint32_t>& r) {
            for (uint32_t c = r.begin(); c != r.end(); ++c)
                run(c);
        });
    }
    // Counting first sizes the joined lists once, and the copies then go to known positions.
    size_t triangles = 0;
    for (uint32_t c = 0; c < chunks; ++c)
        triangles += s.Chunks[c].Triangles.size();
    const size_t attributesPer = d.Raster.AttributeCount;
    s.All.Triangles.resize(triangles);
    s.All.Attributes.resize(triangles * attributesPer);
    size_t at = 0;
    for (uint32_t c = 0; c < chunks; ++c) {
        const TriangleList& list = s.Chunks[c];
        std::copy(list.Triangles.begin(), list.Triangles.end(), s.All.Triangles.begin() + at);
        // The attribute position is the triangle position times the attributes per triangle, the
        // layout the rasterisers index by.
        std::copy(list.Attributes.begin(), list.Attributes.end(), s.All.Attributes.begin() + at * attributesPer);
        at += list.Triangles.size();
    }
}

// Tests every pixel of every triangle's box with Covers, in primitive order on the calling thread,
// without tiles, row walking or the span shader. The box ends are exclusive.
uint64_t RasterReference(const DrawSetup& d, const TriangleList& list) {
    const uint32_t n = d.Raster.AttributeCount;
    uint64_t covered = 0;
    for (size_t i = 0; i < list.Triangles.size(); ++i) {
        const TriangleSetup& t = list.Triangles[i];
        const AttributeSetup* a = list.Attributes.data() + i * n;
        for (int32_t y = t.Box.Y0; y < t.Box.Y1; ++y)
            for (int32_t x = t.Box.X0; x < t.Box.X1; ++x)
                if (Covers(t, x, y)) {
                    ShadePixel(d, t, a, x, y);
                    ++covered;
                }
    }
    return covered;
}

// The span kernel calls back through a plain function pointer, so the draw, triangle and
// attributes it needs travel behind a void pointer. The object lives on RasterTile's stack for the
// length of the kernel call.
struct FallbackContext {
    const DrawSetup* Setup;
    const TriangleSetup* Triangle;
    const AttributeSetup* Attributes;
};

void ShadeFallback(void* context, int32_t x, int32_t y) {
    const FallbackContext& c = *static_cast<const FallbackContext*>(context);
    ShadePixel(*c.Setup, *c.Triangle, c.Attributes, x, y);
}

// One tile: its triangles in primitive order, row by row. Returns the pixels covered.
uint64_t RasterTile(const DrawSetup& d, const TriangleList& list, const std::vector<uint32_t>& bin,
                    const PixelRect& rect) {
    const uint32_t n = d.Raster.AttributeCount;
    uint64_t covered = 0;
    for (uint32_t i : bin) {
        const TriangleSetup& t = list.Triangles[i];
        const AttributeSetup* a = list.Attributes.data() + size_t(i) * n;
        SpanTriangle span;
        // The span shader classifies each triangle: skip it, shade it with the kernel, merely
        // clear alpha, or take the general path. Skipped triangles do not enter the covered count.
        const SpanWork work = d.Spans ? PrepareSpanTriangle(d.SpanSettings, t, a, &span) : SpanWork::General;
        if (work == SpanWork::Skip) continue;
        // Cutting the box to the tile keeps each worker within its own pixels, so a triangle
        // spanning several tiles is drawn piecewise without two workers touching one pixel.
        const PixelRect clip = Intersect(t.Box, rect);
        if (clip.Empty()) continue;
        FallbackContext fallback{&d, &t, a};
        if (work == SpanWork::Shade) {
            covered += d.Kernel(span, d.SpanOutput, clip, &ShadeFallback, &fallback);
            continue;
        }
        RowWalker rows(t, clip.Y0, clip.X0, clip.X1);
        // The walker advances in the loop header, so rows skipped by continue below still keep it
        // in step with y.
        for (int32_t y = clip.Y0; y < clip.Y1; ++y, rows.Next()) {
            int32_t begin, end;
            if (!rows.Span(&begin, &end)) continue;
            covered += uint64_t(end - begin);
            switch (work) {
            case SpanWork::ClearAlpha: {
                // Only the fourth byte of each covered pixel changes. That is the result of the
                // additive state, whose alpha factors are both zero, when the source adds no
                // colour.
                uint8_t* row = d.SpanOutput.Pixels + size_t(y) * d.SpanOutput.RowPitch;
                for (int32_t x = begin; x < end; ++x)
                    row[size_t(x) * 4 + 3] = 0;
                break;
            }
            default:
                for (int32_t x = begin; x < end; ++x)
                    ShadePixel(d, t, a, x, y);
                break;
            }
        }
    }
    return covered;
}

// Tiles are numbered row by row from the area's corner, and those on the right and bottom edges
// are cut to the area. Were tiles 64 wide, an area 100 wide would have columns 0 to 64 and 64 to
// 100.
PixelRect TileRect(const PixelRect& area, int32_t tilesX, size_t tile) {
    const int32_t tx = int32_t(tile % size_t(tilesX)), ty = int32_t(tile / size_t(tilesX));
    PixelRect rect{area.X0 + tx * kDrawTileWidth, area.Y0 + ty * kDrawTileHeight, 0, 0};
    rect.X1 = std::min(rect.X0 + kDrawTileWidth, area.X1);
    rect.Y1 = std::min(rect.Y0 + kDrawTileHeight, area.Y1);
    return rect;
}

// Sorts triangles into tile bins, orders the tiles by estimated cost and lets workers draw them.
// Bins are filled on one thread; workers afterwards only read them.
uint64_t RasterTiled(const DrawSetup& d, const TriangleList& list, DrawScratch& s) {
    const PixelRect& area = d.Mapping.Pixels;
    const int32_t tilesX = (area.X1 - area.X0 + kDrawTileWidth - 1) / kDrawTileWidth;
    const int32_t tilesY = (area.Y1 - area.Y0 + kDrawTileHeight - 1) / kDrawTileHeight;
    const size_t tiles = size_t(tilesX) * size_t(tilesY);
    if (s.Bins.size() < tiles) s.Bins.resize(tiles);
    s.TileCost.assign(tiles, 0);
    for (size_t i = 0; i < tiles; ++i)
        s.Bins[i].clear();
    for (size_t i = 0; i < list.Triangles.size(); ++i) {
        const PixelRect& b = list.Triangles[i].Box;
        // The box end is exclusive, hence the - 1: with tiles 64 wide, a box from 10 to 64 touches
        // column 0 alone. The indices stay in range because boxes are non-empty and lie within the
        // area, which setup received as its scissor.
        const int32_t tx0 = (b.X0 - area.X0) / kDrawTileWidth, tx1 = (b.X1 - 1 - area.X0) / kDrawTileWidth;
        const int32_t ty0 = (b.Y0 - area.Y0) / kDrawTileHeight, ty1 = (b.Y1 - 1 - area.Y0) / kDrawTileHeight;
        for (int32_t ty = ty0; ty <= ty1; ++ty) {
            const int32_t y0 = std::max(b.Y0, area.Y0 + ty * kDrawTileHeight);
            const int32_t y1 = std::min(b.Y1, area.Y0 + (ty + 1) * kDrawTileHeight);
            for (int32_t tx = tx0; tx <= tx1; ++tx) {
                const size_t tile = size_t(ty) * tilesX + tx;
                // Triangles are visited by rising index, so every bin is already in primitive
                // order and blending needs no further sort.
                s.Bins[tile].push_back(uint32_t(i));
                const int32_t x0 = std::max(b.X0, area.X0 + tx * kDrawTileWidth);
                const int32_t x1 = std::min(b.X1, area.X0 + (tx + 1) * kDrawTileWidth);
                // Each binned triangle adds at least one pixel, so a cost of zero means an empty
                // bin; the workers' early exit depends on that.
                s.TileCost[tile] += uint64_t(x1 - x0) * uint64_t(y1 - y0);
            }
        }
    }
    // The dearest tiles first, each taken by whichever worker is free next, so that a
    // few crowded tiles (a jet's or a burst's centre) do not finish alone at the end.
    s.TileOrder.resize(tiles);
    for (size_t i = 0; i < tiles; ++i)
        s.TileOrder[i] = uint32_t(i);
    // Ties in index order; a plain sort, as a stable one takes a buffer from the heap.
    std::sort(s.TileOrder.begin(), s.TileOrder.end(), [&](uint32_t a, uint32_t b) {
        return s.TileCost[a] != s.TileCost[b] ? s.TileCost[a] > s.TileCost[b] : a < b;
    });

    // Each fetch_add hands out a different position, so no tile is drawn twice. Relaxed order is
    // enough: bins and order are complete before the parallel loop starts, and its end makes the
    // results visible to this thread.
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> covered{0};
    const int workers = std::max(1, tbb::this_task_arena::max_concurrency());
    // The index is ignored; each iteration is a loop that draws tiles until none are left. Should
    // fewer workers turn up, those present still finish all the tiles.
    tbb::parallel_for(
        0, workers,
        [&](int) {
            // Summed locally and added once at the end, so workers do not contend for the shared
            // counter at every tile.
            uint64_t local = 0;
            for (size_t k = next.fetch_add(1, std::memory_order_relaxed); k < tiles;
                 k = next.fetch_add(1, std::memory_order_relaxed)) {
                const uint32_t tile = s.TileOrder[k];
                if (s.TileCost[tile] == 0) break; // the rest are empty
                local += RasterTile(d, list, s.Bins[tile], TileRect(area, tilesX, tile));
            }
            covered.fetch_add(local, std::memory_order_relaxed);
        },
        tbb::simple_partitioner());
    return covered.load(std::memory_order_relaxed);
}

} // namespace

// The statistics are reset first, so a draw with no vertices or one that Prepare refuses reports
// zeros rather than the previous draw's figures.
void ExecuteDraw(const CpuDrawState& state, uint32_t vertexCount, uint32_t startVertex, DrawPath path) {
    t_LastStatistics = {};
    if (vertexCount == 0) return;
    const auto start = std::chrono::steady_clock::now();
    DrawSetup setup(state);
    if (!Prepare(state, startVertex, path, &setup)) return;
    // Isolated, so that while this thread waits for its tiles it runs no unrelated
    // task (a host's other engine) that could draw and reuse this thread's scratch.
    tbb::this_task_arena::isolate([&] {
        // Taken on the calling thread, which also waits for the loops below, so the scratch
        // outlives every task using it.
        DrawScratch& scratch = Scratch();
        RunGeometry(setup, vertexCount, path, scratch);
        t_LastStatistics.Triangles = scratch.All.Triangles.size();
        // Leaves the lambda only; the elapsed time is still recorded after it.
        if (scratch.All.Triangles.empty()) return;
        if (path == DrawPath::Reference) {
            t_LastStatistics.CoveredPixels = RasterReference(setup, scratch.All);
        } else {
            // Decoding finishes before any tile starts, so workers can share the textures without
            // locks. Coming after the empty check, it costs nothing when no triangle survived.
            if (setup.Spans) PrepareSpanTextures(setup, scratch);
            t_LastStatistics.CoveredPixels = RasterTiled(setup, scratch.All, scratch);
        }
    });
    t_LastStatistics.Milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void ExecuteDraw(const CpuDrawState& state, uint32_t vertexCount, uint32_t startVertex) {
    ExecuteDraw(state, vertexCount, startVertex, DrawPath::Tiled);
}

// Returns a copy of the calling thread's figures, which a later draw does not change.
DrawStatistics LastDrawStatistics() { return t_LastStatistics; }

} // namespace lumivo::device::cpu
