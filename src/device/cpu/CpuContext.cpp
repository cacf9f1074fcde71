// Immediate context of the CPU device.
#include "device/cpu/CpuContext.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstring>

#include "device/ParallelPieces.h"
#include "device/cpu/SchedulerResidency.h"
#include "device/cpu/pipeline/DrawWorkspace.h"
#include "programs/ComputeProgram.h"

namespace lumivo::device::cpu {
namespace {

// Objects of another backend never bind: the slot is emptied instead.
template <class CpuT, class T> Ref<CpuT> ShareAs(T* object) { return Ref<CpuT>::Share(dynamic_cast<CpuT*>(object)); }

// Slots past the end are ignored; a null array unbinds the range.
template <class CpuT, class T, size_t N>
void BindSlots(Ref<CpuT> (&slots)[N], uint32_t start, uint32_t count, T* const* objects) {
    for (uint32_t i = 0; i < count; ++i) {
        // The sum is taken in 64 bits so that a start near the top cannot wrap: start 0xFFFFFFFF
        // with i = 1 gives 0x100000000, which ends the loop, where 32 bits would give slot 0.
        const uint64_t slot = uint64_t{start} + i;
        if (slot >= N) break;
        slots[slot] = ShareAs<CpuT>(objects ? objects[i] : nullptr);
    }
}

// Decides from usage and access flags whether a map type is permitted; Map asks it for buffers and
// textures alike. A staging resource with read access alone accepts Read but refuses Write and
// ReadWrite.
bool MapAllowed(Usage usage, uint32_t cpuAccess, MapType type) {
    const bool read = (cpuAccess & kCpuAccessRead) != 0;
    const bool write = (cpuAccess & kCpuAccessWrite) != 0;
    switch (usage) {
    case Usage::Dynamic:
        return type == MapType::WriteDiscard && write;
    case Usage::Staging:
        switch (type) {
        case MapType::Read:
            return read;
        case MapType::Write:
            return write;
        case MapType::ReadWrite:
            return read && write;
        // Discarding is reserved for dynamic resources, which in turn accept no other map type.
        case MapType::WriteDiscard:
            return false;
        }
        // Reached only by a value outside the enumeration, which is refused.
        return false;
    case Usage::Default:
    case Usage::Immutable:
        return false;
    }
    return false;
}

// Compares the resource behind each view, not the view itself, so a second view of the same
// texture is found too.
bool ReadsResource(const CpuStageResources& stage, const Resource* resource) {
    for (const auto& view : stage.Views)
        if (view && view->Data().Resource.Get() == resource) return true;
    return false;
}

// Empties the slots of the stage it is given. Draw passes a copy of its state, so the host's own
// bindings stay.
void DropViewsOf(CpuStageResources& stage, const Resource* resource) {
    for (auto& view : stage.Views)
        if (view && view->Data().Resource.Get() == resource) view.Reset();
}

// Writes the deferred clears of every texture a draw reads or writes. The depth buffer
// counts only when the draw tests depth: otherwise its clear stays pending.
void ApplyPendingClears(const CpuDrawState& state) {
    for (const CpuStageResources* stage : {&state.Vertex, &state.Geometry, &state.Pixel})
        for (const auto& view : stage->Views)
            if (view && view->Data().Texture) view->Data().Texture->ApplyPendingClear();
    // A draw need not cover its whole target, so the texels it leaves alone must already hold the
    // clear value.
    if (state.RenderTarget && state.RenderTarget->Texture()) state.RenderTarget->Texture()->ApplyPendingClear();
    // No state bound means the device default, which tests depth.
    const bool testsDepth = !state.DepthStencilState || state.DepthStencilState->GetDesc().DepthEnable;
    if (testsDepth && state.DepthStencil && state.DepthStencil->Texture())
        state.DepthStencil->Texture()->ApplyPendingClear();
}

// Splits the copy into separate byte ranges that can run in any order. The two blocks must not
// overlap, since each piece is a memcpy; CopyResource refuses a resource copied onto itself.
void ParallelCopy(uint8_t* destination, const uint8_t* source, size_t size) {
    ForEachPiece(size, kCopyPieceBytes,
                 [&](size_t begin, size_t end) { std::memcpy(destination + begin, source + begin, end - begin); });
}

} // namespace

// The workspace is made once and handed to each ExecuteDraw, so it outlives the single draw.
CpuContext::CpuContext() : m_DrawWorkspace(std::make_unique<DrawWorkspace>()) {
    KeepSchedulerResident();
    ClearState();
}

// Defined here because destroying the workspace needs its complete type, which this file includes.
CpuContext::~CpuContext() = default;

// The reference points into the workspace: it ends with the context, and a caller who wants to
// keep the figures should copy them.
const DrawStatistics& CpuContext::LastDrawStatistics() const { return m_DrawWorkspace->Last; }

// Assigning fresh states drops the references to everything bound. The blend factor is then set to
// ones, the same value OMSetBlendState uses for a null factor.
void CpuContext::ClearState() {
    m_Draw = CpuDrawState{};
    std::fill(std::begin(m_Draw.BlendFactor), std::end(m_Draw.BlendFactor), 1.0f);
    m_Compute = CpuComputeState{};
}

void CpuContext::CSSetShader(ComputeShader* shader) { m_Compute.Shader = ShareAs<CpuComputeShader>(shader); }
void CpuContext::CSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) {
    BindSlots(m_Compute.Views, start, count, views);
}
void CpuContext::CSSetUnorderedAccessViews(uint32_t start, uint32_t count, UnorderedAccessView* const* views) {
    BindSlots(m_Compute.UnorderedAccess, start, count, views);
}
void CpuContext::CSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) {
    BindSlots(m_Compute.Constants, start, count, buffers);
}

