// CPU device: description checks and creation of every object kind. A description a
// graphics device would refuse is refused here with the same kind of code, so the
// engine's error paths behave as they would on a GPU.
#include "device/cpu/CpuDevice.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "device/cpu/CpuContext.h"
#include "device/cpu/CpuResources.h"
#include "programs/ComputeProgram.h"
#include "programs/GraphicsProgram.h"

namespace lumivo::device::cpu {
namespace {

// Any bit outside this mask makes CreateBuffer fail, so a render target or depth binding on a
// buffer is refused before anything is allocated.
constexpr uint32_t kBufferBindFlags =
    kBindVertexBuffer | kBindIndexBuffer | kBindConstantBuffer | kBindShaderResource | kBindUnorderedAccess;
constexpr uint32_t kTextureBindFlags =
    kBindShaderResource | kBindRenderTarget | kBindDepthStencil | kBindUnorderedAccess;
constexpr uint32_t kMaxConstantBufferBytes = 65536;
constexpr uint32_t kMaxStructureStride = 2048;
// An element whose AlignedByteOffset holds this value is placed right after the element described
// before it in the same slot; CreateInputLayout works out the real offset.
constexpr uint32_t kAppendAlignedElement = 0xFFFFFFFFu;
constexpr uint32_t kMaxInputElements = 32;

// The usage rules shared by buffers and textures.
Result CheckUsage(Usage usage, uint32_t cpuAccess, uint32_t bindFlags, bool hasInitial) {
    // Unknown access bits are refused first, so the exact comparisons below only see combinations
    // of read and write.
    if (cpuAccess & ~uint32_t{kCpuAccessRead | kCpuAccessWrite}) return E_INVALIDARG;
    constexpr uint32_t kGpuWriteBinds = kBindUnorderedAccess | kBindRenderTarget | kBindDepthStencil;
    switch (usage) {
    case Usage::Default:
        return cpuAccess == 0 ? S_OK : E_INVALIDARG;
    case Usage::Immutable:
        // Immutable data must arrive at creation, and no binding that lets the device write is
        // allowed with it.
        return hasInitial && cpuAccess == 0 && !(bindFlags & kGpuWriteBinds) ? S_OK : E_INVALIDARG;
    case Usage::Dynamic:
        // The comparison is exact: write access alone passes, while no access or read and write
        // together fail.
        return cpuAccess == kCpuAccessWrite && !(bindFlags & kGpuWriteBinds) ? S_OK : E_INVALIDARG;
    case Usage::Staging:
        // A staging resource cannot be bound at all, and it must ask for at least one kind of CPU
        // access.
        return bindFlags == 0 && cpuAccess != 0 ? S_OK : E_INVALIDARG;
    }
    // Reached when the usage holds a value outside the four enumerators, which a cast from a
    // caller's integer can produce.
    return E_INVALIDARG;
}

// Fills *out with zeros, so bytes the caller does not initialise, including row padding, read as
// zero. Exactly 1 GiB still passes the limit and one byte more fails. Both exceptions a vector can
// throw for an excessive size become E_OUTOFMEMORY here; left to Guarded, a length_error would
// come back as E_FAIL.
Result AllocateBytes(uint64_t size, std::vector<uint8_t>* out) {
    if (size > kMaxResourceBytes) return E_OUTOFMEMORY;
    try {
        out->assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Runs a creation step; no exception leaves the device.
template <class F> Result Guarded(F&& step) noexcept {
    // The step's own result passes through unchanged; only exceptions are translated. This also
    // covers the allocation of the object itself, which happens inside the step along with that of
    // its bytes.
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// A blob the device can run as the given kind of program.
bool ReadBlob(const void* blob, size_t size, programs::ProgramKind kind, programs::ProgramId* id) {
    // Reading the blob yields an id; the switch then asks the table for that kind whether a
    // program is registered under it, so a well-formed blob naming an absent program is still
    // refused.
    if (!programs::ReadProgramBlob(blob, size, kind, id)) return false;
    switch (kind) {
    case programs::ProgramKind::Compute:
        return programs::FindComputeKernel(*id) != nullptr;
    case programs::ProgramKind::Vertex:
        return programs::FindVertexProgram(*id) != nullptr;
    case programs::ProgramKind::Geometry:
        return programs::FindGeometryProgram(*id) != nullptr;
    case programs::ProgramKind::Pixel:
        return programs::FindPixelProgram(*id) != nullptr;
    }
    return false;
}

// Shared by the four shader creators. Program must be constructible from a ProgramId and
// convertible to Interface. *out is assigned only after the object exists, so a failure leaves the
// caller's reference as it was.
template <class Program, class Interface>
Result CreateProgram(const void* blob, size_t size, programs::ProgramKind kind, Ref<Interface>* out) {
    if (!out) return E_INVALIDARG;
    programs::ProgramId id{};
    if (!ReadBlob(blob, size, kind, &id)) return E_INVALIDARG;
    return Guarded([&] {
        *out = Ref<Interface>::Adopt(new Program(id));
        return S_OK;
    });
}

// Element range of a buffer view; desc null means the whole structured buffer.
Result BufferViewData(CpuBuffer* buffer, const ViewDesc* desc, CpuViewData* data) {
    // A structured buffer takes its element size from its stride, any other buffer from the view's
    // format. That is why the first kind must not name a format and the second cannot do without a
    // description.
    const BufferDesc b = buffer->GetDesc();
    const bool structured = (b.MiscFlags & kMiscBufferStructured) != 0;
    uint32_t elementBytes;
    if (structured) {
        if (desc && desc->Format != Format::Unknown) return E_INVALIDARG;
        elementBytes = b.StructureByteStride;
    } else {
        if (!desc || !IsColorFormat(desc->Format)) return E_INVALIDARG;
        elementBytes = FormatBytes(desc->Format);
    }
    // The division drops a partial last element: 10 bytes viewed with a 4-byte format hold 2
    // elements, and a view asking for 3 fails below.
    const uint64_t elements = b.ByteWidth / elementBytes;
    uint64_t first = 0, count = elements;
    if (desc) {
        if (desc->ViewDimension != ViewDimension::Buffer) return E_INVALIDARG;
        first = desc->FirstElement;
        count = desc->NumElements;
    }
    // The sum is taken in 64 bits, so a first element of 0xFFFFFFFF with a count of 1 gives
    // 0x100000000 and fails instead of wrapping to 0. Passing this test also bounds both values
    // for the narrowing casts below.
    if (count == 0 || first + count > elements) return E_INVALIDARG;
    data->Resource = Ref<Resource>::Share(buffer);
    data->Buffer = buffer;
    data->FirstElement = static_cast<uint32_t>(first);
    data->NumElements = static_cast<uint32_t>(count);
    data->ElementBytes = elementBytes;
    // desc cannot be null on the unstructured side, because the format check above has already
    // returned in that case.
    data->Format = structured ? Format::Unknown : desc->Format;
    return S_OK;
}

// A null description, or one with an Unknown format, views the texture in its own format. The view
// covers the whole stored level, counted in texels.
Result TextureViewData(CpuTexture2D* texture, const ViewDesc* desc, CpuViewData* data) {
    Format format = texture->GetFormat();
    if (desc) {
        if (desc->ViewDimension != ViewDimension::Texture2D) return E_INVALIDARG;
        if (desc->Format != Format::Unknown) {
            // A view may read a texture in the formats a copy may go between.
            if (!CompatibleForCopy(desc->Format, format)) return E_INVALIDARG;
            format = desc->Format;
        }
    }
    data->Resource = Ref<Resource>::Share(texture);
    data->Texture = texture;
    data->FirstElement = 0;
    data->NumElements = texture->Width() * texture->Height();
    data->ElementBytes = FormatBytes(format);
    data->Format = format;
    return S_OK;
}

// The range tests here rely on the enumerators being consecutive between the two named ends; a new
// enumerator outside them would be refused until the bounds move.
bool ValidBlend(Blend b) { return b >= Blend::Zero && b <= Blend::InvDestColor; }
// Alpha blending works on a single channel, so the four factors that stand for a colour are
// excluded on top of the range check.
bool ValidAlphaBlend(Blend b) {
    return ValidBlend(b) && b != Blend::SrcColor && b != Blend::InvSrcColor && b != Blend::DestColor &&
           b != Blend::InvDestColor;
}
bool ValidBlendOp(BlendOp op) { return op >= BlendOp::Add && op <= BlendOp::Max; }
// Zero is not a valid comparison or stencil operation, so a zeroed description passes only while
// the test it belongs to is off.
bool ValidComparison(uint32_t f) { return f >= 1 && f <= 8; }
bool ValidStencilOp(uint32_t op) { return op >= 1 && op <= 8; }
bool ValidStencilFace(const DepthStencilOpDesc& f) {
    return ValidStencilOp(f.StencilFailOp) && ValidStencilOp(f.StencilDepthFailOp) && ValidStencilOp(f.StencilPassOp) &&
           ValidComparison(f.StencilFunc);
}
bool ValidAddress(TextureAddress a) { return a >= TextureAddress::Wrap && a <= TextureAddress::Border; }

} // namespace

// The context is built with the device and lives exactly as long, so there is one immediate
// context per device.
CpuDevice::CpuDevice() : m_Context(std::make_unique<CpuContext>()) {}

// Defined here because the header only forward-declares CpuContext, and destroying the unique_ptr
// needs the complete type.
CpuDevice::~CpuDevice() = default;

// The pointer is not owning: it dangles once the device is destroyed.
DeviceContext* CpuDevice::GetImmediateContext() { return m_Context.get(); }

// Every check runs before the allocation, and *out is written last, so a refused description costs
// no memory and leaves the caller's reference alone.
Result CpuDevice::CreateBuffer(const BufferDesc& desc, const SubresourceData* initial, Ref<Buffer>* out) {
    if (!out) return E_INVALIDARG;
    if (desc.ByteWidth == 0) return E_INVALIDARG;
    if (desc.BindFlags & ~kBufferBindFlags) return E_INVALIDARG;
    if (desc.MiscFlags & ~uint32_t{kMiscBufferStructured}) return E_INVALIDARG;
    if (desc.MiscFlags & kMiscBufferStructured) {
        const uint32_t stride = desc.StructureByteStride;
        // The zero test must come first, since the remainder by stride would otherwise divide by
        // zero. A stride of 12 with 48 bytes passes as 4 elements; 50 bytes fail because the last
        // element would be incomplete.
        if (stride == 0 || stride % 4 != 0 || stride > kMaxStructureStride || desc.ByteWidth % stride != 0)
            return E_INVALIDARG;
        if (desc.BindFlags & (kBindVertexBuffer | kBindIndexBuffer | kBindConstantBuffer)) return E_INVALIDARG;
    }
    if (desc.BindFlags & kBindConstantBuffer) {
        // A constant buffer may have no other binding. Its size must be a multiple of 16 up to
        // 65536 bytes, so 32 passes and 20 fails.
        if (desc.BindFlags != kBindConstantBuffer) return E_INVALIDARG;
        if (desc.ByteWidth % 16 != 0 || desc.ByteWidth > kMaxConstantBufferBytes) return E_INVALIDARG;
    }
    // Initial data without a pointer is an error rather than "no data"; the copy below would
    // otherwise read from null.
    if (initial && !initial->pSysMem) return E_INVALIDARG;
    if (Result r = CheckUsage(desc.Usage, desc.CPUAccessFlags, desc.BindFlags, initial != nullptr); Failed(r)) return r;
    return Guarded([&] {
        std::vector<uint8_t> bytes;
        if (Result r = AllocateBytes(desc.ByteWidth, &bytes); Failed(r)) return r;
        // Reads ByteWidth bytes from the caller, who must provide at least that many; the pitch
        // fields play no part for a buffer.
        if (initial) std::memcpy(bytes.data(), initial->pSysMem, desc.ByteWidth);
        BufferDesc stored = desc;
        // A stride given without the structured flag is ignored and cleared, so the stored
        // description does not report an element size that nothing checked.
        if (!(desc.MiscFlags & kMiscBufferStructured)) stored.StructureByteStride = 0;
        *out = Ref<Buffer>::Adopt(new CpuBuffer(stored, std::move(bytes)));
        return S_OK;
    });
}

Result CpuDevice::CreateTexture2D(const Texture2DDesc& desc, const SubresourceData* initial, Ref<Texture2D>* out) {
    if (!out) return E_INVALIDARG;
    if (desc.Width < 1 || desc.Width > kMaxTextureDimension || desc.Height < 1 || desc.Height > kMaxTextureDimension)
        return E_INVALIDARG;
    // Only the top level is stored; a chain request (0) or explicit levels are accepted
    // up to the full chain of this size.
    uint32_t maxLevels = 1;
    // Halves the larger side until it reaches 1: 256 by 64 allows 9 levels, 5 by 3 allows 3 (5, 2,
    // 1). A request for 0 levels passes the comparison below.
    for (uint32_t side = desc.Width > desc.Height ? desc.Width : desc.Height; side > 1; side >>= 1)
        ++maxLevels;
    if (desc.MipLevels > maxLevels) return E_INVALIDARG;
    if (desc.ArraySize != 1 || desc.SampleCount != 1 || desc.SampleQuality != 0) return E_INVALIDARG;
    if (desc.MiscFlags != 0) return E_INVALIDARG;
    const bool color = IsColorFormat(desc.Format);
    const bool depth = IsDepthFormat(desc.Format);
    if (!color && !depth) return E_INVALIDARG;
    if (desc.BindFlags & ~kTextureBindFlags) return E_INVALIDARG;
    // Depth formats accept no binding but depth-stencil, so a depth texture cannot be read through
    // a shader view; the next line keeps colour formats out of the depth binding in turn.
    if (depth && (desc.BindFlags & ~uint32_t{kBindDepthStencil})) return E_INVALIDARG;
    if (color && (desc.BindFlags & kBindDepthStencil)) return E_INVALIDARG;
    if (desc.Format == Format::R8G8B8A8UnormSrgb && (desc.BindFlags & kBindUnorderedAccess)) return E_INVALIDARG;
    // The count must be exactly 1 here, so the request for a full chain (0) is refused for dynamic
    // textures too.
    if (desc.Usage == Usage::Dynamic && desc.MipLevels != 1) return E_INVALIDARG;
    if (Result r = CheckUsage(desc.Usage, desc.CPUAccessFlags, desc.BindFlags, initial != nullptr); Failed(r)) return r;
    const uint32_t packed = desc.Width * FormatBytes(desc.Format);
    // A source pitch below the packed row size would make rows overlap and the last one run past
    // the caller's data. A larger pitch is fine and its excess bytes are skipped.
    if (initial && (!initial->pSysMem || initial->SysMemPitch < packed)) return E_INVALIDARG;
    return Guarded([&] {
        const uint32_t pitch = TextureRowPitch(desc.Width, desc.Format);
        std::vector<uint8_t> bytes;
        // The product is taken in 64 bits so that a large texture reaches the size limit in
        // AllocateBytes instead of wrapping to a small number.
        if (Result r = AllocateBytes(uint64_t{pitch} * desc.Height, &bytes); Failed(r)) return r;
        if (initial) {
            const auto* src = static_cast<const uint8_t*>(initial->pSysMem);
            // Rows are copied one by one because the source and stored pitches may differ. With 3
            // texels of 4 bytes and a source pitch of 16, each row copies 12 bytes and skips 4;
            // padding in the stored row stays zero.
            for (uint32_t y = 0; y < desc.Height; ++y)
                std::memcpy(bytes.data() + size_t{y} * pitch, src + size_t{y} * initial->SysMemPitch, packed);
        }
        Texture2DDesc stored = desc;
        // The stored description reports the one level that exists, whatever count was requested.
        stored.MipLevels = 1;
        *out = Ref<Texture2D>::Adopt(new CpuTexture2D(stored, pitch, std::move(bytes)));
        return S_OK;
    });
}

Result CpuDevice::CreateShaderResourceView(Resource* resource, const ViewDesc* desc, Ref<ShaderResourceView>* out) {
    if (!out || !resource) return E_INVALIDARG;
    return Guarded([&] {
        CpuViewData data;
        // The concrete type decides how the view is built, and a resource that is neither of this
        // backend's two classes is refused. A null description suits textures and structured
        // buffers; BufferViewData refuses it for other buffers.
        if (auto* buffer = dynamic_cast<CpuBuffer*>(resource)) {
            if (!(buffer->GetDesc().BindFlags & kBindShaderResource)) return E_INVALIDARG;
            if (Result r = BufferViewData(buffer, desc, &data); Failed(r)) return r;
        } else if (auto* texture = dynamic_cast<CpuTexture2D*>(resource)) {
            if (!(texture->GetDesc().BindFlags & kBindShaderResource)) return E_INVALIDARG;
            if (Result r = TextureViewData(texture, desc, &data); Failed(r)) return r;
        } else {
            return E_INVALIDARG;
        }
        *out = Ref<ShaderResourceView>::Adopt(new CpuShaderResourceView(std::move(data)));
        return S_OK;
    });
}

Result CpuDevice::CreateUnorderedAccessView(Resource* resource, const ViewDesc* desc, Ref<UnorderedAccessView>* out) {
    if (!out || !resource) return E_INVALIDARG;
    // Append and counter views are not offered: the engine's views have neither.
    if (desc && desc->Flags != 0) return E_INVALIDARG;
    return Guarded([&] {
        CpuViewData data;
        if (auto* buffer = dynamic_cast<CpuBuffer*>(resource)) {
            if (!(buffer->GetDesc().BindFlags & kBindUnorderedAccess)) return E_INVALIDARG;
            if (Result r = BufferViewData(buffer, desc, &data); Failed(r)) return r;
        } else if (auto* texture = dynamic_cast<CpuTexture2D*>(resource)) {
            if (!(texture->GetDesc().BindFlags & kBindUnorderedAccess)) return E_INVALIDARG;
            if (Result r = TextureViewData(texture, desc, &data); Failed(r)) return r;
            // Creation already keeps sRGB textures from having this binding, so this catches a
            // view description that asks for sRGB over a texture stored in another format. It has
            // to follow TextureViewData, which settles the format.
            if (data.Format == Format::R8G8B8A8UnormSrgb) return E_INVALIDARG;
        } else {
            return E_INVALIDARG;
        }
        *out = Ref<UnorderedAccessView>::Adopt(new CpuUnorderedAccessView(std::move(data)));
        return S_OK;
    });
}

Result CpuDevice::CreateRenderTargetView(Resource* resource, Ref<RenderTargetView>* out) {
    if (!out) return E_INVALIDARG;
    // Casting a null resource yields null, so this one test covers a missing resource as well as a
    // buffer.
    auto* texture = dynamic_cast<CpuTexture2D*>(resource);
    if (!texture || !(texture->GetDesc().BindFlags & kBindRenderTarget) || !IsColorFormat(texture->GetFormat()))
        return E_INVALIDARG;
    return Guarded([&] {
        *out = Ref<RenderTargetView>::Adopt(new CpuRenderTargetView(Ref<CpuTexture2D>::Share(texture)));
        return S_OK;
    });
}

Result CpuDevice::CreateDepthStencilView(Resource* resource, Ref<DepthStencilView>* out) {
    if (!out) return E_INVALIDARG;
    // As for render targets, null and buffers both end as a failed cast; the format test then
    // requires a depth format.
    auto* texture = dynamic_cast<CpuTexture2D*>(resource);
    if (!texture || !(texture->GetDesc().BindFlags & kBindDepthStencil) || !IsDepthFormat(texture->GetFormat()))
        return E_INVALIDARG;
    return Guarded([&] {
        *out = Ref<DepthStencilView>::Adopt(new CpuDepthStencilView(Ref<CpuTexture2D>::Share(texture)));
        return S_OK;
    });
}

// The template argument and the kind must name the same stage, as the kind selects the table that
// is searched and the class is what gets created.
Result CpuDevice::CreateVertexShader(const void* blob, size_t size, Ref<VertexShader>* out) {
    return CreateProgram<CpuVertexShader>(blob, size, programs::ProgramKind::Vertex, out);
}
Result CpuDevice::CreateGeometryShader(const void* blob, size_t size, Ref<GeometryShader>* out) {
    return CreateProgram<CpuGeometryShader>(blob, size, programs::ProgramKind::Geometry, out);
}
Result CpuDevice::CreatePixelShader(const void* blob, size_t size, Ref<PixelShader>* out) {
    return CreateProgram<CpuPixelShader>(blob, size, programs::ProgramKind::Pixel, out);
}
Result CpuDevice::CreateComputeShader(const void* blob, size_t size, Ref<ComputeShader>* out) {
    return CreateProgram<CpuComputeShader>(blob, size, programs::ProgramKind::Compute, out);
}

Result CpuDevice::CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* vertexBlob,
                                    size_t size, Ref<InputLayout>* out) {
    if (!out || !elements || count == 0 || count > kMaxInputElements) return E_INVALIDARG;
    programs::ProgramId id{};
    // The blob must name a vertex program the device has, but its id is not kept: the layout
    // stores only the elements.
    if (!ReadBlob(vertexBlob, size, programs::ProgramKind::Vertex, &id)) return E_INVALIDARG;
    return Guarded([&] {
        std::vector<CpuInputLayout::Element> stored;
        stored.reserve(count);
        // One running offset per slot, starting at 0, so elements in different slots do not push
        // each other along.
        uint32_t nextOffset[kVertexBufferSlots] = {};
        for (uint32_t i = 0; i < count; ++i) {
            const InputElementDesc& e = elements[i];
            if (!e.SemanticName || !e.SemanticName[0]) return E_INVALIDARG;
            if (!IsVertexInputFormat(e.Format) || e.InputSlot >= kVertexBufferSlots) return E_INVALIDARG;
            // This device draws without instancing, so per-instance data could never be read.
            if (e.PerInstance || e.InstanceDataStepRate != 0) return E_INVALIDARG;
            // In one slot, a 16-byte float4 at 0 followed by two appended 4-byte colours gets
            // offsets 0, 16 and 20. An explicit offset also moves the running one, so a later
            // append continues from there.
            const uint32_t offset =
                e.AlignedByteOffset == kAppendAlignedElement ? nextOffset[e.InputSlot] : e.AlignedByteOffset;
            // Checked before the element's size is added, which keeps the running offset small and
            // the addition free of overflow.
            if (offset % 4 != 0 || offset > 2048) return E_INVALIDARG;
            nextOffset[e.InputSlot] = offset + FormatBytes(e.Format);
            // The semantic name is only checked for presence; the stored element keeps its index,
            // format, slot and resolved offset.
            stored.push_back({e.SemanticIndex, e.Format, e.InputSlot, offset});
        }
        *out = Ref<InputLayout>::Adopt(new CpuInputLayout(std::move(stored)));
        return S_OK;
    });
}

Result CpuDevice::CreateSamplerState(const SamplerDesc& desc, Ref<SamplerState>* out) {
    if (!out) return E_INVALIDARG;
    if (desc.Filter != Filter::MinMagMipPoint && desc.Filter != Filter::MinMagMipLinear) return E_INVALIDARG;
    if (!ValidAddress(desc.AddressU) || !ValidAddress(desc.AddressV) || !ValidAddress(desc.AddressW))
        return E_INVALIDARG;
    if (desc.MaxAnisotropy > 16) return E_INVALIDARG;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(desc.MipLODBias >= -16.0f && desc.MipLODBias <= 15.99f)) return E_INVALIDARG;
    if (std::isnan(desc.MinLOD) || std::isnan(desc.MaxLOD)) return E_INVALIDARG;
    return Guarded([&] {
        *out = Ref<SamplerState>::Adopt(new CpuSamplerState(desc));
        return S_OK;
    });
}

Result CpuDevice::CreateBlendState(const BlendDesc& desc, Ref<BlendState>* out) {
    if (!out) return E_INVALIDARG;
    // Without independent blending only target 0 counts, as on a device.
    const int targets = desc.IndependentBlendEnable ? 8 : 1;
    for (int i = 0; i < targets; ++i) {
        const RenderTargetBlendDesc& t = desc.RenderTarget[i];
        // The write mask is checked even when blending is off, since it still decides which
        // channels are written; factors and operations are checked only when they are used.
        if (t.RenderTargetWriteMask > 0xF) return E_INVALIDARG;
        if (!t.BlendEnable) continue;
        if (!ValidBlend(t.SrcBlend) || !ValidBlend(t.DestBlend) || !ValidAlphaBlend(t.SrcBlendAlpha) ||
            !ValidAlphaBlend(t.DestBlendAlpha) || !ValidBlendOp(t.BlendOp) || !ValidBlendOp(t.BlendOpAlpha))
            return E_INVALIDARG;
    }
    return Guarded([&] {
        BlendDesc stored = desc;
        // Target 0 is copied over the other seven, so code reading the stored state can index any
        // target without looking at the independent flag.
        if (!desc.IndependentBlendEnable) {
            for (int i = 1; i < 8; ++i)
                stored.RenderTarget[i] = desc.RenderTarget[0];
        }
        *out = Ref<BlendState>::Adopt(new CpuBlendState(stored));
        return S_OK;
    });
}

Result CpuDevice::CreateDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>* out) {
    if (!out) return E_INVALIDARG;
    if (desc.DepthWriteMask > 1) return E_INVALIDARG;
    // Comparison and stencil operations only matter, and are only checked, when their
    // test is enabled: an all-zero description is the state "depth and stencil off".
    if (desc.DepthEnable && !ValidComparison(desc.DepthFunc)) return E_INVALIDARG;
    // Both faces must be valid once stencil is on, whichever way the triangles will face.
    if (desc.StencilEnable && (!ValidStencilFace(desc.FrontFace) || !ValidStencilFace(desc.BackFace)))
        return E_INVALIDARG;
    return Guarded([&] {
        *out = Ref<DepthStencilState>::Adopt(new CpuDepthStencilState(desc));
        return S_OK;
    });
}

Result CpuDevice::CreateRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>* out) {
    if (!out) return E_INVALIDARG;
    if (desc.FillMode != FillMode::Solid && desc.FillMode != FillMode::Wireframe) return E_INVALIDARG;
    if (desc.CullMode != CullMode::None && desc.CullMode != CullMode::Front && desc.CullMode != CullMode::Back)
        return E_INVALIDARG;
    return Guarded([&] {
        *out = Ref<RasterizerState>::Adopt(new CpuRasterizerState(desc));
        return S_OK;
    });
}

Result CpuDevice::CheckFeatureSupport(Feature feature, void* data, uint32_t size) {
    // The size must match the structure exactly, so a caller built with a different layout gets an
    // error and no partial write.
    if (feature != Feature::D3D10XHardwareOptions || !data || size != sizeof(HardwareOptions)) return E_INVALIDARG;
    HardwareOptions options;
    options.ComputeShadersPlusRawAndStructuredBuffers = 1;
    // Copying bytes places no alignment demand on the caller's pointer.
    std::memcpy(data, &options, sizeof(options));
    return S_OK;
}

} // namespace lumivo::device::cpu
