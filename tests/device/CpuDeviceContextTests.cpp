// The CPU device's immediate context: mapping rules, copies, depth clears, output-merger
// queries, and compute dispatch over particle records.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/cpu/CpuContext.h"
#include "device/cpu/CpuResources.h"
#include "device/cpu/pipeline/OutputMerger.h"
#include "programs/ParticleUpdate.h"
#include "programs/ProgramBlob.h"
#include "support/CpuDeviceTestSupport.h"
#include "support/DispatchFixture.h"

namespace lumivo::device {
namespace {

// A frame's two textures: the staging one the host's bytes pass through, and the target.
Texture2DDesc StagingFrameDesc(uint32_t width, uint32_t height) {
    Texture2DDesc desc;
    desc.Width = width;
    desc.Height = height;
    desc.Format = Format::R8G8B8A8UnormSrgb;
    desc.Usage = Usage::Staging;
    // Both directions are allowed because the tests fill such a texture through one map and read
    // it back through another.
    desc.CPUAccessFlags = kCpuAccessRead | kCpuAccessWrite;
    return desc;
}

Texture2DDesc TargetFrameDesc(uint32_t width, uint32_t height) {
    // Starting from the staging description keeps size and format equal, which a copy between the
    // two textures depends on.
    Texture2DDesc desc = StagingFrameDesc(width, height);
    desc.Usage = Usage::Default;
    // A default-usage texture is not mapped by the host, so its bytes travel through a staging
    // twin.
    desc.CPUAccessFlags = 0;
    desc.BindFlags = kBindRenderTarget | kBindShaderResource;
    return desc;
}

using testing::MakeBuffer;
using testing::MakeDevice;
using testing::ParticleBufferDesc;
using testing::ReadBack;
using testing::ReadRecords;
using testing::SameBytes;
using testing::StagingDesc;

// Each row creates one buffer and tries one map on it. Default and immutable buffers refuse, a
// dynamic one takes WriteDiscard but neither Write nor Read, and a staging one takes what its
// access flags cover, so ReadWrite needs both flags and WriteDiscard is refused even then.
TEST(CpuDeviceContext, MapFollowsUsageAndCpuAccess) {
    constexpr uint32_t R = kCpuAccessRead, W = kCpuAccessWrite;
    struct Case {
        const char* What;
        Usage BufferUsage;
        uint32_t Bind, Cpu;
        MapType Type;
        Result Expected;
    };
    const Case cases[] = {
        {"default buffer", Usage::Default, kBindShaderResource, 0, MapType::Read, E_INVALIDARG},
        {"default buffer, discard", Usage::Default, kBindShaderResource, 0, MapType::WriteDiscard, E_INVALIDARG},
        {"immutable buffer", Usage::Immutable, kBindShaderResource, 0, MapType::Read, E_INVALIDARG},
        {"dynamic, discard", Usage::Dynamic, kBindConstantBuffer, W, MapType::WriteDiscard, S_OK},
        {"dynamic, plain write", Usage::Dynamic, kBindConstantBuffer, W, MapType::Write, E_INVALIDARG},
        {"dynamic, read", Usage::Dynamic, kBindConstantBuffer, W, MapType::Read, E_INVALIDARG},
        {"staging R, read", Usage::Staging, 0, R, MapType::Read, S_OK},
        {"staging R, write", Usage::Staging, 0, R, MapType::Write, E_INVALIDARG},
        {"staging R, read-write", Usage::Staging, 0, R, MapType::ReadWrite, E_INVALIDARG},
        {"staging W, write", Usage::Staging, 0, W, MapType::Write, S_OK},
        {"staging W, read", Usage::Staging, 0, W, MapType::Read, E_INVALIDARG},
        {"staging RW, read-write", Usage::Staging, 0, R | W, MapType::ReadWrite, S_OK},
        {"staging RW, discard", Usage::Staging, 0, R | W, MapType::WriteDiscard, E_INVALIDARG},
    };
    Ref<Device> device = MakeDevice();
    DeviceContext* context = device->GetImmediateContext();
    // Initial bytes are passed for all rows because an immutable buffer has to receive its
    // contents when it is created.
    const uint8_t data[48] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        BufferDesc desc;
        desc.ByteWidth = 48;
        desc.Usage = c.BufferUsage;
        desc.BindFlags = c.Bind;
        desc.CPUAccessFlags = c.Cpu;
        // Shader-resource buffers are made structured here: 48 bytes at a stride of 16 give three
        // elements.
        if (c.Bind == kBindShaderResource) {
            desc.MiscFlags = kMiscBufferStructured;
            desc.StructureByteStride = 16;
        }
        Ref<Buffer> buffer = MakeBuffer(device.Get(), desc, data);
        ASSERT_TRUE(buffer);
        // Declared anew for each row, so a pointer left by an earlier successful map cannot
        // satisfy or upset the checks below.
        MappedSubresource mapped;
        EXPECT_EQ(context->Map(buffer.Get(), 0, c.Type, 0, &mapped), c.Expected);
        if (c.Expected == S_OK) {
            EXPECT_NE(mapped.pData, nullptr);
            // A buffer counts as a single row, so its pitch is its full width of 48 bytes.
            EXPECT_EQ(mapped.RowPitch, 48u);
            context->Unmap(buffer.Get(), 0);
        } else {
            EXPECT_EQ(mapped.pData, nullptr);
        }
    }
}

// A second map is refused while the first is open, even one that just reads, and the same call
// succeeds after Unmap.
TEST(CpuDeviceContext, AResourceMapsOnceUntilUnmapped) {
    Ref<Device> device = MakeDevice();
    DeviceContext* context = device->GetImmediateContext();
    Ref<Buffer> staging = MakeBuffer(device.Get(), StagingDesc(64));
    MappedSubresource first, second;
    ASSERT_EQ(context->Map(staging.Get(), 0, MapType::ReadWrite, 0, &first), S_OK);
    EXPECT_EQ(context->Map(staging.Get(), 0, MapType::Read, 0, &second), E_INVALIDARG);
    context->Unmap(staging.Get(), 0);
    EXPECT_EQ(context->Map(staging.Get(), 0, MapType::Read, 0, &second), S_OK);
    context->Unmap(staging.Get(), 0);
    // The buffer is unmapped by now, so the refusal comes from the index: a buffer has subresource
    // 0 and no other.
    EXPECT_EQ(context->Map(staging.Get(), 1, MapType::Read, 0, &second), E_INVALIDARG);
    EXPECT_EQ(context->Map(nullptr, 0, MapType::Read, 0, &second), E_INVALIDARG);
    EXPECT_EQ(context->Map(staging.Get(), 0, MapType::Read, 0, nullptr), E_INVALIDARG);
}

TEST(CpuDeviceContext, WriteDiscardedConstantsReachTheBuffer) {
    Ref<Device> device = MakeDevice();
    DeviceContext* context = device->GetImmediateContext();
    BufferDesc desc;
    desc.ByteWidth = 48;
    desc.Usage = Usage::Dynamic;
    desc.BindFlags = kBindConstantBuffer;
    desc.CPUAccessFlags = kCpuAccessWrite;
    Ref<Buffer> constants = MakeBuffer(device.Get(), desc);
    MappedSubresource mapped;
    ASSERT_EQ(context->Map(constants.Get(), 0, MapType::WriteDiscard, 0, &mapped), S_OK);
    // All 48 bytes are written, since a discarding map gives no promise about what the memory held
    // before.
    std::memset(mapped.pData, 0x5A, 48);
    context->Unmap(constants.Get(), 0);
    // A dynamic buffer refuses a map for reading, as the table above shows, so the bytes are taken
    // from the CPU buffer's own storage.
    const auto* cpu = static_cast<cpu::CpuBuffer*>(constants.Get());
    EXPECT_EQ(std::vector<uint8_t>(cpu->Data(), cpu->Data() + 48), std::vector<uint8_t>(48, 0x5A));
}

TEST(CpuDeviceContext, StagingReadbackRightAfterUploadGivesTheUploadedBytes) {
    Ref<Device> device = MakeDevice();
    std::vector<ParticleRecord> records(37);
    // Gives each record its own position, for example (4, -4, 1, 1) for record 4, so records that
    // were swapped or repeated would show.
    for (size_t i = 0; i < records.size(); ++i)
        records[i].pos = {float(i), -float(i), 0.25f * i, 1.0f};
    Ref<Buffer> uploaded = MakeBuffer(device.Get(), ParticleBufferDesc(37), records.data());
    const std::vector<uint8_t> bytes = ReadBack(device.Get(), uploaded.Get());
    // Asserted before the memcmp, which would otherwise read past the end of a shorter result.
    ASSERT_EQ(bytes.size(), records.size() * sizeof(ParticleRecord));
    EXPECT_EQ(std::memcmp(bytes.data(), records.data(), bytes.size()), 0);
}

// CopyResource returns nothing, so a refused copy can be seen only in the destination, which must
// keep its old bytes whole.
TEST(CpuDeviceContext, CopyResourceNeedsMatchingResources) {
    Ref<Device> device = MakeDevice();
    DeviceContext* context = device->GetImmediateContext();
    // 288 bytes are two particle records of 144 bytes each.
    const std::vector<uint8_t> ones(288, 1);
    Ref<Buffer> source = MakeBuffer(device.Get(), ParticleBufferDesc(2), ones.data());
    Ref<Buffer> smaller = MakeBuffer(device.Get(), ParticleBufferDesc(1));
    Ref<Buffer> same = MakeBuffer(device.Get(), ParticleBufferDesc(2));
    context->CopyResource(smaller.Get(), source.Get());
    // The smaller buffer was created without data and still reads as zeros, so the copy was
    // dropped rather than cut to the 144 bytes that would fit.
    EXPECT_EQ(ReadBack(device.Get(), smaller.Get()), std::vector<uint8_t>(144, 0));
    context->CopyResource(same.Get(), source.Get());
    EXPECT_EQ(ReadBack(device.Get(), same.Get()), ones);

    // A texture is no buffer, and a mapped resource is not copied.
    Texture2DDesc td;
    td.Width = 18;
    td.Height = 1;
    td.Format = Format::R8G8B8A8Unorm;
    td.BindFlags = kBindShaderResource;
    Ref<Texture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(td, nullptr, &texture), S_OK);
    // No check follows this call: it merely has to return without treating the texture as a
    // buffer.
    context->CopyResource(texture.Get(), source.Get());
    Ref<Buffer> staging = MakeBuffer(device.Get(), StagingDesc(288));
    MappedSubresource mapped;
    ASSERT_EQ(context->Map(staging.Get(), 0, MapType::ReadWrite, 0, &mapped), S_OK);
    context->CopyResource(staging.Get(), source.Get());
    // The map is still open here, and the first byte is the buffer's initial 0 rather than the
    // source's 1.
    EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[0], 0);
    context->Unmap(staging.Get(), 0);

    Ref<Buffer> immutable;
    BufferDesc id = ParticleBufferDesc(2);
    id.Usage = Usage::Immutable;
    // An immutable resource cannot be written by a shader, so the bind flags are replaced by the
    // read-only one.
    id.BindFlags = kBindShaderResource;
    // The temporary vector lives until the end of this statement, long enough for the buffer to be
    // created from its sevens.
    immutable = MakeBuffer(device.Get(), id, std::vector<uint8_t>(288, 7).data());
    context->CopyResource(immutable.Get(), source.Get());
    EXPECT_EQ(ReadBack(device.Get(), immutable.Get()), std::vector<uint8_t>(288, 7));
}