// Finds the kernel by the shader's program id, gathers the bound memory as plain byte ranges,
// writes pending clears and then runs the kernel over the thread indices in parallel chunks. It
// returns when all chunks are done, so the ranges need to last no longer than the call. A dispatch
// that cannot run is dropped without an error.
void CpuContext::Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) {
    if (!m_Compute.Shader || groupsX == 0 || groupsY == 0 || groupsZ == 0) return;
    if (groupsX > kMaxDispatchGroups || groupsY > kMaxDispatchGroups || groupsZ > kMaxDispatchGroups) return;
    const programs::ProgramId id = m_Compute.Shader->Id();
    const programs::ComputeKernel kernel = programs::FindComputeKernel(id);
    const uint32_t groupSize = programs::ComputeGroupSize(id);
    // An id without a kernel or group size leaves nothing to run, and stopping here comes before
    // any texture is touched.
    if (!kernel || groupSize == 0) return;

    programs::ComputeBindings bindings;
    for (uint32_t slot = 0; slot < programs::kComputeSlots; ++slot) {
        // The kernel's slot table and the context's arrays have their own lengths, so each index
        // is checked against both. A slot with nothing bound keeps the default range.
        if (slot < kUavSlots && m_Compute.UnorderedAccess[slot]) {
            const programs::ConstBytes bytes = ViewBytes(m_Compute.UnorderedAccess[slot]->Data());
            // ViewBytes hands out read-only bytes for any view; the cast gives write access back
            // for the slots that kernels write to.
            bindings.UnorderedAccess[slot] = {const_cast<uint8_t*>(bytes.Data), bytes.Size};
        }
        if (slot < kConstantBufferSlots && m_Compute.Constants[slot]) {
            bindings.Constants[slot] = {m_Compute.Constants[slot]->Data(), m_Compute.Constants[slot]->Size()};
        }
    }
    for (uint32_t slot = 0; slot < programs::kComputeSlots && slot < kResourceSlots; ++slot) {
        const auto& view = m_Compute.Views[slot];
        if (!view) continue;
        // A resource bound for writing is not readable in the same dispatch (a device
        // unbinds such a view); the kernel then reads zeros instead of racing its own writes.
        bool written = false;
        // Looks through all writable slots, whatever their number: a view in slot 3 is left out
        // when the unordered-access view in slot 0 covers the same resource.
        for (const auto& uav : m_Compute.UnorderedAccess)
            if (uav && uav->Data().Resource.Get() == view->Data().Resource.Get()) written = true;
        if (!written) bindings.ShaderResources[slot] = ViewBytes(view->Data());
    }
    // Kernels work on raw bytes and know nothing of deferred clears, so these are written before
    // the first chunk starts.
    for (const auto& view : m_Compute.Views)
        if (view && view->Data().Texture) view->Data().Texture->ApplyPendingClear();
    for (const auto& view : m_Compute.UnorderedAccess)
        if (view && view->Data().Texture) {
            view->Data().Texture->ApplyPendingClear();
            view->Data().Texture->Untwin(); // the kernel may write any byte
        }

    // The programs index threads along x only: rows along y and z would repeat the same
    // indices and write the same values, so the x range runs once.
    const uint64_t threads = uint64_t{groupsX} * groupSize;
    // The kernel takes its range as 32-bit numbers; a larger count would be cut by the casts below
    // and run the wrong threads.
    if (threads > UINT32_MAX) return;
    // Rounds up so that a remainder gets a chunk of its own: if a chunk held 256 threads, 1000
    // threads would make 4 chunks, the last running from 768 to 1000.
    const uint64_t chunks = (threads + kDispatchChunkThreads - 1) / kDispatchChunkThreads;
    const auto runChunks = [&](const tbb::blocked_range<uint64_t>& range) {
        for (uint64_t c = range.begin(); c != range.end(); ++c) {
            const uint64_t first = c * kDispatchChunkThreads;
            // The end is exclusive and cut to the thread count, so the last chunk does not run
            // indices past the dispatch.
            const uint64_t end = std::min(threads, first + kDispatchChunkThreads);
            kernel(bindings, static_cast<uint32_t>(first), static_cast<uint32_t>(end));
        }
    };
    try {
        // Isolated, so that a worker waiting here never picks up unrelated outer work of
        // the host (which might re-enter this engine).
        tbb::this_task_arena::isolate([&] {
            // A grain of 1 with the simple partitioner splits down to single chunks, so the chunk
            // size alone sets how much work one task holds.
            tbb::parallel_for(tbb::blocked_range<uint64_t>(0, chunks, 1), runChunks, tbb::simple_partitioner());
        });
    } catch (...) {
        // Kernels do not throw; the scheduler could only fail to start tasks. Nothing
        // may escape the device.
    }
}

