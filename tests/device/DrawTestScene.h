// A small scene for draw-pipeline tests: a render target, particle records, the
// colour stream, the billboard programs and their constants, bound into a
// CpuDrawState by hand so that tests need no device or context.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "device/cpu/pipeline/CpuDrawPipeline.h"
#include "device/cpu/pipeline/CpuDrawState.h"
#include "device/cpu/pipeline/DrawWorkspace.h"
#include "programs/ProgramData.h"

namespace lumivo::test {

namespace dc = lumivo::device::cpu;
namespace dv = lumivo::device;

template <class T, class... Args> dv::Ref<T> MakeObject(Args&&... args) {
    return dv::Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}

// A texture from packed rows (width x texel size bytes each); rows are padded to the
// device's row pitch.
inline dv::Ref<dc::CpuTexture2D> MakeTexture(uint32_t width, uint32_t height, dv::Format format,
                                             const std::vector<uint8_t>& packed = {}) {
    dv::Texture2DDesc desc;
    desc.Width = width;
    desc.Height = height;
    desc.Format = format;
    // The device pitch can exceed the packed row, so source and destination step by different
    // strides in the copy below. A 7 texel wide RGBA8 row is 28 bytes; whatever the pitch adds
    // after it stays zero.
    const uint32_t pitch = dc::TextureRowPitch(width, format);
    std::vector<uint8_t> bytes(size_t(pitch) * height, 0);
    const size_t row = size_t(width) * dv::FormatBytes(format);
    // Without packed bytes the texture stays all zero. Otherwise packed must hold at least height
    // times row bytes, as the loop does not check its size.
    if (!packed.empty())
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(bytes.data() + size_t(y) * pitch, &packed[y * row], row);
    return MakeObject<dc::CpuTexture2D>(desc, pitch, std::move(bytes));
}

// The view takes its format from the texture, so an sRGB texture gets an sRGB view.
inline dv::Ref<dc::CpuShaderResourceView> MakeTextureView(const dv::Ref<dc::CpuTexture2D>& texture) {
    dc::CpuViewData data;
    data.Resource = texture;
    data.Texture = texture.Get();
    data.Format = texture->GetFormat();
    return MakeObject<dc::CpuShaderResourceView>(std::move(data));
}

// The bytes are copied, so the caller may change or free its data once this returns.
inline dv::Ref<dc::CpuBuffer> MakeBuffer(const void* data, size_t size, uint32_t bindFlags) {
    dv::BufferDesc desc;
    desc.ByteWidth = uint32_t(size);
    desc.BindFlags = bindFlags;
    std::vector<uint8_t> bytes(size);
    // An empty vector may hand over a null data pointer, which must not reach memcpy even for zero
    // bytes.
    if (size) std::memcpy(bytes.data(), data, size);
    return MakeObject<dc::CpuBuffer>(desc, std::move(bytes));
}

// A live particle at full fade: 1000 ms left of a 2000 ms life.
inline ParticleRecord MakeParticle(float x, float y, float z, float size) {
    // Value initialisation zeroes the fields not set below, so a test that needs others, such as
    // ImageIndex, sets them on the returned record.
    ParticleRecord r{};
    r.pos = {x, y, z, 0.0f};
    r.life = {1000.0f, 0.0f, 2000.0f, 0.0f};
    r.particleSize = {size, size, 0.0f, 0.0f};
    r.particleAlpha = {1.0f, 0.0f, 0.0f, 0.0f};
    return r;
}

using Pixel = std::array<uint8_t, 4>;

// Row-major, element (row, column) at m[row * 4 + column], for row vectors multiplied from the
// left: a translation sits in m[12] to m[14].
struct Matrix {
    float m[16];
};

// With row vectors the product applies a first and then b, so the order of the arguments matters.
inline Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s = s + a.m[i * 4 + k] * b.m[k * 4 + j];
            r.m[i * 4 + j] = s;
        }
    return r;
}