// A copy back between copy twins moves only the cells a draw noted; every other way of
// writing either twin (a map for writing, a copy from a third texture) must end the
// pairing, so that the copy back is whole again. The draw is stood in for by what it
// does: note a box, then write inside it.
TEST(CpuDeviceContext, CopiesBetweenTwinsMoveWhatDrawsWroteAndNothingIsLost) {
    Ref<Device> device = MakeDevice();
    DeviceContext* context = device->GetImmediateContext();
    // Both sizes are odd, so cells with an even side cannot tile the picture and those at the
    // right and bottom edges are partly filled.
    constexpr uint32_t kWidth = 203, kHeight = 45;
    const Texture2DDesc staging = StagingFrameDesc(kWidth, kHeight);
    const Texture2DDesc target = TargetFrameDesc(kWidth, kHeight);
    Ref<Texture2D> up, other, back;
    ASSERT_EQ(device->CreateTexture2D(staging, nullptr, &up), S_OK);
    ASSERT_EQ(device->CreateTexture2D(staging, nullptr, &other), S_OK);
    ASSERT_EQ(device->CreateTexture2D(target, nullptr, &back), S_OK);
    // NoteWritten and Row belong to the CPU class and not to the device interface, hence the cast.
    auto* backTexture = static_cast<cpu::CpuTexture2D*>(back.Get());
    // The seed shifts the whole pattern, so fills with seeds 1 to 4 differ in every byte and a
    // single stale cell is enough to fail a comparison. Mapping for writing is also what ends a
    // pairing.
    const auto fill = [&](Texture2D* t, uint8_t seed) {
        MappedSubresource mapped;
        ASSERT_EQ(context->Map(t, 0, MapType::Write, 0, &mapped), S_OK);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth * 4; ++x)
                static_cast<uint8_t*>(mapped.pData)[size_t{y} * mapped.RowPitch + x] = uint8_t(x * 7 + y * 3 + seed);
        context->Unmap(t, 0);
    };
    // Copies rows without their padding, which the test never sets. ASSERT cannot be used in a
    // lambda that returns a value, so a failed map gives an empty vector, which does not equal
    // backBytes().
    const auto bytes = [&](Texture2D* t) {
        MappedSubresource mapped;
        std::vector<uint8_t> out;
        if (context->Map(t, 0, MapType::Read, 0, &mapped) != S_OK) return out;
        for (uint32_t y = 0; y < kHeight; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(mapped.pData) + size_t{y} * mapped.RowPitch;
            out.insert(out.end(), row, row + kWidth * 4);
        }
        context->Unmap(t, 0);
        return out;
    };
    // The box is half open, x0 to x1 and y0 to y1 with the ends left out, at four bytes a texel:
    // the box (202, 44, 203, 45) is the four bytes at offset 808 of row 44.
    const auto draw = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t value) {
        backTexture->NoteWritten(x0, y0, x1, y1);
        for (uint32_t y = y0; y < y1; ++y)
            std::memset(backTexture->Row(y) + x0 * 4, value, (x1 - x0) * 4);
    };
    // The target has no CPU access and cannot be mapped, so its rows are read directly.
    const auto backBytes = [&] {
        std::vector<uint8_t> out;
        for (uint32_t y = 0; y < kHeight; ++y)
            out.insert(out.end(), backTexture->Row(y), backTexture->Row(y) + kWidth * 4);
        return out;
    };

    fill(up.Get(), 1);
    context->CopyResource(back.Get(), up.Get());
    draw(70, 9, 140, 12, 0xA1);   // across cell edges in both directions
    draw(202, 44, 203, 45, 0xA2); // the last texel
    // The two are twins since the copy above, so this one may move just the noted cells. A cell
    // missed here would leave seed-1 bytes in up.
    context->CopyResource(up.Get(), back.Get());
    // Compared through EXPECT_TRUE so that a failure prints the note and not two lists of 36540
    // bytes.
    EXPECT_TRUE(bytes(up.Get()) == backBytes()) << "copy back after draws";

    fill(up.Get(), 2); // the host's next frame: a map for writing ends the pairing
    context->CopyResource(back.Get(), up.Get());
    EXPECT_TRUE(backBytes() == bytes(up.Get())) << "upload after a write";

    draw(0, 0, 5, 5, 0xB1);
    fill(up.Get(), 3); // written while back has noted cells
    // Moving just the noted corner would leave seed-3 bytes in the rest of up, so this copy has to
    // be whole.
    context->CopyResource(up.Get(), back.Get());
    EXPECT_TRUE(bytes(up.Get()) == backBytes()) << "copy back after the twin was written";

    // From here back and other are the twins, and what up holds is an older state of back.
    context->CopyResource(other.Get(), back.Get()); // back pairs with another texture
    draw(100, 20, 110, 30, 0xC1);
    fill(other.Get(), 4);
    // The map for writing in fill ended this pairing as well, so back takes the whole seed-4
    // picture and loses the box drawn above.
    context->CopyResource(back.Get(), other.Get());
    context->CopyResource(up.Get(), back.Get()); // up's pairing with back ended above
    // Up last matched back two steps earlier; it equals other only if the last copy moved the full
    // picture.
    EXPECT_TRUE(bytes(up.Get()) == bytes(other.Get())) << "copy after the pairing moved on";
}

