// The CPU device's object creation: which descriptions it accepts and refuses, and
// what the created objects hold.
#include <gtest/gtest.h>

#include <cstring>

#include "device/cpu/CpuDevice.h"
#include "device/cpu/CpuResources.h"
#include "device/cpu/pipeline/InputAssembler.h"
#include "programs/ProgramBlob.h"
#include "support/CpuDeviceTestSupport.h"

namespace lumivo::device {
namespace {

using testing::MakeBuffer;
using testing::MakeDevice;
using testing::ParticleBufferDesc;

// One row of the buffer table. What is handed to SCOPED_TRACE so a failure names its row, WithData
// decides whether the call gets a data record or null, and Expected settles both the result code
// and whether an object must come back.
struct BufferCase {
    const char* What;
    BufferDesc Desc;
    bool WithData;
    Result Expected;
};

// The defaulted tail means no CPU access, no misc flags and no stride, so a table row spells out
// only what matters to it. Fields not assigned here keep the defaults of BufferDesc.
BufferDesc Buf(uint32_t bytes, Usage usage, uint32_t bind, uint32_t cpu = 0, uint32_t misc = 0, uint32_t stride = 0) {
    BufferDesc d;
    d.ByteWidth = bytes;
    d.Usage = usage;
    d.BindFlags = bind;
    d.CPUAccessFlags = cpu;
    d.MiscFlags = misc;
    d.StructureByteStride = stride;
    return d;
}

// Runs a table of descriptions through CreateBuffer. Many refused rows differ from an accepted one
// in a single property, so a wrong result points at one rule; keep that when adding rows.
TEST(CpuDeviceResources, BufferDescriptionsAreCheckedLikeADevice) {
    constexpr uint32_t SR = kBindShaderResource, UA = kBindUnorderedAccess, CB = kBindConstantBuffer,
                       VB = kBindVertexBuffer, R = kCpuAccessRead, W = kCpuAccessWrite, S = kMiscBufferStructured;
    // The sizes are picked to isolate a rule. 1440 is 10 strides of 144, while 1450 leaves 10
    // bytes over. 40 is not a multiple of 16, but 65552 is (65536 + 16), so only the 64 KiB limit
    // can refuse it. 0xFFFFFFF0 is also a multiple of its stride of 16, so that row gets past the
    // stride rule and must report E_OUTOFMEMORY rather than E_INVALIDARG.
    const BufferCase cases[] = {
        {"particle buffer", Buf(1440, Usage::Default, SR | UA, 0, S, 144), false, S_OK},
        {"zero bytes", Buf(0, Usage::Default, SR | UA, 0, S, 144), false, E_INVALIDARG},
        {"structured without stride", Buf(1440, Usage::Default, SR | UA, 0, S, 0), false, E_INVALIDARG},
        {"width not a multiple of the stride", Buf(1450, Usage::Default, SR | UA, 0, S, 144), false, E_INVALIDARG},
        {"structured vertex buffer", Buf(1440, Usage::Default, VB, 0, S, 144), false, E_INVALIDARG},
        {"colour vertex buffer", Buf(1600, Usage::Default, VB), true, S_OK},
        {"default with CPU access", Buf(1600, Usage::Default, VB, W), false, E_INVALIDARG},
        {"dynamic constants", Buf(48, Usage::Dynamic, CB, W), false, S_OK},
        {"dynamic without CPU write", Buf(48, Usage::Dynamic, CB), false, E_INVALIDARG},
        {"dynamic with CPU read", Buf(48, Usage::Dynamic, CB, R | W), false, E_INVALIDARG},
        {"constants not a multiple of 16", Buf(40, Usage::Dynamic, CB, W), false, E_INVALIDARG},
        {"constants above 64 KiB", Buf(65552, Usage::Dynamic, CB, W), false, E_INVALIDARG},
        {"constants bound as a resource too", Buf(48, Usage::Default, CB | SR), false, E_INVALIDARG},
        {"staging readback", Buf(1440, Usage::Staging, 0, R | W, S, 144), false, S_OK},
        {"staging with a bind flag", Buf(1440, Usage::Staging, SR, R), false, E_INVALIDARG},
        {"staging without CPU access", Buf(1440, Usage::Staging, 0), false, E_INVALIDARG},
        {"immutable without data", Buf(64, Usage::Immutable, SR, 0, S, 16), false, E_INVALIDARG},
        {"immutable with data", Buf(64, Usage::Immutable, SR, 0, S, 16), true, S_OK},
        {"unknown misc flag", Buf(64, Usage::Default, SR, 0, S | 0x4, 16), false, E_INVALIDARG},
        {"beyond the size cap", Buf(0xFFFFFFF0u, Usage::Default, SR | UA, 0, S, 16), false, E_OUTOFMEMORY},
    };
    Ref<Device> device = MakeDevice();
    // Must be at least as long as the largest row that passes data, now 1600 bytes, because the
    // device is given only a pointer and the ByteWidth of the description. Static storage keeps
    // the 64 KiB array off the stack.
    static const uint8_t data[65552] = {};
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.What);
        SubresourceData initial;
        initial.pSysMem = data;
        // Declared inside the loop so each row starts with an empty reference. A buffer left from
        // an earlier row would otherwise hide a refusal that leaves the output alone.
        Ref<Buffer> buffer;
        EXPECT_EQ(device->CreateBuffer(c.Desc, c.WithData ? &initial : nullptr, &buffer), c.Expected);
        EXPECT_EQ(static_cast<bool>(buffer), c.Expected == S_OK);
        if (buffer) {
            EXPECT_EQ(buffer->GetDesc().ByteWidth, c.Desc.ByteWidth);
        }
    }
    Ref<Buffer> buffer;
    SubresourceData noMemory;
    // The record itself is passed but its pSysMem is never filled in. That must be refused, unlike
    // a null record, which simply means no initial data.
    EXPECT_EQ(device->CreateBuffer(Buf(16, Usage::Default, VB), &noMemory, &buffer), E_INVALIDARG);
    // A null output pointer is an error even when the description is fine, so callers cannot use
    // it to validate a description without creating the buffer.
    EXPECT_EQ(device->CreateBuffer(Buf(16, Usage::Default, VB), nullptr, nullptr), E_INVALIDARG);
}

