// Texture filtering for pixel programs: texel fetch by format, addressing, point and
// bilinear filters on the top mip level (texel centres at u * width - 0.5).
#pragma once

#include <cstdint>

#include "device/cpu/pipeline/CpuDrawState.h"
#include "programs/GraphicsProgram.h"

namespace lumivo::device::cpu {

// A texture as a view reads it: its bytes in the view's format.
struct TextureRead {
    const CpuTexture2D* Texture = nullptr;
    device::Format Format = device::Format::Unknown;
};

// The texel at (x, y) as four floats: unorm bytes / 255, sRGB bytes decoded (alpha
// linear), float texels as stored; zeros for formats a texture cannot be sampled in.
Float4 FetchTexel(const TextureRead& texture, uint32_t x, uint32_t y);

// Every texel of the texture, rows top to bottom, as FetchTexel gives them.
void DecodeTexels(const TextureRead& texture, Float4* out);

// Whether the sampler filters linearly (the magnification bit: no level of detail is
// ever chosen).
inline bool FiltersLinearly(const SamplerDesc& sampler) { return (uint32_t(sampler.Filter) & 0x4u) != 0; }

// Filters the texture at (u, v); only the top level is ever read.
Float4 SampleTexture(const TextureRead& texture, const SamplerDesc& sampler, float u, float v);

// The sampler a slot without a state uses: linear filtering, clamp addressing.
SamplerDesc DefaultSamplerDesc();

// The pixel stage's textures and samplers, taken from its bound resources. An empty
// slot, a buffer view or a texture whose bytes do not cover it samples as zeros; so
// does a texture the draw writes (its render target or depth buffer), which a device
// unbinds for reading while it is bound for output.
class StageTextureUnit final : public programs::TextureUnit {
  public:
    StageTextureUnit(const CpuStageResources& resources, const CpuTexture2D* target, const CpuTexture2D* depth);
    Float4 Sample(uint32_t textureSlot, uint32_t samplerSlot, float u, float v) const override;

    // The texture a slot samples (Texture null when it samples as zeros) and a sampler.
    const TextureRead& Texture(uint32_t slot) const { return m_Textures[slot]; }
    const SamplerDesc& Sampler(uint32_t slot) const { return m_Samplers[slot]; }

  private:
    TextureRead m_Textures[kResourceSlots];
    SamplerDesc m_Samplers[kSamplerSlots];
};

} // namespace lumivo::device::cpu