void CpuContext::IASetInputLayout(InputLayout* layout) { m_Draw.InputLayout = ShareAs<CpuInputLayout>(layout); }

// Follows the slot rules of BindSlots but has its own loop, as each slot also carries a stride and
// an offset.
void CpuContext::IASetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                    const uint32_t* offsets) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t slot = uint64_t{start} + i;
        if (slot >= kVertexBufferSlots) break;
        CpuVertexBufferBinding& binding = m_Draw.VertexBuffers[slot];
        binding.Buffer = ShareAs<CpuBuffer>(buffers ? buffers[i] : nullptr);
        // Stride and offset fall to zero when no buffer was bound, so an emptied slot keeps
        // nothing of its former binding.
        binding.Stride = binding.Buffer && strides ? strides[i] : 0;
        binding.Offset = binding.Buffer && offsets ? offsets[i] : 0;
    }
}

void CpuContext::IASetPrimitiveTopology(PrimitiveTopology topology) { m_Draw.Topology = topology; }
void CpuContext::VSSetShader(VertexShader* shader) { m_Draw.VertexShader = ShareAs<CpuVertexShader>(shader); }
void CpuContext::VSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) {
    BindSlots(m_Draw.Vertex.Views, start, count, views);
}
void CpuContext::GSSetShader(GeometryShader* shader) { m_Draw.GeometryShader = ShareAs<CpuGeometryShader>(shader); }
void CpuContext::GSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) {
    BindSlots(m_Draw.Geometry.Constants, start, count, buffers);
}
void CpuContext::PSSetShader(PixelShader* shader) { m_Draw.PixelShader = ShareAs<CpuPixelShader>(shader); }
void CpuContext::PSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) {
    BindSlots(m_Draw.Pixel.Views, start, count, views);
}
void CpuContext::PSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) {
    BindSlots(m_Draw.Pixel.Constants, start, count, buffers);
}
void CpuContext::PSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) {
    BindSlots(m_Draw.Pixel.Samplers, start, count, samplers);
}
void CpuContext::RSSetState(RasterizerState* state) { m_Draw.Rasterizer = ShareAs<CpuRasterizerState>(state); }