// MipLevels, ArraySize and SampleCount are not parameters and keep their Texture2DDesc defaults.
// Cases that need other values change the returned description afterwards.
Texture2DDesc Tex(uint32_t w, uint32_t h, Format format, Usage usage, uint32_t bind, uint32_t cpu = 0) {
    Texture2DDesc d;
    d.Width = w;
    d.Height = h;
    d.Format = format;
    d.Usage = usage;
    d.BindFlags = bind;
    d.CPUAccessFlags = cpu;
    return d;
}

// Same scheme as the buffer table, followed by a check of the row pitch of initial data. The table
// passes no data at all, which is what makes its immutable row fail.
TEST(CpuDeviceResources, TextureDescriptionsAreCheckedLikeADevice) {
    constexpr uint32_t SR = kBindShaderResource, RT = kBindRenderTarget, DS = kBindDepthStencil,
                       RW = kCpuAccessRead | kCpuAccessWrite;
    struct Case {
        const char* What;
        Texture2DDesc Desc;
        Result Expected;
    };
    Texture2DDesc array = Tex(4, 4, Format::R8G8B8A8Unorm, Usage::Default, SR);
    array.ArraySize = 2;
    Texture2DDesc multisampled = Tex(4, 4, Format::R8G8B8A8UnormSrgb, Usage::Default, RT);
    multisampled.SampleCount = 4;
    // Zero levels asks for the whole chain and is accepted. For 8x4 that chain is 8x4, 4x2, 2x1
    // and 1x1, four levels, so the five requested by the next description are one too many.
    Texture2DDesc fullChain = Tex(8, 4, Format::R8G8B8A8Unorm, Usage::Default, SR);
    fullChain.MipLevels = 0;
    Texture2DDesc tooManyLevels = Tex(8, 4, Format::R8G8B8A8Unorm, Usage::Default, SR);
    tooManyLevels.MipLevels = 5;
    // The two rows around kMaxTextureDimension test both sides of the limit, and their height of 1
    // keeps the accepted texture small. The array, multisampled and mip rows use descriptions
    // adjusted above, since Tex cannot express them.
    const Case cases[] = {
        {"back buffer", Tex(800, 600, Format::R8G8B8A8UnormSrgb, Usage::Default, RT | SR), S_OK},
        {"depth buffer", Tex(800, 600, Format::D24UnormS8Uint, Usage::Default, DS), S_OK},
        {"staging frame", Tex(801, 3, Format::R8G8B8A8UnormSrgb, Usage::Staging, 0, RW), S_OK},
        {"largest side", Tex(kMaxTextureDimension, 1, Format::R8G8B8A8Unorm, Usage::Default, SR), S_OK},
        {"side above the largest", Tex(kMaxTextureDimension + 1, 1, Format::R8G8B8A8Unorm, Usage::Default, SR),
         E_INVALIDARG},
        {"zero width", Tex(0, 4, Format::R8G8B8A8Unorm, Usage::Default, SR), E_INVALIDARG},
        {"zero height", Tex(4, 0, Format::R8G8B8A8Unorm, Usage::Default, SR), E_INVALIDARG},
        {"unknown format", Tex(4, 4, Format::Unknown, Usage::Default, SR), E_INVALIDARG},
        {"array", array, E_INVALIDARG},
        {"multisampled", multisampled, E_INVALIDARG},
        {"full mip chain requested", fullChain, S_OK},
        {"more levels than the chain", tooManyLevels, E_INVALIDARG},
        {"depth read as a resource", Tex(4, 4, Format::D24UnormS8Uint, Usage::Default, DS | SR), E_INVALIDARG},
        {"colour as depth", Tex(4, 4, Format::R8G8B8A8Unorm, Usage::Default, DS), E_INVALIDARG},
        {"staging with a bind flag", Tex(4, 4, Format::R8G8B8A8Unorm, Usage::Staging, SR, RW), E_INVALIDARG},
        {"immutable without data", Tex(4, 4, Format::R8G8B8A8Unorm, Usage::Immutable, SR), E_INVALIDARG},
    };
    Ref<Device> device = MakeDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A new reference per case, so the check for an object below sees only what this call
        // produced.
        Ref<Texture2D> texture;
        EXPECT_EQ(device->CreateTexture2D(c.Desc, nullptr, &texture), c.Expected);
        EXPECT_EQ(static_cast<bool>(texture), c.Expected == S_OK);
    }

    // Initial data must cover a packed row.
    const uint8_t pixels[4 * 4 * 4] = {};
    // A row of 4 pixels at 4 bytes each takes 16 bytes, so a pitch of 15 is one byte short and
    // would make rows overlap.
    SubresourceData initial{pixels, 15, 0};
    Ref<Texture2D> texture;
    EXPECT_EQ(device->CreateTexture2D(Tex(4, 4, Format::R8G8B8A8Unorm, Usage::Immutable, SR), &initial, &texture),
              E_INVALIDARG);
    // Exactly the packed size is enough. The third member stays 0 and does not matter for a
    // texture with one slice.
    initial.SysMemPitch = 16;
    EXPECT_EQ(device->CreateTexture2D(Tex(4, 4, Format::R8G8B8A8Unorm, Usage::Immutable, SR), &initial, &texture),
              S_OK);
}

