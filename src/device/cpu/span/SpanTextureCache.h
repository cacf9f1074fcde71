// The span shader's decoded textures: each image slot's texture decoded to padded
// floats with its masks of cells that can change a pixel, kept by the device context from draw to draw and
// decoded again only when the texture or its bytes change.
#pragma once

#include <cstdint>
#include <vector>

#include "device/cpu/pipeline/TextureSampler.h"
#include "device/cpu/span/SpanShader.h"
#include "programs/BillboardPrograms.h"

namespace lumivo::device::cpu {

class SpanTextureCache {
  public:
    // The texture of image slot `slot` as the span shader reads it.
    const DecodedTexture* Decode(uint32_t slot, const TextureRead& read);

  private:
    struct Slot {
        Ref<CpuTexture2D> Source; // held, so that no other texture can take its address
        Format SourceFormat = Format::Unknown;
        std::vector<uint8_t> Bytes; // a copy of a texture that can change; empty for an immutable one
        std::vector<Float4> Texels; // as decoded, before padding
        DecodedTextureStore Decoded;
    };
    bool Current(const Slot& slot, const TextureRead& read) const;

    Slot m_Slots[programs::kBillboardImageSlots];
};

} // namespace lumivo::device::cpu
