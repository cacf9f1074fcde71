// Creation, stepping, readback and upload of the device particle state.
#include "simulation/ParticleSimulation.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "programs/ProgramBlob.h"

namespace lumivo {
namespace {

using namespace device;

// Keeps the particle records in two device buffers, moves them forward with compute dispatches and
// copies them to and from host memory. CreateProgram, CreateConstants and CreateBuffers come
// before stepping; SetPath is optional. Step and Advance both write their constants, bind the path
// around the dispatch and leave the m_Cur members naming the newest state. m_Count sizes the
// buffers, the dispatches and the staging copy, so it changes only in CreateBuffers and Release.
constexpr uint32_t kRecordBytes = sizeof(ParticleRecord);

BufferDesc ParticleBufferDesc(uint32_t count) {
    BufferDesc desc;
    desc.ByteWidth = count * kRecordBytes;
    desc.Usage = Usage::Default;
    // Both kinds of binding are needed on either buffer, because each is read in one step and
    // written in the next.
    desc.BindFlags = kBindShaderResource | kBindUnorderedAccess;
    desc.MiscFlags = kMiscBufferStructured;
    desc.StructureByteStride = kRecordBytes;
    return desc;
}

ViewDesc ParticleViewDesc(uint32_t count) {
    ViewDesc desc;
    // Views of structured buffers carry no format; the element size comes from the buffer's
    // stride. The same description serves the read and the write view.
    desc.Format = Format::Unknown;
    desc.ViewDimension = ViewDimension::Buffer;
    desc.FirstElement = 0;
    desc.NumElements = count;
    return desc;
}

} // namespace

// Rounds up so that a partly filled last group still runs: a quotient of 3.25 gives 4 groups, and
// a count of 0 gives none.
uint32_t ParticleSimulation::GroupCount(uint32_t count) {
    const float groups = static_cast<float>(static_cast<double>(count) / kUpdateGroupSize);
    return static_cast<uint32_t>(static_cast<int32_t>(std::ceil(groups)));
}

Result ParticleSimulation::CreateProgram(Device* device) {
    // An empty m_AdvanceShader is the signal Advance tests before it falls back to single steps,
    // so a failed creation must leave nothing in it.
    if (Failed(device->CreateComputeShader(&programs::kParticleAdvanceBlob, sizeof(programs::kParticleAdvanceBlob),
                                           &m_AdvanceShader)))
        m_AdvanceShader.Reset();
    return device->CreateComputeShader(&programs::kParticleUpdateBlob, sizeof(programs::kParticleUpdateBlob),
                                       &m_ComputeShader);
}

Result ParticleSimulation::CreateConstants(Device* device) {
    BufferDesc desc;
    desc.ByteWidth = sizeof(ComputeConstants);
    // Dynamic with CPU write access, because WriteConstants maps this buffer with discard for each
    // dispatch it prepares.
    desc.Usage = Usage::Dynamic;
    desc.BindFlags = kBindConstantBuffer;
    desc.CPUAccessFlags = kCpuAccessWrite;
    return device->CreateBuffer(desc, nullptr, &m_ComputeConstants);
}

Result ParticleSimulation::CreateParticleBuffer(Device* device, const ParticleRecord* initial, Ref<Buffer>* buffer,
                                                Ref<ShaderResourceView>* srv, Ref<UnorderedAccessView>* uav) const {
    // A zero-sized buffer cannot exist on a device; an empty effect simply has no buffers.
    if (m_Count == 0) return 0;
    SubresourceData data;
    data.pSysMem = initial;
    // The buffer must exist before its views. A failure part way returns at once and leaves the
    // objects already made in the outputs, so the result has to be checked before they are used.
    Result result = device->CreateBuffer(ParticleBufferDesc(m_Count), &data, buffer);
    if (Failed(result)) return result;
    const ViewDesc view = ParticleViewDesc(m_Count);
    result = device->CreateShaderResourceView(buffer->Get(), &view, srv);
    if (Failed(result)) return result;
    return device->CreateUnorderedAccessView(buffer->Get(), &view, uav);
}

Result ParticleSimulation::CreateBuffers(Device* device, const ParticleRecord* initial, uint32_t count) {
    // Must be set before the calls below, which take their size from m_Count.
    m_Count = count;
    // The staging buffer was sized for the old count; dropping it makes the next readback create
    // one that fits.
    m_Staging.Reset();
    Result result = CreateParticleBuffer(device, initial, &m_CurBuffer, &m_CurSRV, &m_CurUAV);
    if (Failed(result)) return result;
    // With equal contents in both buffers, ReadBackOther returns the initial records until the
    // first step.
    return CreateParticleBuffer(device, initial, &m_NextBuffer, &m_NextSRV, &m_NextUAV);
}

// ticks goes into g_param.z (low) and .w (high); the single-step program reads neither.
Result ParticleSimulation::WriteConstants(DeviceContext* context, float gravityStep, uint64_t ticks) {
    MappedSubresource mapped;
    // A missing buffer is reported as E_FAIL, so callers treat it just like a failed map.
    const Result mapResult =
        m_ComputeConstants ? context->Map(m_ComputeConstants.Get(), 0, MapType::WriteDiscard, 0, &mapped) : E_FAIL;
    if (Succeeded(mapResult)) {
        // Discard leaves the old contents undefined, so the block is built complete, with zeros
        // where nothing is set, and copied in one piece.
        ComputeConstants constants{};
        constants.g_param[0] = m_Count;
        constants.g_param[1] = GroupCount(m_Count);
        // Splits the 64-bit count into two 32-bit words: 2^32 + 5 becomes 5 here and 1 in the next
        // element.
        constants.g_param[2] = static_cast<uint32_t>(ticks);
        constants.g_param[3] = static_cast<uint32_t>(ticks >> 32);
        // Only gravityStep varies between calls; the other values are fixed for both programs.
        constants.g_paramf = Float4{0.1f, 1.0f, gravityStep, -500.0f};
        constants.g_Color = Float4{1.0f, 0.0f, 0.0f, 0.0f};
        std::memcpy(mapped.pData, &constants, sizeof(constants));
        context->Unmap(m_ComputeConstants.Get(), 0);
    }
    return mapResult;
}

// Drops the old path first and sets m_PathCount last, so HasPath is true only once keys, view and
// constant buffer all exist. An early return therefore means stepping without a path.
Result ParticleSimulation::SetPath(Device* device, const PathKey* keys, uint32_t count, uint32_t interpolation,
                                   float emitterX, float emitterY) {
    m_PathKeys.Reset();
    m_PathKeysView.Reset();
    m_PathCount = 0;
    if (count == 0) return S_OK;
    // The constant block has the same size for every path, so it is created once and kept until
    // Release, even when a path is cleared.
    if (!m_PathConstants) {
        BufferDesc desc;
        desc.ByteWidth = sizeof(PathConstants);
        desc.Usage = Usage::Dynamic;
        desc.BindFlags = kBindConstantBuffer;
        desc.CPUAccessFlags = kCpuAccessWrite;
        const Result result = device->CreateBuffer(desc, nullptr, &m_PathConstants);
        if (Failed(result)) return result;
    }
    BufferDesc desc;
    desc.ByteWidth = count * static_cast<uint32_t>(sizeof(PathKey));
    desc.Usage = Usage::Default;
    desc.BindFlags = kBindShaderResource;
    desc.MiscFlags = kMiscBufferStructured;
    desc.StructureByteStride = sizeof(PathKey);
    SubresourceData data;
    data.pSysMem = keys;
    Result result = device->CreateBuffer(desc, &data, &m_PathKeys);
    if (Succeeded(result)) {
        ViewDesc view;
        view.Format = Format::Unknown;
        view.ViewDimension = ViewDimension::Buffer;
        view.NumElements = count;
        result = device->CreateShaderResourceView(m_PathKeys.Get(), &view, &m_PathKeysView);
    }
    // Keys without a view are of no use, so a half-made path is removed completely.
    if (Failed(result)) {
        m_PathKeys.Reset();
        m_PathKeysView.Reset();
        return result;
    }
    m_PathCount = count;
    m_PathInterpolation = interpolation;
    m_PathEmitterX = emitterX;
    m_PathEmitterY = emitterY;
    return S_OK;
}

bool ParticleSimulation::BindPath(DeviceContext* context, uint64_t tick) {
    // Having no path counts as success: the dispatch may run, with nothing bound in slot 1.
    if (!HasPath()) return true;
    MappedSubresource mapped;
    if (Failed(context->Map(m_PathConstants.Get(), 0, MapType::WriteDiscard, 0, &mapped))) {
        // Clears slot 1 of both kinds, so that the dispatch that follows cannot pick up keys or
        // constants from before.
        UnbindPath(context);
        return false;
    }
    const PathConstants constants{m_PathCount, m_PathInterpolation, static_cast<uint32_t>(tick),
                                  static_cast<uint32_t>(tick >> 32), Float4{m_PathEmitterX, m_PathEmitterY, 0, 0}};
    std::memcpy(mapped.pData, &constants, sizeof(constants));
    context->Unmap(m_PathConstants.Get(), 0);
    ShaderResourceView* keys = m_PathKeysView.Get();
    // Slot 1 is used because slot 0 belongs to the particle view and the step constants.
    context->CSSetShaderResources(1, 1, &keys);
    Buffer* buffer = m_PathConstants.Get();
    context->CSSetConstantBuffers(1, 1, &buffer);
    return true;
}

void ParticleSimulation::UnbindPath(DeviceContext* context) {
    if (!HasPath()) return;
    ShaderResourceView* noKeys = nullptr;
    context->CSSetShaderResources(1, 1, &noKeys);
    Buffer* noConstants = nullptr;
    context->CSSetConstantBuffers(1, 1, &noConstants);
}

// Reads the current buffer through its shader view, writes the next one through its unordered
// view, then swaps. The returned map result does not tell whether the step ran: dispatch and swap
// happen in either case. With no particles the group count is 0 and the dispatch does no work.
Result ParticleSimulation::Step(DeviceContext* context, float gravityStep, uint64_t tick) {
    const uint32_t groups = GroupCount(m_Count);
    context->CSSetShader(m_ComputeShader.Get());
    ShaderResourceView* srv = m_CurSRV.Get();
    context->CSSetShaderResources(0, 1, &srv);
    UnorderedAccessView* uav = m_NextUAV.Get();
    context->CSSetUnorderedAccessViews(0, 1, &uav);

    // The tick count is 0 because the single-step program ignores it; the tick number reaches the
    // device only through BindPath.
    const Result mapResult = WriteConstants(context, gravityStep, 0);
    Buffer* constants = m_ComputeConstants.Get();
    context->CSSetConstantBuffers(0, 1, &constants);
    // A failed map leaves the previous constants in the buffer; they carry the same
    // gravity unless the host changed it, so the tick still runs. (A path whose
    // constants cannot be written is left out of this tick: stale ones would name
    // another tick.)
    BindPath(context, tick);
    context->Dispatch(groups, 1, 1);
    UnbindPath(context);

    // Both views are released before the roles change: the buffer just written is read by the next
    // step and must not still be bound for writing.
    UnorderedAccessView* noUav = nullptr;
    context->CSSetUnorderedAccessViews(0, 1, &noUav);
    ShaderResourceView* noSrv = nullptr;
    context->CSSetShaderResources(0, 1, &noSrv);

    // Buffer and views move together; swapping only some of them would make the views name the
    // wrong buffer.
    std::swap(m_CurBuffer, m_NextBuffer);
    std::swap(m_CurSRV, m_NextSRV);
    std::swap(m_CurUAV, m_NextUAV);
    return mapResult;
}

Result ParticleSimulation::Advance(DeviceContext* context, float gravityStep, uint64_t ticks, uint64_t currentTick) {
    if (ticks == 0) return S_OK;
    // Step expects the tick it produces, hence currentTick + t: from tick 10 with 3 ticks the
    // calls get 11, 12 and 13. Only the last map result survives.
    const auto tickByTick = [&] {
        Result result = S_OK;
        for (uint64_t t = 1; t <= ticks; ++t)
            result = Step(context, gravityStep, currentTick + t);
        return result;
    };
    if (m_PlainStepping || !m_AdvanceShader) return tickByTick();
    // Stale constants would carry another tick count: without a fresh map, go tick by tick.
    const Result mapResult = WriteConstants(context, gravityStep, ticks);
    // The steps still advance the state, but the caller gets the failure of this first map, even
    // if later maps succeed.
    if (Failed(mapResult)) {
        tickByTick();
        return mapResult;
    }
    // The advance program is given the tick the run starts from, whereas Step passes the tick it
    // produces. If the path cannot be written, each single step rewrites the constants and tries
    // to bind the path again.
    if (!BindPath(context, currentTick)) return tickByTick();
    context->CSSetShader(m_AdvanceShader.Get());
    // Both buffers are about to be bound for writing, so neither may remain bound for reading at
    // t0.
    ShaderResourceView* noSrv = nullptr;
    context->CSSetShaderResources(0, 1, &noSrv);
    // u0 ends current and u1 one tick behind; an odd run ends on the other buffer.
    const bool odd = (ticks & 1) != 0;
    // Single steps swap once per tick, so the parity decides where the newest state must end. For
    // 3 ticks u0 is the next buffer and receives tick 3, while u1 is the current one and ends at
    // tick 2; for 2 ticks the roles stay as they are.
    UnorderedAccessView* uavs[2] = {odd ? m_NextUAV.Get() : m_CurUAV.Get(), odd ? m_CurUAV.Get() : m_NextUAV.Get()};
    context->CSSetUnorderedAccessViews(0, 2, uavs);
    Buffer* constants = m_ComputeConstants.Get();
    context->CSSetConstantBuffers(0, 1, &constants);
    context->Dispatch(GroupCount(m_Count), 1, 1);
    UnbindPath(context);

    UnorderedAccessView* noUavs[2] = {nullptr, nullptr};
    context->CSSetUnorderedAccessViews(0, 2, noUavs);
    // The single-step program is what stays bound between runs, as after a Step.
    context->CSSetShader(m_ComputeShader.Get());
    // An odd run left the newest state in the next buffer, so one swap makes it current; an even
    // run already ended in the current one.
    if (odd) {
        std::swap(m_CurBuffer, m_NextBuffer);
        std::swap(m_CurSRV, m_NextSRV);
        std::swap(m_CurUAV, m_NextUAV);
    }
    return mapResult;
}

// Defined before its uses, which are its only instantiations.
template <class Take>
bool ParticleSimulation::ReadBackBuffer(Device* device, DeviceContext* context, Buffer* buffer, Take&& take) const {
    // An empty effect reads back successfully: take gets null and must accept it as zero records.
    if (m_Count == 0) return take(nullptr);
    if (!buffer) return false;
    // Created on the first readback and reused for either buffer, since both have the same size.
    if (!m_Staging) {
        BufferDesc desc;
        desc.ByteWidth = m_Count * kRecordBytes;
        desc.Usage = Usage::Staging;
        desc.CPUAccessFlags = kCpuAccessRead | kCpuAccessWrite;
        desc.MiscFlags = kMiscBufferStructured;
        desc.StructureByteStride = kRecordBytes;
        if (Failed(device->CreateBuffer(desc, nullptr, &m_Staging))) {
            m_Staging.Reset();
            return false;
        }
    }
    context->CopyResource(m_Staging.Get(), buffer);
    MappedSubresource mapped;
    if (Failed(context->Map(m_Staging.Get(), 0, MapType::Read, 0, &mapped))) return false;
    // The mapped pointer is valid only until Unmap, so take has to copy the records. It must not
    // throw either, because an exception would leave the buffer mapped.
    const bool kept = take(static_cast<const ParticleRecord*>(mapped.pData));
    context->Unmap(m_Staging.Get(), 0);
    return kept;
}

bool ParticleSimulation::ReadBack(Device* device, DeviceContext* context, ParticleRecord* dest) const {
    return ReadBackBuffer(device, context, m_CurBuffer.Get(), [&](const ParticleRecord* records) {
        // Widening the count first makes the byte size a size_t product.
        if (records) std::memcpy(dest, records, size_t(m_Count) * kRecordBytes);
        return true;
    });
}

bool ParticleSimulation::ReadBack(Device* device, DeviceContext* context, std::vector<ParticleRecord>* out) const {
    return ReadBackBuffer(device, context, m_CurBuffer.Get(), [&](const ParticleRecord* records) {
        // The exception is caught inside the callback so that ReadBackBuffer still reaches Unmap.
        try {
            // For null records both ends of the range are null, which leaves an empty vector.
            out->assign(records, records + (records ? m_Count : 0));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    });
}

bool ParticleSimulation::ReadBackOther(Device* device, DeviceContext* context, ParticleRecord* dest) const {
    return ReadBackBuffer(device, context, m_NextBuffer.Get(), [&](const ParticleRecord* records) {
        if (records) std::memcpy(dest, records, size_t(m_Count) * kRecordBytes);
        return true;
    });
}

// Only the current buffer is replaced. The next buffer keeps its old records, so ReadBackOther is
// one tick behind again only after another step. The count stays the same, and the staging buffer
// remains usable. src must hold Count() records.
Result ParticleSimulation::Upload(Device* device, const ParticleRecord* src) {
    m_CurBuffer.Reset();
    m_CurSRV.Reset();
    m_CurUAV.Reset();
    return CreateParticleBuffer(device, src, &m_CurBuffer, &m_CurSRV, &m_CurUAV);
}

void ParticleSimulation::Release() {
    m_CurBuffer.Reset();
    m_NextBuffer.Reset();
    m_CurSRV.Reset();
    m_NextSRV.Reset();
    m_CurUAV.Reset();
    m_NextUAV.Reset();
    m_Staging.Reset();
    m_ComputeConstants.Reset();
    m_ComputeShader.Reset();
    m_AdvanceShader.Reset();
    // A zero count turns later readbacks into empty successes instead of copies from released
    // buffers.
    m_Count = 0;
    m_PathKeys.Reset();
    m_PathKeysView.Reset();
    m_PathConstants.Reset();
    // Makes HasPath false, so BindPath will not map the constant buffer released above. The choice
    // made with SetPlainStepping survives.
    m_PathCount = 0;
}

} // namespace lumivo