// Ranges are counted in elements, not bytes: the particle buffers hold 10 elements, so a valid
// range ends at 10 or earlier.
TEST(CpuDeviceResources, BufferViewsCoverOnlyRangesInsideTheirBuffer) {
    Ref<Device> device = MakeDevice();
    Ref<Buffer> particles = MakeBuffer(device.Get(), ParticleBufferDesc(10));
    BufferDesc srOnly = ParticleBufferDesc(10);
    // Same size and stride as the particle buffer but without unordered access, so the refusal
    // further down can come only from the bind flags.
    srOnly.BindFlags = kBindShaderResource;
    Ref<Buffer> readOnly = MakeBuffer(device.Get(), srOnly);
    BufferDesc colorDesc;
    // 160 bytes is 10 elements of 16 bytes once viewed as R32G32B32A32Float, so the range of 10
    // used for the typed view fits exactly. No structured flag is set, which makes this the plain
    // buffer of the test.
    colorDesc.ByteWidth = 160;
    colorDesc.BindFlags = kBindVertexBuffer | kBindShaderResource;
    Ref<Buffer> colors = MakeBuffer(device.Get(), colorDesc);

    // Leaves Format and Flags at their defaults, which is the form a structured buffer needs.
    // Tests of those two fields copy a range and then change it.
    const auto range = [](uint32_t first, uint32_t count) {
        ViewDesc d;
        d.ViewDimension = ViewDimension::Buffer;
        d.FirstElement = first;
        d.NumElements = count;
        return d;
    };
    Ref<ShaderResourceView> srv;
    Ref<UnorderedAccessView> uav;
    EXPECT_EQ(device->CreateShaderResourceView(particles.Get(), nullptr, &srv), S_OK);
    // Without a description the view covers the whole buffer, here 10 elements. The downcast
    // relies on the device being the CPU one, whose views are CpuShaderResourceView objects.
    EXPECT_EQ(static_cast<cpu::CpuShaderResourceView*>(srv.Get())->Data().NumElements, 10u);
    // The tail ends at 5 + 5 = 10, exactly the end, and is allowed. The next ends at 5 + 6 = 11,
    // one element too far, and an empty range is refused even though it lies inside the buffer.
    const ViewDesc whole = range(0, 10), tail = range(5, 5), pastEnd = range(5, 6), empty = range(0, 0);
    EXPECT_EQ(device->CreateShaderResourceView(particles.Get(), &whole, &srv), S_OK);
    EXPECT_EQ(device->CreateShaderResourceView(particles.Get(), &tail, &srv), S_OK);
    EXPECT_EQ(device->CreateShaderResourceView(particles.Get(), &pastEnd, &srv), E_INVALIDARG);
    EXPECT_EQ(device->CreateShaderResourceView(particles.Get(), &empty, &srv), E_INVALIDARG);
    // Guards against overflow in the range check: 0xFFFFFFFF + 2 wraps to 1 in 32 bits, which
    // would look well inside 10 elements if the sum were compared directly.
    const ViewDesc huge = range(0xFFFFFFFFu, 2);
    EXPECT_EQ(device->CreateUnorderedAccessView(particles.Get(), &huge, &uav), E_INVALIDARG);
    EXPECT_EQ(device->CreateUnorderedAccessView(particles.Get(), &tail, &uav), S_OK);
    // The range is valid, so the refusal has to come from the flag set on the next line.
    ViewDesc append = whole;
    append.Flags = 0x2;
    EXPECT_EQ(device->CreateUnorderedAccessView(particles.Get(), &append, &uav), E_INVALIDARG);
    // Bind flags decide which views exist.
    EXPECT_EQ(device->CreateUnorderedAccessView(readOnly.Get(), nullptr, &uav), E_INVALIDARG);
    // A structured buffer is viewed without a format, a plain one only with one.
    ViewDesc typed = whole;
    typed.Format = Format::R32G32B32A32Float;
    EXPECT_EQ(device->CreateShaderResourceView(particles.Get(), &typed, &srv), E_INVALIDARG);
    // With no description there is no format to read a plain buffer by, and nothing in the buffer
    // supplies one, so the default view that works for the particles is refused here.
    EXPECT_EQ(device->CreateShaderResourceView(colors.Get(), nullptr, &srv), E_INVALIDARG);
    EXPECT_EQ(device->CreateShaderResourceView(colors.Get(), &typed, &srv), S_OK);
    ViewDesc asTexture = whole;
    asTexture.ViewDimension = ViewDimension::Texture2D;
    EXPECT_EQ(device->CreateShaderResourceView(particles.Get(), &asTexture, &srv), E_INVALIDARG);
    EXPECT_EQ(device->CreateShaderResourceView(nullptr, nullptr, &srv), E_INVALIDARG);
    EXPECT_EQ(device->CreateRenderTargetView(particles.Get(), nullptr), E_INVALIDARG);
}

