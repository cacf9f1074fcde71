// Texel fetch, addressing and filtering.
#include "device/cpu/pipeline/TextureSampler.h"

#include <cmath>
#include <cstring>

#include "device/cpu/span/Srgb.h"

namespace lumivo::device::cpu {

namespace {

// Colour formats only: depth texels are not sampled.
uint32_t TexelBytes(Format format) { return IsColorFormat(format) ? FormatBytes(format) : 0; }

// Fetch does no bounds checks of its own, so the layout is proved here once, before a texture
// enters a slot.
bool Samplable(const CpuTexture2D& t, Format format) {
    const uint32_t bytes = TexelBytes(format);
    // A view may reinterpret the texels only at the same size, as an sRGB view of unorm bytes
    // does.
    if (bytes != TexelBytes(t.GetFormat())) return false;
    if (bytes == 0 || t.Width() == 0 || t.Height() == 0) return false;
    if (uint64_t(t.RowPitch()) < uint64_t(t.Width()) * bytes) return false;
    // The last row needs its texels but not its padding: 3 texels of 4 bytes, a pitch of 16 and 2
    // rows need 16 + 12 = 28 bytes. Height is already known to be nonzero, so the subtraction
    // cannot wrap.
    const uint64_t needed = uint64_t(t.RowPitch()) * (t.Height() - 1) + uint64_t(t.Width()) * bytes;
    return t.Size() >= needed;
}

// Maps a texel index onto the texture; false where the border colour applies.
bool Address(int64_t i, uint32_t n, TextureAddress mode, uint32_t* out) {
    const int64_t size = n;
    switch (mode) {
    // The remainder takes the sign of i, so size is added before the second one: with 4 texels, -1
    // gives -1, then 3.
    case TextureAddress::Wrap:
        *out = uint32_t(((i % size) + size) % size);
        return true;
    case TextureAddress::Mirror: {
        // One period is the texture followed by its reflection, which repeats the edge texel: with
        // 4 texels, index 4 reads texel 3 and index -1 has m = 7 and reads texel 0.
        const int64_t period = 2 * size;
        const int64_t m = ((i % period) + period) % period;
        *out = uint32_t(m < size ? m : period - 1 - m);
        return true;
    }
    case TextureAddress::Border:
        if (i < 0 || i >= size) return false;
        *out = uint32_t(i);
        return true;
    // Modes not listed above also clamp.
    case TextureAddress::Clamp:
    default:
        *out = uint32_t(i < 0 ? 0 : (i >= size ? size - 1 : i));
        return true;
    }
}

// Keeps texel coordinates of any float (huge, infinite, NaN) in a range whose floor
// converts to an integer safely; NaN goes to the low end.
float Bound(float x) {
    constexpr float kLimit = 1.0e9f;
    // The comparison is negated because NaN fails every ordering test; x <= -kLimit would let it
    // through.
    if (!(x > -kLimit)) return -kLimit;
    return x < kLimit ? x : kLimit;
}

Float4 Fetch(const SrgbTables& tables, const TextureRead& t, uint32_t x, uint32_t y) {
    const uint8_t* row = t.Texture->Row(y);
    switch (t.Format) {
    case Format::R8G8B8A8Unorm: {
        const uint8_t* p = row + size_t(x) * 4;
        const float* d = tables.UnormDecode;
        return {d[p[0]], d[p[1]], d[p[2]], d[p[3]]};
    }
    case Format::R8G8B8A8UnormSrgb: {
        const uint8_t* p = row + size_t(x) * 4;
        return {tables.Decode[p[0]], tables.Decode[p[1]], tables.Decode[p[2]], tables.UnormDecode[p[3]]};
    }
    case Format::R32G32B32A32Float: {
        Float4 v;
        // Copied bytewise, so the row needs no particular alignment.
        std::memcpy(&v, row + size_t(x) * 16, sizeof v);
        return v;
    }
    default:
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

Float4 Texel(const SrgbTables& tables, const TextureRead& t, const SamplerDesc& s, int64_t x, int64_t y) {
    uint32_t ax, ay;
    // One axis outside under Border is enough for the border colour. In linear filtering this is
    // decided per texel, so edges blend into the border.
    if (!Address(x, t.Texture->Width(), s.AddressU, &ax) || !Address(y, t.Texture->Height(), s.AddressV, &ay))
        return {s.BorderColor[0], s.BorderColor[1], s.BorderColor[2], s.BorderColor[3]};
    return Fetch(tables, t, ax, ay);
}

Float4 Lerp(Float4 a, Float4 b, float f) {
    const float g = 1.0f - f;
    return {a.x * g + b.x * f, a.y * g + b.y * f, a.z * g + b.z * f, a.w * g + b.w * f};
}

} // namespace

// The caller must keep x and y within the texture; no addressing mode is applied here.
Float4 FetchTexel(const TextureRead& t, uint32_t x, uint32_t y) { return Fetch(GetSrgbTables(), t, x, y); }

// The caller provides room for width * height entries; texel (x, y) lands at y * width + x.
void DecodeTexels(const TextureRead& t, Float4* out) {
    const SrgbTables& tables = GetSrgbTables();
    const uint32_t w = t.Texture->Width(), h = t.Texture->Height();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            *out++ = Fetch(tables, t, x, y);
}

Float4 SampleTexture(const TextureRead& t, const SamplerDesc& s, float u, float v) {
    const float w = float(t.Texture->Width());
    const float h = float(t.Texture->Height());
    const SrgbTables& tables = GetSrgbTables();
    if (!FiltersLinearly(s)) {
        // With 4 texels, u = 0.6 gives 2.4 and texel 2, while u = 1 gives index 4, which the
        // addressing mode resolves: 3 for Clamp, 0 for Wrap.
        const float x = std::floor(Bound(u * w));
        const float y = std::floor(Bound(v * h));
        return Texel(tables, t, s, int64_t(x), int64_t(y));
    }
    // The half-texel shift puts whole numbers on texel centres: with 4 texels, u = 0.5 gives 1.5,
    // an equal mix of texels 1 and 2. At u = 0 it gives -0.5, so texel -1 takes part and is
    // addressed like any other.
    const float x = Bound(u * w - 0.5f);
    const float y = Bound(v * h - 0.5f);
    const float x0 = std::floor(x);
    const float y0 = std::floor(y);
    const float fx = x - x0;
    const float fy = y - y0;
    const int64_t ix = int64_t(x0);
    const int64_t iy = int64_t(y0);
    const Float4 top = Lerp(Texel(tables, t, s, ix, iy), Texel(tables, t, s, ix + 1, iy), fx);
    const Float4 bottom = Lerp(Texel(tables, t, s, ix, iy + 1), Texel(tables, t, s, ix + 1, iy + 1), fx);
    return Lerp(top, bottom, fy);
}

SamplerDesc DefaultSamplerDesc() {
    SamplerDesc d;
    d.Filter = Filter::MinMagMipLinear;
    d.AddressU = d.AddressV = d.AddressW = TextureAddress::Clamp;
    d.MaxLOD = 3.402823466e38f;
    return d;
}

StageTextureUnit::StageTextureUnit(const CpuStageResources& resources, const CpuTexture2D* target,
                                   const CpuTexture2D* depth) {
    for (uint32_t i = 0; i < kResourceSlots; ++i) {
        const CpuShaderResourceView* view = resources.Views[i].Get();
        const CpuTexture2D* texture = view ? view->Data().Texture : nullptr;
        if (!texture || texture == target || texture == depth) continue;
        // A view without a format of its own reads the texture in the format it was created with.
        const Format format = view->Data().Format != Format::Unknown ? view->Data().Format : texture->GetFormat();
        // A texture that fails keeps the null entry that Sample turns into zeros. Only a raw
        // pointer is kept, so the texture must outlive this unit.
        if (Samplable(*texture, format)) m_Textures[i] = {texture, format};
    }
    for (uint32_t i = 0; i < kSamplerSlots; ++i) {
        const CpuSamplerState* sampler = resources.Samplers[i].Get();
        m_Samplers[i] = sampler ? sampler->GetDesc() : DefaultSamplerDesc();
    }
}

Float4 StageTextureUnit::Sample(uint32_t textureSlot, uint32_t samplerSlot, float u, float v) const {
    // The slot ranges are tested first, as the last test indexes the array.
    if (textureSlot >= kResourceSlots || samplerSlot >= kSamplerSlots || !m_Textures[textureSlot].Texture)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    return SampleTexture(m_Textures[textureSlot], m_Samplers[samplerSlot], u, v);
}

} // namespace lumivo::device::cpu