TEST(CpuDeviceContext, TextureRowsRoundTripAtTheirPaddedPitch) {
    Ref<Device> device = MakeDevice();
    DeviceContext* context = device->GetImmediateContext();
    // The taller texture is copied in several pieces, the last one short.
    for (const uint32_t kHeight : {3u, 300u}) {
        SCOPED_TRACE(kHeight);
        constexpr uint32_t kWidth = 801;
        const Texture2DDesc staging = StagingFrameDesc(kWidth, kHeight);
        const Texture2DDesc target = TargetFrameDesc(kWidth, kHeight);
        Ref<Texture2D> up, back, frame;
        ASSERT_EQ(device->CreateTexture2D(staging, nullptr, &up), S_OK);
        ASSERT_EQ(device->CreateTexture2D(staging, nullptr, &back), S_OK);
        ASSERT_EQ(device->CreateTexture2D(target, nullptr, &frame), S_OK);

        MappedSubresource mapped;
        ASSERT_EQ(context->Map(up.Get(), 0, MapType::ReadWrite, 0, &mapped), S_OK);
        // A row holds 801 * 4 = 3204 bytes and the pitch must be larger. Without padding, a copy
        // that assumed tightly packed rows would pass unnoticed.
        EXPECT_GT(mapped.RowPitch, kWidth * 4);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth * 4; ++x)
                static_cast<uint8_t*>(mapped.pData)[size_t{y} * mapped.RowPitch + x] = uint8_t(x * 7 + y);
        context->Unmap(up.Get(), 0);
        // The way a frame takes: staging to target, then target to a second staging texture. That
        // second one starts without the pattern, so neither copy can be skipped or cut short.
        context->CopyResource(frame.Get(), up.Get());
        context->CopyResource(back.Get(), frame.Get());
        ASSERT_EQ(context->Map(back.Get(), 0, MapType::Read, 0, &mapped), S_OK);
        // ASSERT stops at the first wrong byte; the taller texture has 961200 of them to report
        // otherwise.
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth * 4; ++x)
                ASSERT_EQ(static_cast<uint8_t*>(mapped.pData)[size_t{y} * mapped.RowPitch + x], uint8_t(x * 7 + y));
        context->Unmap(back.Get(), 0);
    }
}

