// Decoding of the span shader's textures, and when a decoded one may be reused.
#include "device/cpu/span/SpanTextureCache.h"

#include <cstring>

namespace lumivo::device::cpu {

// The decoded texels are a function of the texture's format as read, its size and its
// bytes. The slot holds a reference to its texture, so the address it compares cannot
// belong to a texture created after the first one was freed. An immutable texture
// (every particle image: the loader creates them so) is never written after creation:
// it cannot be mapped, copied into, bound as a target or for unordered access, so the
// same object read in the same format has the same bytes. Any other texture may have
// been written since the last draw (a copy, a draw into it, a map for writing), so its
// bytes are compared with the copy taken when it was decoded.
bool SpanTextureCache::Current(const Slot& slot, const TextureRead& read) const {
    const CpuTexture2D& t = *read.Texture;
    if (slot.Source.Get() != &t || slot.SourceFormat != read.Format) return false;
    if (t.GetDesc().Usage == Usage::Immutable) return true;
    return slot.Bytes.size() == t.Size() && std::memcmp(slot.Bytes.data(), t.Data(), t.Size()) == 0;
}

const DecodedTexture* SpanTextureCache::Decode(uint32_t index, const TextureRead& read) {
    Slot& slot = m_Slots[index];
    if (Current(slot, read)) return &slot.Decoded.View;
    // The reference only counts; nothing writes through it.
    CpuTexture2D& t = *const_cast<CpuTexture2D*>(read.Texture);
    slot.Source = Ref<CpuTexture2D>::Share(&t);
    slot.SourceFormat = read.Format;
    if (t.GetDesc().Usage == Usage::Immutable)
        slot.Bytes.clear();
    else
        slot.Bytes.assign(t.Data(), t.Data() + t.Size());
    const int32_t width = int32_t(t.Width()), height = int32_t(t.Height());
    slot.Texels.resize(size_t(width) * size_t(height));
    DecodeTexels(read, slot.Texels.data());
    slot.Decoded.Build(slot.Texels.data(), width, height);
    return &slot.Decoded.View;
}

} // namespace lumivo::device::cpu