void CpuContext::RSSetViewports(uint32_t count, const Viewport* viewports) {
    // Only the first viewport is kept. A zero count or a null array leaves the context without
    // one, recorded in the flag because a default Viewport alone would not tell.
    m_Draw.HasViewport = count > 0 && viewports;
    m_Draw.Viewport = m_Draw.HasViewport ? viewports[0] : Viewport{};
}

void CpuContext::OMSetRenderTargets(uint32_t count, RenderTargetView* const* targets, DepthStencilView* depth) {
    // Only the first target is used. A count of zero or a null array unbinds the color target, and
    // the depth view is replaced in each call, so passing null for it removes the old one.
    m_Draw.RenderTarget = ShareAs<CpuRenderTargetView>(count > 0 && targets ? targets[0] : nullptr);
    m_Draw.DepthStencil = ShareAs<CpuDepthStencilView>(depth);
}

// Replaces state, factor and mask together; a null factor stands for ones, not for the previous
// factor.
void CpuContext::OMSetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask) {
    m_Draw.Blend = ShareAs<CpuBlendState>(state);
    for (int i = 0; i < 4; ++i)
        m_Draw.BlendFactor[i] = factor ? factor[i] : 1.0f;
    m_Draw.SampleMask = sampleMask;
}

// Gives back what the setter stored, so a host can save the binding and restore it later. A factor
// that was set as null comes back as four ones.
void CpuContext::OMGetBlendState(BlendBinding* out) const {
    if (!out) return;
    out->State = m_Draw.Blend;
    std::copy(std::begin(m_Draw.BlendFactor), std::end(m_Draw.BlendFactor), out->Factor);
    out->SampleMask = m_Draw.SampleMask;
}

void CpuContext::OMSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) {
    m_Draw.DepthStencilState = ShareAs<CpuDepthStencilState>(state);
    m_Draw.StencilRef = stencilRef;
}

// State and reference value are returned as a pair, matching the arguments of
// OMSetDepthStencilState.
void CpuContext::OMGetDepthStencilState(DepthStencilBinding* out) const {
    if (!out) return;
    out->State = m_Draw.DepthStencilState;
    out->StencilRef = m_Draw.StencilRef;
}

// Turns the clear into two masks over a 32-bit texel, with depth under kDepthMask and stencil in
// the top 8 bits: keep marks the bits that survive, set holds the new ones. The work is then left
// to the texture as a pending clear.
void CpuContext::ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) {
    auto* dsv = dynamic_cast<CpuDepthStencilView*>(view);
    // A null view or one of another backend fails the cast and is ignored, as is a call with
    // neither clear flag.
    if (!dsv || !dsv->Texture() || !(flags & (kClearDepth | kClearStencil))) return;
    CpuTexture2D& texture = *dsv->Texture();
    uint32_t keep = 0xFFFFFFFFu, set = 0;
    if (flags & kClearDepth) {
        // Clearing depth alone keeps the stencil bits.
        keep &= ~kDepthMask;
        set |= DepthToUnorm24(depth);
    }
    if (flags & kClearStencil) {
        // Clearing stencil alone keeps the depth bits. With both flags keep ends as 0, so the
        // whole texel is replaced; a stencil of 5 puts 0x05000000 into set.
        keep &= kDepthMask;
        set |= uint32_t{stencil} << 24;
    }
    // Deferred: a depth view's texture cannot be mapped, so nothing sees the bytes
    // before the context's next operation on them, which writes the clear first.
    texture.ClearLater(keep, set);
}