// A depth texture with a view, and its bytes read the way a host reads them: copied
// into a staging texture and mapped, padding included.
struct DepthFixture {
    const uint32_t Width, Height;
    // Members are initialised in the order they are declared, and Context is fetched from Dev, so
    // Dev has to stay above it.
    Ref<Device> Dev = MakeDevice();
    DeviceContext* Context = Dev->GetImmediateContext();
    Ref<Texture2D> Depth, Staging;
    Ref<DepthStencilView> View;

    explicit DepthFixture(uint32_t width = 3, uint32_t height = 2) : Width(width), Height(height) {
        Texture2DDesc desc;
        desc.Width = width;
        desc.Height = height;
        desc.Format = Format::D24UnormS8Uint;
        desc.BindFlags = kBindDepthStencil;
        // EXPECT is used because ASSERT returns from its function, which a constructor does not
        // allow.
        EXPECT_EQ(Dev->CreateTexture2D(desc, nullptr, &Depth), S_OK);
        EXPECT_EQ(Dev->CreateDepthStencilView(Depth.Get(), &View), S_OK);
        // The same description is reused with other usage, bind and access flags, so size and
        // format match and copies work in both directions.
        desc.BindFlags = 0;
        desc.Usage = Usage::Staging;
        desc.CPUAccessFlags = kCpuAccessRead | kCpuAccessWrite;
        EXPECT_EQ(Dev->CreateTexture2D(desc, nullptr, &Staging), S_OK);
    }
    cpu::CpuTexture2D& DepthTexture() { return *static_cast<cpu::CpuTexture2D*>(Depth.Get()); }
    // Texels uses this pitch to index bytes read from the staging texture, so it relies on both
    // textures having the same row layout.
    uint32_t Pitch() { return DepthTexture().RowPitch(); }
    // Every byte of the depth texture.
    std::vector<uint8_t> Bytes() {
        // The copy also has any clear still pending written into the depth texture, so reading
        // through here ends the deferral that HasPendingClear reports.
        Context->CopyResource(Staging.Get(), Depth.Get());
        MappedSubresource mapped;
        EXPECT_EQ(Context->Map(Staging.Get(), 0, MapType::Read, 0, &mapped), S_OK);
        const auto* p = static_cast<const uint8_t*>(mapped.pData);
        std::vector<uint8_t> out(p, p + mapped.DepthPitch);
        Context->Unmap(Staging.Get(), 0);
        return out;
    }
    // Gives the texels alone, row by row, with the depth in the low 24 bits and the stencil in the
    // top 8. Texel (2, 1) is taken from byte Pitch() + 8.
    std::vector<uint32_t> Texels() {
        const std::vector<uint8_t> bytes = Bytes();
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < Height; ++y)
            for (uint32_t x = 0; x < Width; ++x) {
                uint32_t v;
                std::memcpy(&v, &bytes[size_t{y} * Pitch() + 4 * x], 4);
                out.push_back(v);
            }
        return out;
    }
    // Writes every byte of the depth texture, padding included, through the staging texture.
    void SetBytes(const std::vector<uint8_t>& bytes) {
        MappedSubresource mapped;
        ASSERT_EQ(Context->Map(Staging.Get(), 0, MapType::Write, 0, &mapped), S_OK);
        // Checked before the memcpy, which would otherwise run past the mapping or leave its end
        // unwritten.
        ASSERT_EQ(mapped.DepthPitch, bytes.size());
        std::memcpy(mapped.pData, bytes.data(), bytes.size());
        // The unmap has to come before the copy, since a mapped resource is not copied.
        Context->Unmap(Staging.Get(), 0);
        Context->CopyResource(Depth.Get(), Staging.Get());
    }
};