// Each texture has a different set of bind flags, and a view kind is created only from the texture
// whose flags allow it. The textures are made under ASSERT_EQ because the later checks mean
// nothing if one is absent.
TEST(CpuDeviceResources, TextureViewsFollowBindFlagsAndFormats) {
    Ref<Device> device = MakeDevice();
    Ref<Texture2D> color, depth, plain;
    ASSERT_EQ(device->CreateTexture2D(
                  Tex(8, 8, Format::R8G8B8A8UnormSrgb, Usage::Default, kBindRenderTarget | kBindShaderResource),
                  nullptr, &color),
              S_OK);
    ASSERT_EQ(
        device->CreateTexture2D(Tex(8, 8, Format::D24UnormS8Uint, Usage::Default, kBindDepthStencil), nullptr, &depth),
        S_OK);
    ASSERT_EQ(
        device->CreateTexture2D(Tex(8, 8, Format::R8G8B8A8Unorm, Usage::Default, kBindShaderResource), nullptr, &plain),
        S_OK);
    Ref<RenderTargetView> rtv;
    Ref<DepthStencilView> dsv;
    Ref<ShaderResourceView> srv;
    EXPECT_EQ(device->CreateRenderTargetView(color.Get(), &rtv), S_OK);
    EXPECT_EQ(device->CreateRenderTargetView(plain.Get(), &rtv), E_INVALIDARG);
    EXPECT_EQ(device->CreateRenderTargetView(depth.Get(), &rtv), E_INVALIDARG);
    EXPECT_EQ(device->CreateDepthStencilView(depth.Get(), &dsv), S_OK);
    EXPECT_EQ(device->CreateDepthStencilView(color.Get(), &dsv), E_INVALIDARG);
    EXPECT_EQ(device->CreateShaderResourceView(depth.Get(), nullptr, &srv), E_INVALIDARG);

    // A view may read an sRGB texture through the plain format of the same layout. The check after
    // creation makes sure the view keeps the format asked for instead of falling back to that of
    // the texture.
    ViewDesc linear;
    linear.ViewDimension = ViewDimension::Texture2D;
    linear.Format = Format::R8G8B8A8Unorm;
    ASSERT_EQ(device->CreateShaderResourceView(color.Get(), &linear, &srv), S_OK);
    EXPECT_EQ(static_cast<cpu::CpuShaderResourceView*>(srv.Get())->Data().Format, Format::R8G8B8A8Unorm);
    // Reinterpreting stops at formats of another size: this one takes 16 bytes per texel where the
    // texture stores 4.
    ViewDesc wide = linear;
    wide.Format = Format::R32G32B32A32Float;
    EXPECT_EQ(device->CreateShaderResourceView(color.Get(), &wide, &srv), E_INVALIDARG);
    linear.ViewDimension = ViewDimension::Buffer;
    EXPECT_EQ(device->CreateShaderResourceView(color.Get(), &linear, &srv), E_INVALIDARG);
}

