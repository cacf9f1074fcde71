// Texture loading: an image file becomes an immutable linear texture in the frame's channel
// order (blue first) with its view;
// whatever the image layer refuses gives no texture and the result code of its fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "device/Device.h"
#include "device/WideText.h"
#include "device/cpu/CpuResources.h"
#include "framework/TextureLoader.h"
#include "image/ImageTestSupport.h"

namespace lumivo::device {
namespace {

namespace fs = std::filesystem;
using image::Bytes;

// Loads image files through the framework and compares the resulting texture, or the result code,
// with what the file should give. The fixture owns a temporary directory and a device; tests write
// encoded bytes there, or take a stored fixture, and pass the wide path to the loader. Loaded
// textures cannot be mapped directly, so a helper copies them to a staging texture and returns
// tightly packed texels. Failure cases also check that no view is handed out.
class TextureLoader : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumivo-images-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        ASSERT_EQ(CreateDevice(DeviceCreateOptions{}, &m_Device), S_OK);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    std::wstring Write(const std::string& name, const Bytes& bytes) {
        const fs::path path = m_Dir / name;
        // The temporary stream is closed before the path is returned, so the loader sees the whole
        // file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return WidePath(path);
    }
    static std::wstring WidePath(const fs::path& path) {
        std::wstring w;
        EXPECT_TRUE(Utf8ToWide(path.string(), &w));
        return w;
    }

    // The texels of a loaded view, read through a staging copy.
    Bytes Texels(ShaderResourceView* view, Texture2DDesc* desc) {
        const auto* srv = static_cast<cpu::CpuShaderResourceView*>(view);
        auto* texture = static_cast<Texture2D*>(srv->Data().Texture);
        *desc = texture->GetDesc();
        // Keeps the size and format, which the copy needs to match, and changes only the usage,
        // binding and access. A staging texture may have no bind flags.
        Texture2DDesc stagingDesc = *desc;
        stagingDesc.Usage = Usage::Staging;
        stagingDesc.BindFlags = 0;
        stagingDesc.CPUAccessFlags = kCpuAccessRead;
        Ref<Texture2D> staging;
        EXPECT_EQ(m_Device->CreateTexture2D(stagingDesc, nullptr, &staging), S_OK);
        DeviceContext* context = m_Device->GetImmediateContext();
        context->CopyResource(staging.Get(), texture);
        MappedSubresource mapped;
        Bytes out;
        // An empty result makes the caller's comparison fail instead of reading through an unset
        // pointer.
        if (context->Map(staging.Get(), 0, MapType::Read, 0, &mapped) != S_OK) return out;
        for (uint32_t y = 0; y < desc->Height; ++y) {
            // Rows may be padded, so each starts at a multiple of RowPitch and only Width * 4
            // bytes are taken: 28 for a 7-texel row.
            const auto* row = static_cast<const uint8_t*>(mapped.pData) + size_t{y} * mapped.RowPitch;
            out.insert(out.end(), row, row + desc->Width * 4);
        }
        context->Unmap(staging.Get(), 0);
        return out;
    }

    fs::path m_Dir;
    Ref<Device> m_Device;
};

TEST_F(TextureLoader, LoadsAnImmutableLinearRgbaTextureAndItsView) {
    Ref<ShaderResourceView> view;
    const Bytes png = image::EncodePng(2, 2, 4, image::kRgba2x2);
    ASSERT_EQ(LoadTextureFromFile(m_Device.Get(), Write("p.png", png).c_str(), &view), S_OK);
    ASSERT_TRUE(view);
    Texture2DDesc desc;
    // In the host frame's order, blue first, so that each channel lands in its own frame byte.
    Bytes frameOrder(image::kRgba2x2, image::kRgba2x2 + 16);
    for (size_t i = 0; i < frameOrder.size(); i += 4)
        std::swap(frameOrder[i], frameOrder[i + 2]);
    EXPECT_EQ(Texels(view.Get(), &desc), frameOrder);
    // The format name says red first, but the bytes checked above are blue first, so the name
    // alone does not give the channel order.
    EXPECT_EQ(desc.Format, Format::R8G8B8A8Unorm);
    EXPECT_EQ(desc.Usage, Usage::Immutable);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 2u);

    // Every format reaches the same texture (a top-down file as any other).
    for (const char* name : {"progressive.jpg", "rle8.bmp", "rle32.tga", "interlaced.gif"}) {
        SCOPED_TRACE(name);
        Ref<ShaderResourceView> other;
        ASSERT_EQ(LoadTextureFromFile(m_Device.Get(), WidePath(image::FixturePath(name)).c_str(), &other), S_OK);
        // The fixtures are 7 x 5, so 140 bytes are expected; only the size is compared, not the
        // colours.
        EXPECT_EQ(Texels(other.Get(), &desc).size(), 7u * 5u * 4u);
    }
}

TEST_F(TextureLoader, RefusedFilesGiveNoTextureAndTheirResultCode) {
    fs::create_directories(m_Dir / "dir.png");
    const Bytes png = image::EncodePng(2, 2, 4, image::kRgba2x2);
    struct Case {
        const char* What;
        std::wstring Path;
        Result Expected;
    };
    // The files are written while this array is initialised, so they exist before the loop. The
    // oversized one is only a header claiming 20000 x 20000, which at 4 bytes a texel would need
    // 1.6 billion bytes.
    const Case cases[] = {
        {"not an image", Write("text.png", Bytes{'h', 'i', '\n'}), E_FAIL},
        {"truncated", Write("cut.png", Bytes(png.begin(), png.begin() + png.size() / 2)), E_FAIL},
        {"too large", Write("huge.png", image::PngHeaderOnly(20000, 20000)), E_OUTOFMEMORY},
        {"a directory", WidePath(m_Dir / "dir.png"), E_FAIL},
        {"missing", WidePath(m_Dir / "missing.png"), E_FAIL},
        {"no name", std::wstring(), E_FAIL},
        {"not valid text", std::wstring(1, wchar_t(0xD800)), E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A new reference per case, so a view left from an earlier one cannot hide a result.
        Ref<ShaderResourceView> view;
        EXPECT_EQ(LoadTextureFromFile(m_Device.Get(), c.Path.c_str(), &view), c.Expected);
        EXPECT_FALSE(view);
    }
    Ref<ShaderResourceView> view;
    EXPECT_EQ(LoadTextureFromFile(nullptr, L"x.png", &view), E_INVALIDARG);
    // A null name is a bad argument, unlike the empty name above, which gives E_FAIL as a missing
    // file does.
    EXPECT_EQ(LoadTextureFromFile(m_Device.Get(), nullptr, &view), E_INVALIDARG);
}

} // namespace
} // namespace lumivo::device