TEST(CpuDeviceContext, ClearDepthStencilViewWritesTheChosenParts) {
    DepthFixture f;
    f.Context->ClearDepthStencilView(f.View.Get(), kClearStencil, 0.0f, 0x7F);
    // The fixture's texture has 3 x 2 = 6 texels. Their depth bits are still zero, because the
    // depth argument counts only when kClearDepth is given.
    EXPECT_EQ(f.Texels(), std::vector<uint32_t>(6, 0x7F000000u));
    f.Context->ClearDepthStencilView(f.View.Get(), kClearDepth, 1.0f, 0);
    // Depth 1.0 becomes 0xFFFFFF. The stencil stays 0x7F although 0 was passed, as its flag is not
    // set.
    EXPECT_EQ(f.Texels(), std::vector<uint32_t>(6, 0x7FFFFFFFu));
    f.Context->ClearDepthStencilView(f.View.Get(), kClearDepth | kClearStencil, 0.5f, 1);
    EXPECT_EQ(f.Texels(), std::vector<uint32_t>(6, 0x01000000u | cpu::DepthToUnorm24(0.5f)));
    EXPECT_FLOAT_EQ(cpu::Unorm24ToDepth(f.Texels()[0]), 0.5f);
}

TEST(CpuDeviceContext, DeferredDepthClearsGiveTheBytesOfClearsWrittenAtOnce) {
    // Clears queued back to back before anything reads them, over texels that differ and
    // row padding that holds bytes of its own: the outcome is each clear applied in turn
    // to the texels only. The larger texture is written in several pieces of rows.
    struct Clear {
        uint32_t Flags;
        float Depth;
        uint8_t Stencil;
    };
    struct Case {
        const char* What;
        std::vector<Clear> Clears;
    };
    // The lists mix clears that add up with clears that replace one another. In the fourth, 0.125
    // wins for depth while the stencil stays 0xA5 from the middle clear, because the last one does
    // not have the stencil flag. The clear with no flags must change nothing.
    const Case cases[] = {
        {"depth only", {{kClearDepth, 1.0f, 0}}},
        {"stencil only", {{kClearStencil, 0.0f, 0x3C}}},
        {"stencil, then depth", {{kClearStencil, 0.0f, 0x3C}, {kClearDepth, 0.25f, 9}}},
        {"depth, then both, then depth",
         {{kClearDepth, 0.75f, 0}, {kClearDepth | kClearStencil, 0.5f, 0xA5}, {kClearDepth, 0.125f, 1}}},
        {"both, then stencil", {{kClearDepth | kClearStencil, 0.0f, 7}, {kClearStencil, 1.0f, 0xFF}}},
        {"neither part", {{0, 0.5f, 3}}},
    };
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{3, 2}, {301, 500}})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.What + std::string(" at ") + std::to_string(width) + "x" + std::to_string(height));
            DepthFixture f(width, height);
            std::vector<uint8_t> bytes(size_t{f.Pitch()} * height);
            // The step of 37 is odd, so any 256 bytes in a row are all different. Neighbouring
            // texels and the padding therefore start out distinct.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i * 37 + 11);
            f.SetBytes(bytes);
            // The model starts from the same bytes and its loops stop at the width, so the padding
            // is expected to come back untouched.
            std::vector<uint8_t> expected = bytes;
            for (const Clear& clear : c.Clears) {
                f.Context->ClearDepthStencilView(f.View.Get(), clear.Flags, clear.Depth, clear.Stencil);
                for (uint32_t y = 0; y < height; ++y)
                    for (uint32_t x = 0; x < width; ++x) {
                        uint8_t* p = &expected[size_t{y} * f.Pitch() + 4 * x];
                        uint32_t texel;
                        std::memcpy(&texel, p, 4);
                        // Each part is replaced under its own mask, and the two tests are
                        // independent so that a clear with both flags changes both.
                        if (clear.Flags & kClearDepth)
                            texel = (texel & ~cpu::kDepthMask) | cpu::DepthToUnorm24(clear.Depth);
                        if (clear.Flags & kClearStencil)
                            texel = (texel & cpu::kDepthMask) | uint32_t{clear.Stencil} << 24;
                        std::memcpy(p, &texel, 4);
                    }
            }
            // The first read after the whole list, so the clears can still be waiting together
            // when this copy asks for the bytes.
            EXPECT_EQ(f.Bytes(), expected);
        }
}