// Prepares the textures for the draw, drops conflicting bindings where there are any and hands the
// state to ExecuteDraw. Without a vertex shader, a topology or vertices nothing happens, and
// pending clears stay pending.
void CpuContext::Draw(uint32_t vertexCount, uint32_t startVertex) {
    if (!m_Draw.VertexShader || m_Draw.Topology == PrimitiveTopology::Undefined || vertexCount == 0) return;
    const Resource* target = m_Draw.RenderTarget ? m_Draw.RenderTarget->Texture() : nullptr;
    const CpuTexture2D* depth = m_Draw.DepthStencil ? m_Draw.DepthStencil->Texture() : nullptr;
    const CpuTexture2D* color = m_Draw.RenderTarget ? m_Draw.RenderTarget->Texture() : nullptr;
    // A device never reads a resource it is writing, and never pairs targets of
    // different sizes; such bindings are dropped for this draw.
    const bool depthMismatch =
        depth && color && (depth->Width() != color->Width() || depth->Height() != color->Height());
    // An absent target or depth buffer is no conflict. Otherwise one view of the resource in any
    // of the three stages is enough.
    const auto hazard = [&](const Resource* r) {
        return r &&
               (ReadsResource(m_Draw.Vertex, r) || ReadsResource(m_Draw.Geometry, r) || ReadsResource(m_Draw.Pixel, r));
    };
    // The draw notes in its target where it may write; the depth buffer may change anywhere.
    if (m_Draw.DepthStencil && m_Draw.DepthStencil->Texture()) m_Draw.DepthStencil->Texture()->Untwin();
    try {
        // Must come before ExecuteDraw, so that the draw finds the cleared values in place. It
        // works on the full bindings, before any are dropped below.
        ApplyPendingClears(m_Draw);
        if (depthMismatch || hazard(target) || hazard(depth)) {
            // The copy takes the changes and m_Draw stays as the host set it, so a dropped view
            // takes part again in a later draw once the conflict is gone.
            CpuDrawState safe = m_Draw;
            // An 800 x 600 color target with a 1024 x 768 depth buffer is drawn without the depth
            // buffer.
            if (depthMismatch) safe.DepthStencil.Reset();
            // The depth pointer stays valid after the reset above, since m_Draw still holds its
            // view. Views that read a mismatched depth buffer are therefore dropped as well.
            for (const Resource* r : {target, static_cast<const Resource*>(depth)}) {
                if (!r) continue;
                DropViewsOf(safe.Vertex, r);
                DropViewsOf(safe.Geometry, r);
                DropViewsOf(safe.Pixel, r);
            }
            ExecuteDraw(*m_DrawWorkspace, safe, vertexCount, startVertex);
        } else {
            ExecuteDraw(*m_DrawWorkspace, m_Draw, vertexCount, startVertex);
        }
    } catch (...) {
        // Nothing may escape the device; a failed draw leaves the target as far as it got.
    }
}