// Setters edit State and the two constant structs; the structs reach the programs only when Draw
// copies them into buffers. The pixel helpers assume a target format of four bytes per pixel.
// Particles must be set before the Draw overload that takes only a path, or it draws zero
// vertices.
class DrawScene {
  public:
    DrawScene(uint32_t width, uint32_t height, dv::Format format = dv::Format::R8G8B8A8UnormSrgb)
        : m_Width(width), m_Height(height) {
        m_Target = MakeTexture(width, height, format);
        State.RenderTarget = MakeObject<dc::CpuRenderTargetView>(m_Target);
        State.Viewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
        State.HasViewport = true;
        State.Topology = dv::PrimitiveTopology::PointList;
        State.VertexShader = MakeObject<dc::CpuVertexShader>(programs::ProgramId::BillboardVertex);
        State.GeometryShader = MakeObject<dc::CpuGeometryShader>(programs::ProgramId::BillboardGeometry);
        State.PixelShader = MakeObject<dc::CpuPixelShader>(programs::ProgramId::BillboardPixel);
        // The one vertex input is four floats, which matches the Float4 colours that SetParticles
        // puts in vertex buffer 0. Positions come from the particle view instead.
        State.InputLayout = MakeObject<dc::CpuInputLayout>(
            std::vector<dc::CpuInputLayout::Element>{{0, dv::Format::R32G32B32A32Float, 0, 0}});
        // An explicit state object is needed here, because a null depth state stands for the
        // default one, with test and writes on.
        dv::DepthStencilDesc off; // depth and stencil off, as the engine binds it
        State.DepthStencilState = MakeObject<dc::CpuDepthStencilState>(off);
        SetOrthoCamera();
        Pixels.m_Extend = {0.0f, 0.0f, 0.0f, 0.0f};
        Geometry.m_ExternalAlpha = {1.0f, 0.0f, 0.0f, 0.0f};
        SetBlend(Blending::Normal);
    }

    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }
    dc::CpuTexture2D& Target() { return *m_Target; }

    // World units are pixels, y up, the view looking down -z with right = +x: the
    // screen position (sx, sy) is the world point (sx, height - sy). Clip z 0.5, w 1.
    void SetOrthoCamera() {
        // For a 200 x 100 target, screen (50, 30) is world (50, 70): clip x = 2 * 50 / 200 - 1 =
        // -0.5 and clip y = 2 * 70 / 100 - 1 = 0.4, which the viewport maps back to (50, 30).
        // m[10] stays 0, so a particle's z does not change its depth.
        Matrix wvp{};
        wvp.m[0] = 2.0f / float(m_Width);
        wvp.m[5] = 2.0f / float(m_Height);
        wvp.m[12] = -1.0f;
        wvp.m[13] = -1.0f;
        wvp.m[14] = 0.5f;
        wvp.m[15] = 1.0f;
        Matrix identity{};
        identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
        SetMatrices(wvp, identity);
    }

    // The first row of invView is the camera's right axis and the second its up axis, so both
    // matrices should describe the same camera. The values take effect at the next Draw.
    void SetMatrices(const Matrix& worldViewProj, const Matrix& invView) {
        std::memcpy(Geometry.g_mWorldViewProj, worldViewProj.m, sizeof worldViewProj.m);
        std::memcpy(Geometry.g_mInvView, invView.m, sizeof invView.m);
    }

    // The engine's camera: eye (0, 0, 1210) looking at the origin, field of view pi/4,
    // aspect of the target, near 10, far 500000.
    void SetEngineCamera() {
        const float eyeZ = 1210.0f;
        // View x is -x and view depth is 1210 - z. The origin lies at depth 1210, and a point at z
        // = 1500 has depth -290, behind the eye.
        Matrix view{};
        view.m[0] = -1.0f;
        view.m[5] = 1.0f;
        view.m[10] = -1.0f;
        view.m[14] = eyeZ;
        view.m[15] = 1.0f;
        // About 2.414, so at depth 1210 the view reaches some 501 world units above and below the
        // centre.
        const float h = 1.0f / std::tan(0.7853982f / 2.0f);
        const float w = h / (float(m_Width) / float(m_Height));
        // Clip z is q * (depth - 10) and clip w is the depth, so z / w runs from 0 at depth 10 to
        // 1 at depth 500000.
        const float q = 500000.0f / (500000.0f - 10.0f);
        Matrix proj{};
        proj.m[0] = w;
        proj.m[5] = h;
        proj.m[10] = q;
        proj.m[11] = 1.0f;
        proj.m[14] = -q * 10.0f;
        // This view is its own inverse, since 1210 - (1210 - z) = z and x is negated twice, hence
        // the same entries. A change to the view above needs a matching one here.
        Matrix inv{};
        inv.m[0] = -1.0f;
        inv.m[5] = 1.0f;
        inv.m[10] = -1.0f;
        inv.m[14] = eyeZ;
        inv.m[15] = 1.0f;
        SetMatrices(Multiply(view, proj), inv);
    }

    // A particle whose square is centred on screen position (sx, sy) under the ortho camera.
    ParticleRecord ScreenParticle(float sx, float sy, float size) const {
        return MakeParticle(sx, float(m_Height) - sy, 0.0f, size);
    }

    // Every particle gets the same colour. By default there is one colour entry per record;
    // colorEntries makes the stream shorter or longer than the particle list.
    void SetParticles(const std::vector<ParticleRecord>& records, Float4 color, size_t colorEntries = SIZE_MAX) {
        m_Records = MakeBuffer(records.data(), records.size() * sizeof(ParticleRecord),
                               dv::kBindShaderResource | dv::kBindUnorderedAccess);
        dc::CpuViewData data;
        data.Resource = m_Records;
        data.Buffer = m_Records.Get();
        data.NumElements = uint32_t(records.size());
        data.ElementBytes = sizeof(ParticleRecord);
        State.Vertex.Views[0] = MakeObject<dc::CpuShaderResourceView>(std::move(data));
        const std::vector<Float4> colors(colorEntries == SIZE_MAX ? records.size() : colorEntries, color);
        // The stride of 16 is the size of one Float4 and has to agree with the input layout's
        // element.
        State.VertexBuffers[0] = {MakeBuffer(colors.data(), colors.size() * sizeof(Float4), dv::kBindVertexBuffer), 16,
                                  0};
        m_Count = uint32_t(records.size());
    }

    // Packed RGBA8 texels, first byte the first channel.
    void SetTexture(uint32_t slot, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                    dv::Format format = dv::Format::R8G8B8A8Unorm) {
        State.Pixel.Views[slot] = MakeTextureView(MakeTexture(width, height, format, rgba));
        // Setting any slot raises this flag from the constructor's 0, and no method lowers it
        // again; a test that wants the flat case back must write Pixels itself.
        Pixels.m_Extend.x = 1.0f;
    }

    void SetSampler(dv::Filter filter) {
        dv::SamplerDesc desc;
        desc.Filter = filter;
        State.Pixel.Samplers[0] = MakeObject<dc::CpuSamplerState>(desc);
    }

    enum class Blending { None, Normal, Additive, AddOne };
    // Colour factors give source * alpha + target * (1 - alpha) for Normal, source * alpha +
    // target for Additive and source + target for AddOne.
    void SetBlend(Blending mode) {
        if (mode == Blending::None) {
            State.Blend = nullptr;
            return;
        }
        dv::BlendDesc desc;
        dv::RenderTargetBlendDesc& rt = desc.RenderTarget[0];
        rt.BlendEnable = true;
        rt.SrcBlend = mode == Blending::AddOne ? dv::Blend::One : dv::Blend::SrcAlpha;
        rt.DestBlend = mode == Blending::Normal ? dv::Blend::InvSrcAlpha : dv::Blend::One;
        // Alpha has its own factors. Normal weights source alpha by itself: 0.5 over a target
        // alpha of 1 gives 0.25 + 0.5 = 0.75. Additive multiplies both alphas by zero, and the
        // next line overrides that for AddOne, which adds them.
        rt.SrcBlendAlpha = mode == Blending::Normal ? dv::Blend::SrcAlpha : dv::Blend::Zero;
        rt.DestBlendAlpha = mode == Blending::Normal ? dv::Blend::InvSrcAlpha : dv::Blend::Zero;
        if (mode == Blending::AddOne) rt.SrcBlendAlpha = rt.DestBlendAlpha = dv::Blend::One;
        State.Blend = MakeObject<dc::CpuBlendState>(desc);
    }

    void SetRasterizer(dv::CullMode cull, bool frontCounterClockwise = false, bool depthClip = true) {
        dv::RasterizerDesc desc;
        desc.CullMode = cull;
        desc.FrontCounterClockwise = frontCounterClockwise;
        desc.DepthClipEnable = depthClip;
        State.Rasterizer = MakeObject<dc::CpuRasterizerState>(desc);
    }

    // Writes the stored bytes as given, with no sRGB encoding, and goes through Row because rows
    // may be padded.
    void Fill(Pixel value) {
        for (uint32_t y = 0; y < m_Height; ++y)
            for (uint32_t x = 0; x < m_Width; ++x)
                std::memcpy(m_Target->Row(y) + x * 4, value.data(), 4);
    }

    Pixel At(uint32_t x, uint32_t y) const {
        Pixel p;
        std::memcpy(p.data(), m_Target->Row(y) + x * 4, 4);
        return p;
    }

    // Rows come out packed, without pitch padding, so two results can be compared whole.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(size_t(m_Width) * m_Height * 4);
        for (uint32_t y = 0; y < m_Height; ++y)
            std::memcpy(&out[size_t(y) * m_Width * 4], m_Target->Row(y), m_Width * 4);
        return out;
    }

    // Takes the layout that Bytes returns and needs at least width * height * 4 bytes.
    void SetBytes(const std::vector<uint8_t>& bytes) {
        for (uint32_t y = 0; y < m_Height; ++y)
            std::memcpy(m_Target->Row(y), &bytes[size_t(y) * m_Width * 4], m_Width * 4);
    }

    void Draw(dc::DrawPath path = dc::DrawPath::Tiled) { Draw(m_Count, path); }
    // vertexCount may differ from the number of records set. Both constant buffers are rebuilt on
    // each call, so edits to Geometry or Pixels between draws count, while a buffer bound by hand
    // to either slot 0 is replaced.
    void Draw(uint32_t vertexCount, dc::DrawPath path) {
        State.Geometry.Constants[0] = MakeBuffer(&Geometry, sizeof Geometry, dv::kBindConstantBuffer);
        State.Pixel.Constants[0] = MakeBuffer(&Pixels, sizeof Pixels, dv::kBindConstantBuffer);
        dc::ExecuteDraw(Workspace, State, vertexCount, 0, path);
    }

    dc::CpuDrawState State;
    // Kept across draws, so repeated draws of one scene run on the same workspace.
    dc::DrawWorkspace Workspace;
    GeometryConstants Geometry{};
    PixelConstants Pixels{};

  private:
    uint32_t m_Width, m_Height;
    // The texture behind the render target view made in the constructor. Fill, At, Bytes and
    // SetBytes keep using it even if a test binds another target in State.
    dv::Ref<dc::CpuTexture2D> m_Target;
    dv::Ref<dc::CpuBuffer> m_Records;
    uint32_t m_Count = 0;
};

} // namespace lumivo::test