TEST(CpuDeviceContext, CopyIntoADepthTextureReplacesAClearNotYetWritten) {
    DepthFixture f;
    f.Context->ClearDepthStencilView(f.View.Get(), kClearDepth | kClearStencil, 0.5f, 0x11);
    // Covers the padding too, so the comparison below takes in the full extent of the copy.
    const std::vector<uint8_t> copied(size_t{f.Pitch()} * f.Height, 0x42);
    // SetBytes copies over the whole depth texture while the clear may still be pending. If the
    // clear were written afterwards, 0.5 and 0x11 would appear in place of 0x42.
    f.SetBytes(copied);
    EXPECT_EQ(f.Bytes(), copied);
    // A clear after the copy still reaches the texels.
    f.Context->ClearDepthStencilView(f.View.Get(), kClearStencil, 0.0f, 0x99);
    // The new stencil 0x99 takes the top byte, and the copied depth 0x424242 stays below it.
    EXPECT_EQ(f.Texels(), std::vector<uint32_t>(6, 0x99424242u));
}

// A pending clear may wait through a draw that does not look at depth, but must be in the texels
// before one that does.
TEST(CpuDeviceContext, DrawWritesAPendingDepthClearOnlyWhenItTestsDepth) {
    struct Case {
        const char* What;
        bool BindState;
        bool DepthEnable;
        bool StaysPending;
    };
    const Case cases[] = {
        {"depth test off, as the engine draws", true, false, true},
        {"depth test on", true, true, false},
        {"no state: the default tests depth", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        DepthFixture f;
        Ref<VertexShader> vs;
        ASSERT_EQ(f.Dev->CreateVertexShader(&programs::kBillboardVertexBlob, sizeof(programs::ProgramBlob), &vs), S_OK);
        Ref<DepthStencilState> state;
        DepthStencilDesc desc;
        desc.DepthEnable = c.DepthEnable;
        desc.DepthWriteMask = c.DepthEnable ? 1 : 0;
        desc.DepthFunc = c.DepthEnable ? uint32_t(cpu::Comparison::Less) : 0;
        ASSERT_EQ(f.Dev->CreateDepthStencilState(desc, &state), S_OK);
        f.Context->VSSetShader(vs.Get());
        f.Context->IASetPrimitiveTopology(PrimitiveTopology::PointList);
        f.Context->OMSetRenderTargets(0, nullptr, f.View.Get());
        // A null state selects the default one, which tests depth, so the third case must behave
        // like the second.
        f.Context->OMSetDepthStencilState(c.BindState ? state.Get() : nullptr, 0);
        f.Context->ClearDepthStencilView(f.View.Get(), kClearDepth, 0.5f, 0);
        f.Context->Draw(1, 0);
        // Checked before Texels, whose copy would write the clear and hide whether the draw had
        // done so.
        EXPECT_EQ(f.DepthTexture().HasPendingClear(), c.StaysPending);
        // The same texels are expected in all three cases: whether the clear waited cannot be seen
        // in what is read back.
        EXPECT_EQ(f.Texels(), std::vector<uint32_t>(6, cpu::DepthToUnorm24(0.5f)));
        EXPECT_FALSE(f.DepthTexture().HasPendingClear());
    }
}

TEST(CpuDeviceContext, OutputMergerStateReadsBackWhatIsBound) {
    Ref<Device> device = MakeDevice();
    DeviceContext* context = device->GetImmediateContext();
    BlendBinding blend;
    // With nothing set, the binding has no state and a sample mask with all bits on.
    context->OMGetBlendState(&blend);
    EXPECT_FALSE(blend.State);
    EXPECT_EQ(blend.SampleMask, 0xFFFFFFFFu);

    Ref<BlendState> state;
    ASSERT_EQ(device->CreateBlendState(BlendDesc{}, &state), S_OK);
    const float factor[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    context->OMSetBlendState(state.Get(), factor, 0x0F);
    // Kept for comparing addresses only; it holds no reference.
    BlendState* raw = state.Get();
    state.Reset(); // the binding keeps it alive
    context->OMGetBlendState(&blend);
    EXPECT_EQ(blend.State.Get(), raw);
    EXPECT_EQ(blend.Factor[2], 0.3f);
    EXPECT_EQ(blend.SampleMask, 0x0Fu);
    // A null factor stands for ones, which the check of Factor[0] below confirms.
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    // A second binding is used for this query so that blend keeps the handle it was given, which
    // the last blend check needs.
    BlendBinding cleared;
    context->OMGetBlendState(&cleared);
    EXPECT_FALSE(cleared.State);
    EXPECT_EQ(cleared.Factor[0], 1.0f);
    EXPECT_TRUE(blend.State); // the handle handed out holds its own reference

    Ref<DepthStencilState> ds;
    ASSERT_EQ(device->CreateDepthStencilState(DepthStencilDesc{}, &ds), S_OK);
    context->OMSetDepthStencilState(ds.Get(), 3);
    DepthStencilBinding depth;
    context->OMGetDepthStencilState(&depth);
    EXPECT_EQ(depth.State, ds);
    EXPECT_EQ(depth.StencilRef, 3u);
}

using testing::CpuDeviceDispatch;

// One group runs 128 threads while the views cover 100 records. The 28 threads beyond the views
// must leave the output as it was.
TEST_F(CpuDeviceDispatch, OneGroupOverAHundredRecordsChangesExactlyThose) {
    const std::vector<ParticleRecord> input = MovingParticles(128);
    // Each pair is a view's first element and its element count, for the input and then for the
    // output.
    const BoundUpdate bound = BindUpdate(input, {0, 100}, {0, 100});
    m_Context->Dispatch(1, 1, 1);

    const std::vector<ParticleRecord> result = ReadRecords(m_Device.Get(), bound.Out.Get());
    // One sentinel is enough, since the output starts out filled with that same record.
    const std::vector<ParticleRecord> sentinel = Sentinels(1);
    for (uint32_t i = 0; i < 128; ++i) {
        SCOPED_TRACE(i);
        if (i < 100) {
            const ParticleRecord expected = UpdateParticle(input[i], kGravity);
            // Guards the test itself: if the update left a record as it was, the comparison below
            // could not tell an update from a plain copy.
            ASSERT_FALSE(SameBytes(expected, input[i])) << "the tick must change a moving particle";
            EXPECT_TRUE(SameBytes(result[i], expected));
        } else {
            EXPECT_TRUE(SameBytes(result[i], sentinel[0]));
        }
    }
}

TEST_F(CpuDeviceDispatch, TheGroupCountIsTheCallers) {
    const std::vector<ParticleRecord> input = MovingParticles(300);
    const BoundUpdate bound = BindUpdate(input, {0, 300}, {0, 300});
    const std::vector<ParticleRecord> sentinel = Sentinels(1);

    // A zero in one dimension means no groups at all, so the output must still hold its sentinels.
    m_Context->Dispatch(0, 1, 1);
    for (const ParticleRecord& r : ReadRecords(m_Device.Get(), bound.Out.Get()))
        ASSERT_TRUE(SameBytes(r, sentinel[0]));

    m_Context->Dispatch(2, 1, 1); // 256 of 300 threads
    const std::vector<ParticleRecord> result = ReadRecords(m_Device.Get(), bound.Out.Get());
    for (uint32_t i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        // Records 256 to 299 would need a third group. They lie inside the views, yet the device
        // does not add the group by itself.
        EXPECT_TRUE(SameBytes(result[i], i < 256 ? UpdateParticle(input[i], kGravity) : sentinel[0]));
    }
}

// Thread numbers count from the start of each view: thread 0 reads input 10 and writes output 5,
// and thread 19 reads 29 and writes 24. Threads 20 to 29 still have input, but their output falls
// outside the view and is dropped.
TEST_F(CpuDeviceDispatch, ViewsBindTheirElementRanges) {
    const std::vector<ParticleRecord> input = MovingParticles(40);
    const BoundUpdate bound = BindUpdate(input, {10, 30}, {5, 20});
    m_Context->Dispatch(1, 1, 1);
    const std::vector<ParticleRecord> result = ReadRecords(m_Device.Get(), bound.Out.Get());
    const std::vector<ParticleRecord> sentinel = Sentinels(1);
    for (uint32_t i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const bool written = i >= 5 && i < 25;
        EXPECT_TRUE(SameBytes(result[i], written ? UpdateParticle(input[i - 5 + 10], kGravity) : sentinel[0]));
    }
}

TEST_F(CpuDeviceDispatch, ResultsDoNotDependOnTheWorkerCount) {
    constexpr uint32_t kCount = 20000;
    const std::vector<ParticleRecord> input = MovingParticles(kCount);
    std::vector<ParticleRecord> expected(kCount);
    // The expected records come from one direct call over the whole array, with no device or
    // groups involved.
    UpdateParticles(input.data(), expected.data(), kCount, kGravity);
    // The 0 stands for no limit, which leaves the worker count to the library.
    for (size_t workers : {size_t{1}, size_t{3}, size_t{0}}) {
        SCOPED_TRACE(workers);
        // The limit lasts as long as the object does. Held by a pointer inside the loop, it can be
        // left out for the 0 case and is gone before the next count is tried.
        std::unique_ptr<tbb::global_control> limit;
        if (workers)
            limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, workers);
        const BoundUpdate bound = BindUpdate(input, {0, kCount}, {0, kCount});
        // Rounds up to whole groups: (20000 + 127) / 128 = 157, which gives 20096 threads, 96 more
        // than there are records.
        m_Context->Dispatch((kCount + 127) / 128, 1, 1);
        const std::vector<uint8_t> bytes = ReadBack(m_Device.Get(), bound.Out.Get());
        ASSERT_EQ(bytes.size(), expected.size() * sizeof(ParticleRecord));
        EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), bytes.size()), 0);
    }
}