// First shows that each of the four program kinds accepts its own blob, then varies one thing at a
// time for the compute program: kind, size, pointer, magic and program id.
TEST(CpuDeviceResources, ProgramsComeOnlyFromMatchingBlobs) {
    Ref<Device> device = MakeDevice();
    using programs::ProgramBlob;
    Ref<ComputeShader> cs;
    Ref<VertexShader> vs;
    Ref<GeometryShader> gs;
    Ref<PixelShader> ps;
    const ProgramBlob update = programs::kParticleUpdateBlob, vertex = programs::kBillboardVertexBlob;
    EXPECT_EQ(device->CreateComputeShader(&update, sizeof update, &cs), S_OK);
    EXPECT_EQ(device->CreateVertexShader(&vertex, sizeof vertex, &vs), S_OK);
    EXPECT_EQ(device->CreateGeometryShader(&programs::kBillboardGeometryBlob, sizeof(ProgramBlob), &gs), S_OK);
    EXPECT_EQ(device->CreatePixelShader(&programs::kBillboardPixelBlob, sizeof(ProgramBlob), &ps), S_OK);
    // The created object must carry the program id of its blob.
    EXPECT_EQ(static_cast<cpu::CpuComputeShader*>(cs.Get())->Id(), programs::ProgramId::ParticleUpdate);

    // Kept apart from cs and shared by the five failing calls below, so the final check that it is
    // still empty covers them all.
    Ref<ComputeShader> refused;
    EXPECT_EQ(device->CreateComputeShader(&vertex, sizeof vertex, &refused), E_INVALIDARG);
    // One byte short is already refused, so the size is checked and not just the content of the
    // blob.
    EXPECT_EQ(device->CreateComputeShader(&update, sizeof update - 1, &refused), E_INVALIDARG);
    EXPECT_EQ(device->CreateComputeShader(nullptr, sizeof update, &refused), E_INVALIDARG);
    ProgramBlob corrupt = update;
    // Flipping one bit guarantees a value different from the right one, whatever that is.
    // Everything else in the copy stays valid.
    corrupt.Magic ^= 1;
    EXPECT_EQ(device->CreateComputeShader(&corrupt, sizeof corrupt, &refused), E_INVALIDARG);
    // A compute blob that names a program of another kind.
    ProgramBlob mislabelled = update;
    // Only the id changes, so the blob still claims to be a compute program. The device therefore
    // has to check that the id and the kind agree, not merely that each is known.
    mislabelled.Id = programs::ProgramId::BillboardPixel;
    EXPECT_EQ(device->CreateComputeShader(&mislabelled, sizeof mislabelled, &refused), E_INVALIDARG);
    EXPECT_FALSE(refused);
}

