// Depth test, blend and write of single pixels.
#include "device/cpu/pipeline/OutputMerger.h"

#include <algorithm>
#include <cstring>

#include "device/cpu/span/Srgb.h"

namespace lumivo::device::cpu {

namespace {

float Clamp01(float x) {
    // Comparisons with NaN are false, so the negated form catches it where x <= 0 would not.
    if (!(x > 0.0f)) return 0.0f; // also NaN
    return x < 1.0f ? x : 1.0f;
}

float Component(const Float4& v, int c) { return c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : v.w; }

// Weight for channel c. For c = 3 the colour factors pick up alpha through Component, and values
// not listed weigh nothing.
float Factor(Blend factor, int c, const Float4& src, const Float4& dst) {
    switch (factor) {
    case Blend::One:
        return 1.0f;
    case Blend::SrcColor:
        return Component(src, c);
    case Blend::InvSrcColor:
        return 1.0f - Component(src, c);
    case Blend::SrcAlpha:
        return src.w;
    case Blend::InvSrcAlpha:
        return 1.0f - src.w;
    case Blend::DestAlpha:
        return dst.w;
    case Blend::InvDestAlpha:
        return 1.0f - dst.w;
    case Blend::DestColor:
        return Component(dst, c);
    case Blend::InvDestColor:
        return 1.0f - Component(dst, c);
    case Blend::Zero:
    default:
        return 0.0f;
    }
}

// Compares depths as 24-bit integers, so Equal is an exact match and not a float comparison.
bool Compare(Comparison f, uint32_t incoming, uint32_t stored) {
    switch (f) {
    case Comparison::Never:
        return false;
    case Comparison::Less:
        return incoming < stored;
    case Comparison::Equal:
        return incoming == stored;
    case Comparison::LessEqual:
        return incoming <= stored;
    case Comparison::Greater:
        return incoming > stored;
    case Comparison::NotEqual:
        return incoming != stored;
    case Comparison::GreaterEqual:
        return incoming >= stored;
    case Comparison::Always:
        return true;
    }
    return false; // a function outside the numbering passes nothing
}

// Accepts four-byte RGBA targets whose memory covers every pixel. The last row needs only its
// pixels, not a full pitch: 100 x 10 at a pitch of 512 needs 512 * 9 + 400 = 5008 bytes. Zero
// sizes are refused first, so Height() - 1 cannot wrap.
bool DrawableTarget(const CpuTexture2D& t) {
    const Format f = t.GetFormat();
    if (f != Format::R8G8B8A8Unorm && f != Format::R8G8B8A8UnormSrgb) return false;
    if (t.Width() == 0 || t.Height() == 0 || t.RowPitch() < uint64_t(t.Width()) * 4) return false;
    return t.Size() >= uint64_t(t.RowPitch()) * (t.Height() - 1) + uint64_t(t.Width()) * 4;
}

} // namespace

// Min and Max return before the factors are looked up, so they compare unweighted values. With
// SrcAlpha and InvSrcAlpha added, source 0.8 at alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5. The
// result is not clamped here.
float BlendChannel(const RenderTargetBlendDesc& b, int c, const Float4& src, const Float4& dst) {
    const bool alpha = c == 3;
    const float s = Component(src, c);
    const float d = Component(dst, c);
    const BlendOp op = alpha ? b.BlendOpAlpha : b.BlendOp;
    if (op == BlendOp::Min) return std::min(s, d);
    if (op == BlendOp::Max) return std::max(s, d);
    const float sw = s * Factor(alpha ? b.SrcBlendAlpha : b.SrcBlend, c, src, dst);
    const float dw = d * Factor(alpha ? b.DestBlendAlpha : b.DestBlend, c, src, dst);
    if (op == BlendOp::Subtract) return sw - dw;
    if (op == BlendOp::RevSubtract) return dw - sw;
    return sw + dw;
}

// Leaving early keeps m_Target null, which is what Valid() reports. The textures are held as plain
// pointers and not owned, so they must outlive the merger.
OutputMerger::OutputMerger(const CpuDrawState& state) : m_Tables(GetSrgbTables()) {
    CpuTexture2D* target = state.RenderTarget ? state.RenderTarget->Texture() : nullptr;
    if (!target || !DrawableTarget(*target)) return;
    m_Target = target;
    m_Srgb = target->GetFormat() == Format::R8G8B8A8UnormSrgb;
    m_Width = target->Width();
    m_Height = target->Height();
    if (state.Blend) m_Blend = state.Blend->GetDesc().RenderTarget[0];

    // No state bound: the device default, depth test on with less and writes on.
    DepthStencilDesc ds;
    ds.DepthEnable = true;
    ds.DepthWriteMask = 1;
    ds.DepthFunc = uint32_t(Comparison::Less);
    if (state.DepthStencilState) ds = state.DepthStencilState->GetDesc();
    CpuTexture2D* depth = state.DepthStencil ? state.DepthStencil->Texture() : nullptr;
    // Without a depth buffer every pixel passes, as on a device.
    if (ds.DepthEnable && depth && depth->GetFormat() == Format::D24UnormS8Uint && depth->Width() >= m_Width &&
        depth->Height() >= m_Height && depth->RowPitch() >= uint64_t(depth->Width()) * 4 &&
        depth->Size() >= uint64_t(depth->RowPitch()) * (m_Height - 1) + uint64_t(m_Width) * 4) {
        m_Depth = depth;
        m_DepthTest = true;
        m_DepthWrite = ds.DepthWriteMask != 0;
        m_DepthFunc = Comparison(ds.DepthFunc);
    }
}

// Coordinates are not checked: x and y must lie inside the target. The read, compare and write are
// not atomic, so two threads must not work on the same pixel at once.
bool OutputMerger::DepthTest(uint32_t x, uint32_t y, float depth) const {
    if (!m_DepthTest) return true;
    uint8_t* p = m_Depth->Row(y) + size_t(x) * 4;
    uint32_t texel;
    std::memcpy(&texel, p, 4);
    // Quantised before the comparison, so that both sides have the stored precision. Drawing the
    // same depth again therefore fails Less and passes LessEqual.
    const uint32_t incoming = DepthToUnorm24(depth);
    if (!Compare(m_DepthFunc, incoming, texel & kDepthMask)) return false;
    if (m_DepthWrite) {
        // Stencil shares the texel with depth and is put back unchanged.
        texel = PackDepthStencil(incoming, StencilOf(texel));
        std::memcpy(p, &texel, 4);
    }
    return true;
}

// Needs Valid(), since m_Target is used without a check, and coordinates inside the target. With
// blending on it reads the pixel before writing, so pixels that overlap must arrive in primitive
// order.
void OutputMerger::Write(uint32_t x, uint32_t y, Float4 color) const {
    uint8_t* p = m_Target->Row(y) + size_t(x) * 4;
    // Clamped before blending, so that factors taken from the source also lie in [0, 1].
    const Float4 src{Clamp01(color.x), Clamp01(color.y), Clamp01(color.z), Clamp01(color.w)};
    Float4 result = src;
    if (m_Blend.BlendEnable) {
        // Only the colour bytes go through the sRGB table; alpha is stored linearly in both
        // formats.
        const float* colour = m_Srgb ? m_Tables.Decode : m_Tables.UnormDecode;
        const Float4 dst{colour[p[0]], colour[p[1]], colour[p[2]], m_Tables.UnormDecode[p[3]]};
        result = {BlendChannel(m_Blend, 0, src, dst), BlendChannel(m_Blend, 1, src, dst),
                  BlendChannel(m_Blend, 2, src, dst), BlendChannel(m_Blend, 3, src, dst)};
    }
    const float out[4] = {result.x, result.y, result.z, result.w};
    const uint8_t mask = m_Blend.RenderTargetWriteMask;
    for (int c = 0; c < 4; ++c) {
        // Bit c enables channel c. A mask of 7 writes the colour and leaves the alpha byte as it
        // was.
        if (!(mask & (1u << c))) continue;
        p[c] = (m_Srgb && c < 3) ? LinearToSrgbByte(m_Tables, out[c]) : FloatToUnormByte(out[c]);
    }
}

} // namespace lumivo::device::cpu