TEST_F(CpuDeviceDispatch, ABufferBoundForWritingIsNotReadInTheSameDispatch) {
    const std::vector<ParticleRecord> input = MovingParticles(16);
    Ref<Buffer> both = MakeBuffer(m_Device.Get(), ParticleBufferDesc(16), input.data());
    // Both views cover the same 16 records, so the conflict spans the whole buffer and each record
    // in it is rewritten.
    Ref<ShaderResourceView> srv = Srv(both.Get(), 0, 16);
    Ref<UnorderedAccessView> uav = Uav(both.Get(), 0, 16);
    Bind(srv.Get(), uav.Get());
    m_Context->Dispatch(1, 1, 1);
    // The read view is dropped for the dispatch, so every record is computed from zeros.
    const ParticleRecord fromZeros = UpdateParticle(ParticleRecord{}, kGravity);
    for (const ParticleRecord& r : ReadRecords(m_Device.Get(), both.Get()))
        EXPECT_TRUE(SameBytes(r, fromZeros));
}

TEST_F(CpuDeviceDispatch, NothingRunsWithoutAProgram) {
    const BoundUpdate bound = BindUpdate(MovingParticles(8), {0, 8}, {0, 8});
    m_Context->CSSetShader(nullptr);
    m_Context->Dispatch(1, 1, 1);
    // The program is bound again, so the next dispatch can be refused for its group count alone.
    m_Context->CSSetShader(m_Update.Get());
    // One group over the limit drops the whole dispatch instead of cutting it down to the limit;
    // otherwise the eight records would have been updated.
    m_Context->Dispatch(cpu::kMaxDispatchGroups + 1, 1, 1);
    const std::vector<ParticleRecord> sentinel = Sentinels(1);
    // Read once after both attempts, so a write by either of them would show.
    for (const ParticleRecord& r : ReadRecords(m_Device.Get(), bound.Out.Get()))
        EXPECT_TRUE(SameBytes(r, sentinel[0]));
}

} // namespace
} // namespace lumivo::device