// Starts from one valid COLOR element and breaks one argument or field per call. The blob has to
// be that of a vertex program; the compute blob is refused though it is well formed itself.
TEST(CpuDeviceResources, InputLayoutNeedsAVertexProgramAndUsableElements) {
    Ref<Device> device = MakeDevice();
    const programs::ProgramBlob vertex = programs::kBillboardVertexBlob, update = programs::kParticleUpdateBlob;
    InputElementDesc color;
    color.SemanticName = "COLOR";
    color.Format = Format::R32G32B32A32Float;
    Ref<InputLayout> layout;
    EXPECT_EQ(device->CreateInputLayout(&color, 1, &vertex, sizeof vertex, &layout), S_OK);
    EXPECT_EQ(device->CreateInputLayout(&color, 1, &update, sizeof update, &layout), E_INVALIDARG);
    EXPECT_EQ(device->CreateInputLayout(&color, 0, &vertex, sizeof vertex, &layout), E_INVALIDARG);
    InputElementDesc bad = color;
    bad.SemanticName = nullptr;
    EXPECT_EQ(device->CreateInputLayout(&bad, 1, &vertex, sizeof vertex, &layout), E_INVALIDARG);
    // Starts again from the valid element, otherwise the null name from the previous check would
    // cause the refusal and the format would go untested.
    bad = color;
    bad.Format = Format::D24UnormS8Uint;
    EXPECT_EQ(device->CreateInputLayout(&bad, 1, &vertex, sizeof vertex, &layout), E_INVALIDARG);

    // Appended elements follow the previous one of their slot.
    InputElementDesc two[2] = {color, color};
    // The index tells the two elements apart, since they share the name COLOR.
    two[1].SemanticIndex = 1;
    two[1].AlignedByteOffset = 0xFFFFFFFFu;
    ASSERT_EQ(device->CreateInputLayout(two, 2, &vertex, sizeof vertex, &layout), S_OK);
    // The layout stores the resolved offset, not the placeholder value: the first element is four
    // floats, 16 bytes, so the second begins at byte 16.
    EXPECT_EQ(static_cast<cpu::CpuInputLayout*>(layout.Get())->Elements()[1].AlignedByteOffset, 16u);
}

// A layout accepts exactly the element formats the input assembler reads: an element it
// would read as zeros (an sRGB one, say) is refused when the layout is created.
TEST(CpuDeviceResources, InputLayoutAcceptsExactlyWhatTheInputAssemblerReads) {
    Ref<Device> device = MakeDevice();
    const programs::ProgramBlob vertex = programs::kBillboardVertexBlob;
    // The repeated non-zero byte gives non-zero components in both readable encodings: 0x40404040
    // is about 3.0 as a float, and 0x40 is 64/255, about 0.25, as a normalized byte. A zero result
    // can then only mean that the format was not read.
    const uint8_t bytes[16] = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
                               0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
    // Only the formats listed here are compared. A format added to the enum has to be added to
    // this list as well, or a mismatch between layout and assembler would go unnoticed.
    for (Format format : {Format::Unknown, Format::R32G32B32A32Float, Format::R8G8B8A8Unorm, Format::R8G8B8A8UnormSrgb,
                          Format::D24UnormS8Uint}) {
        InputElementDesc element;
        element.SemanticName = "COLOR";
        element.Format = format;
        Ref<InputLayout> layout;
        const bool accepted = device->CreateInputLayout(&element, 1, &vertex, sizeof vertex, &layout) == S_OK;
        const Float4 v = cpu::FetchInput({bytes, sizeof bytes, 0, 16, format}, 0);
        // All four components must be non-zero for the format to count as read.
        const bool read = v.x != 0.0f && v.y != 0.0f && v.z != 0.0f && v.w != 0.0f;
        EXPECT_EQ(accepted, read) << "format " << uint32_t(format);
        // Ties the predicate to the same answer, so layout creation, the actual fetch and
        // IsVertexInputFormat cannot drift apart unnoticed.
        EXPECT_EQ(accepted, cpu::IsVertexInputFormat(format)) << "format " << uint32_t(format);
    }
}