// Hands out a direct pointer to the resource's own memory and marks it mapped until Unmap. Copies
// refuse a mapped resource, so the host must unmap before CopyResource has any effect.
Result CpuContext::Map(Resource* resource, uint32_t subresource, MapType type, uint32_t flags, MappedSubresource* out) {
    if (!out) return E_INVALIDARG;
    *out = MappedSubresource{};
    // The output was emptied just before, so a refused call leaves a null pointer there and not
    // one from an earlier map.
    if (!resource || subresource != 0 || flags != 0) return E_INVALIDARG;
    if (auto* buffer = dynamic_cast<CpuBuffer*>(resource)) {
        const BufferDesc desc = buffer->GetDesc();
        // A second map without an Unmap between is refused, whatever its type.
        if (buffer->IsMapped() || !MapAllowed(desc.Usage, desc.CPUAccessFlags, type)) return E_INVALIDARG;
        buffer->SetMapped(true);
        out->pData = buffer->Data();
        // A buffer counts as a single row, so both pitches are its full size.
        out->RowPitch = desc.ByteWidth;
        out->DepthPitch = desc.ByteWidth;
        return S_OK;
    }
    if (auto* texture = dynamic_cast<CpuTexture2D*>(resource)) {
        const Texture2DDesc desc = texture->GetDesc();
        if (texture->IsMapped() || !MapAllowed(desc.Usage, desc.CPUAccessFlags, type)) return E_INVALIDARG;
        // The host reads the bytes directly, so a deferred clear has to be in them before the
        // pointer is given out.
        texture->ApplyPendingClear();
        // A map for reading keeps the twin relation: a staging texture that is copied to, read and
        // copied to again can still use the short copy.
        if (type != MapType::Read) texture->Untwin(); // the host may write any byte
        texture->SetMapped(true);
        out->pData = texture->Data();
        out->RowPitch = texture->RowPitch();
        out->DepthPitch = static_cast<uint32_t>(texture->Size());
        return S_OK;
    }
    return E_INVALIDARG;
}

// Only the mapped mark is taken away. The host wrote straight into the resource's memory, so there
// is nothing to copy back.
void CpuContext::Unmap(Resource* resource, uint32_t subresource) {
    if (subresource != 0) return;
    if (auto* buffer = dynamic_cast<CpuBuffer*>(resource))
        buffer->SetMapped(false);
    else if (auto* texture = dynamic_cast<CpuTexture2D*>(resource))
        texture->SetMapped(false);
}

// Copies between two resources of the same kind, buffer to buffer or texture to texture. A pair
// that does not fit is ignored without an error, leaving the destination unchanged.
void CpuContext::CopyResource(Resource* destination, Resource* source) {
    if (!destination || !source || destination == source) return;
    if (auto* dst = dynamic_cast<CpuBuffer*>(destination)) {
        auto* src = dynamic_cast<CpuBuffer*>(source);
        // The sizes must be equal because the copy takes its length from the destination alone and
        // would otherwise read past a shorter source.
        if (!src || dst->GetDesc().Usage == Usage::Immutable || dst->Size() != src->Size()) return;
        if (dst->IsMapped() || src->IsMapped()) return;
        ParallelCopy(dst->Data(), src->Data(), dst->Size());
        return;
    }
    if (auto* dst = dynamic_cast<CpuTexture2D*>(destination)) {
        auto* src = dynamic_cast<CpuTexture2D*>(source);
        if (!src || dst->GetDesc().Usage == Usage::Immutable) return;
        if (dst->Width() != src->Width() || dst->Height() != src->Height() ||
            !CompatibleForCopy(dst->GetFormat(), src->GetFormat()))
            return;
        if (dst->IsMapped() || src->IsMapped()) return;
        // The source's bytes are stale while a clear is pending, so the clear is written before
        // they are copied.
        src->ApplyPendingClear();
        // Every byte is replaced, so a clear still pending on the destination is void.
        dst->DiscardPendingClear();
        // Same size and texel width, hence the same row pitch. Twins since their last
        // copy differ only in the rows draws have written.
        if (dst->IsTwinOf(src))
            dst->CopyDifferingCells(*src);
        else
            ParallelCopy(dst->Data(), src->Data(), dst->Size());
        // After either path both textures hold the same bytes. Noting this lets the next copy
        // between them take the short way, until an Untwin ends the relation.
        dst->TwinWith(src);
    }
}

} // namespace lumivo::device::cpu
