// The host's frame into the back buffer and back out, at sizes whose rows are padded
// and that are copied in several pieces, on one worker and on several.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstring>
#include <vector>

#include "device/Device.h"
#include "render/FrameCompositor.h"

namespace lumivo {
namespace {

using namespace device;

// Members are destroyed in reverse order, so the compositor and the textures go before the device
// they came from. Context is a plain pointer obtained from Dev.
struct CompositorFixture {
    uint32_t Width, Height;
    Ref<Device> Dev;
    DeviceContext* Context = nullptr;
    Ref<Texture2D> BackBuffer, Probe;
    FrameCompositor Compositor;

    CompositorFixture(uint32_t width, uint32_t height) : Width(width), Height(height) {
        // A constructor cannot use the ASSERT macros, which return from the function, so failures
        // here are reported and the test carries on.
        EXPECT_EQ(CreateDevice(DeviceCreateOptions{}, &Dev), S_OK);
        Context = Dev->GetImmediateContext();
        Texture2DDesc desc;
        desc.Width = width;
        desc.Height = height;
        desc.Format = Format::R8G8B8A8UnormSrgb;
        desc.BindFlags = kBindRenderTarget | kBindShaderResource;
        EXPECT_EQ(Dev->CreateTexture2D(desc, nullptr, &BackBuffer), S_OK);
        // The probe reuses the description, so its size and format match the back buffer for
        // CopyResource. Only its usage, bind and access flags change, to let the CPU map it.
        desc.BindFlags = 0;
        desc.Usage = Usage::Staging;
        desc.CPUAccessFlags = kCpuAccessRead | kCpuAccessWrite;
        EXPECT_EQ(Dev->CreateTexture2D(desc, nullptr, &Probe), S_OK);
        EXPECT_TRUE(Compositor.Prepare(Dev.Get(), BackBuffer.Get(), width, height));
    }

    // The back buffer's texels, rows packed.
    std::vector<uint8_t> BackBufferBytes() {
        Context->CopyResource(Probe.Get(), BackBuffer.Get());
        MappedSubresource mapped;
        EXPECT_EQ(Context->Map(Probe.Get(), 0, MapType::Read, 0, &mapped), S_OK);
        std::vector<uint8_t> out(size_t(Width) * Height * 4);
        // Rows are copied one by one because RowPitch may exceed Width * 4: at width 801 a row
        // holds 3204 bytes of texels, and any padding after them must not reach the result.
        for (uint32_t y = 0; y < Height; ++y)
            std::memcpy(&out[size_t(y) * Width * 4],
                        static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch, size_t(Width) * 4);
        Context->Unmap(Probe.Get(), 0);
        return out;
    }
};

std::vector<uint8_t> Pattern(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    // The first term alone repeats every 256 bytes, so at width 640, with 2560 bytes a row, all
    // rows would be equal and a misplaced row would go unnoticed. The second term shifts the
    // sequence by one every 4093 bytes.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 131 + i / 4093);
    return bytes;
}

TEST(FrameCompositor, FramesTravelWholeThroughTheBackBuffer) {
    struct Size {
        uint32_t Width, Height;
    };
    // One piece; several with the last one short; padded rows over several pieces.
    for (const Size size : {Size{5, 3}, Size{640, 300}, Size{801, 123}})
        for (const int workers : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << size.Width << "x" << size.Height << " on " << workers << " workers");
            // Declared before the fixture, so the limit outlasts all of the fixture's work, and is
            // lifted at the end of each round.
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, workers);
            CompositorFixture f(size.Width, size.Height);
            const std::vector<uint8_t> host = Pattern(size.Width, size.Height);
            FrameBytes frame;
            frame.Width = size.Width;
            frame.Height = size.Height;
            frame.Source = host.data();
            // The filler makes bytes that ReadBack leaves unwritten show up in the comparison.
            std::vector<uint8_t> out(host.size(), 0xEE);
            frame.Destination = out.data();
            f.Compositor.Upload(f.Context, f.BackBuffer.Get(), frame);
            // Checking the back buffer between the two calls keeps an error in Upload from being
            // cancelled by the opposite one in ReadBack.
            EXPECT_EQ(f.BackBufferBytes(), host);
            f.Compositor.ReadBack(f.Context, f.BackBuffer.Get(), frame);
            EXPECT_EQ(out, host);

            // Without a host frame the back buffer starts transparent black.
            frame.Source = nullptr;
            // Both the back buffer and out still hold the pattern here, so zeros can only come
            // from these two calls.
            f.Compositor.Upload(f.Context, f.BackBuffer.Get(), frame);
            f.Compositor.ReadBack(f.Context, f.BackBuffer.Get(), frame);
            EXPECT_EQ(out, std::vector<uint8_t>(host.size(), 0));
        }
}

} // namespace
} // namespace lumivo