// For each state kind a usable description is accepted first, then changed or replaced so that it
// holds an invalid value.
TEST(CpuDeviceResources, StatesAcceptTheEngineDescriptionsAndRefuseInvalidOnes) {
    Ref<Device> device = MakeDevice();
    SamplerDesc sampler;
    sampler.Filter = Filter::MinMagMipLinear;
    Ref<SamplerState> s;
    EXPECT_EQ(device->CreateSamplerState(sampler, &s), S_OK);
    // Zero is not a valid address mode; the cast is needed to put it there.
    sampler.AddressU = static_cast<TextureAddress>(0);
    EXPECT_EQ(device->CreateSamplerState(sampler, &s), E_INVALIDARG);

    // Every field zero means "depth and stencil off": accepted.
    DepthStencilDesc off;
    Ref<DepthStencilState> ds;
    EXPECT_EQ(device->CreateDepthStencilState(off, &ds), S_OK);
    DepthStencilDesc test = off;
    test.DepthEnable = true;
    // Enabling depth makes DepthFunc count, and it is still zero. The same zero was fine while
    // depth was off, so fields are judged only when their feature is on.
    EXPECT_EQ(device->CreateDepthStencilState(test, &ds), E_INVALIDARG);
    test.DepthFunc = 2; // less
    EXPECT_EQ(device->CreateDepthStencilState(test, &ds), S_OK);
    // Depth is valid by now, so this refusal comes from the stencil fields, which are still zero
    // and have just started to count.
    test.StencilEnable = true;
    EXPECT_EQ(device->CreateDepthStencilState(test, &ds), E_INVALIDARG);

    BlendDesc additive;
    RenderTargetBlendDesc& t = additive.RenderTarget[0];
    t.BlendEnable = true;
    t.SrcBlend = Blend::SrcAlpha;
    t.DestBlend = Blend::One;
    t.SrcBlendAlpha = Blend::Zero;
    t.DestBlendAlpha = Blend::Zero;
    // Targets 1..7 all zero, as the engine leaves them: they do not count.
    for (int i = 1; i < 8; ++i)
        std::memset(static_cast<void*>(&additive.RenderTarget[i]), 0, sizeof t);
    Ref<BlendState> b;
    EXPECT_EQ(device->CreateBlendState(additive, &b), S_OK);
    // Independent blending brings target 1 into play. It is enabled while its factors are still
    // the zero bytes written by the memset above, so what was ignored a moment ago now makes the
    // description invalid.
    additive.IndependentBlendEnable = true;
    additive.RenderTarget[1].BlendEnable = true;
    EXPECT_EQ(device->CreateBlendState(additive, &b), E_INVALIDARG);
    BlendDesc colorForAlpha;
    colorForAlpha.RenderTarget[0].BlendEnable = true;
    // A colour factor has no meaning in the alpha equation, so it is refused in the alpha slot
    // although it is a proper Blend value.
    colorForAlpha.RenderTarget[0].SrcBlendAlpha = Blend::SrcColor;
    EXPECT_EQ(device->CreateBlendState(colorForAlpha, &b), E_INVALIDARG);

    RasterizerDesc raster;
    Ref<RasterizerState> r;
    EXPECT_EQ(device->CreateRasterizerState(raster, &r), S_OK);
    raster.FillMode = static_cast<FillMode>(0);
    EXPECT_EQ(device->CreateRasterizerState(raster, &r), E_INVALIDARG);
}

TEST(CpuDeviceResources, ReportsASoftwareDriverWithComputePrograms) {
    Ref<Device> device = MakeDevice();
    EXPECT_NE(device->GetDriverType(), DriverType::Hardware);
    EXPECT_GE(device->GetFeatureLevel(), 0xA000u);
    // Filled with a recognisable wrong value, so the 1 checked below can only have been written by
    // the call.
    uint32_t record = 0xDEADBEEF;
    EXPECT_EQ(device->CheckFeatureSupport(Feature::D3D10XHardwareOptions, &record, 4), S_OK);
    EXPECT_EQ(record, 1u);
    // The size must match the record exactly. A larger record is refused rather than partly
    // filled.
    uint64_t wrongSize = 0;
    EXPECT_EQ(device->CheckFeatureSupport(Feature::D3D10XHardwareOptions, &wrongSize, 8), E_INVALIDARG);
    EXPECT_EQ(device->CheckFeatureSupport(Feature::D3D10XHardwareOptions, nullptr, 4), E_INVALIDARG);
}

} // namespace
} // namespace lumivo::device
