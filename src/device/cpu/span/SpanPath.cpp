// Which draws and which image slots the span shader takes.
#include "device/cpu/span/SpanPath.h"

#include <cstddef>

#include "programs/BillboardPrograms.h"

namespace lumivo::device::cpu {

namespace {

// Largest texture the span shader decodes (16 MB of floats); larger ones take the
// general path.
constexpr uint64_t kMaxDecodedTexels = uint64_t(1) << 20;

// Matches one exact blend state, all four write mask bits included, because the kernels store
// whole pixels and cannot leave a single channel alone.
bool SameBlend(const RenderTargetBlendDesc& b, Blend src, Blend dst, Blend srcAlpha, Blend dstAlpha) {
    return b.BlendEnable && b.SrcBlend == src && b.DestBlend == dst && b.BlendOp == BlendOp::Add &&
           b.SrcBlendAlpha == srcAlpha && b.DestBlendAlpha == dstAlpha && b.BlendOpAlpha == BlendOp::Add &&
           (b.RenderTargetWriteMask & 0xF) == 0xF;
}

} // namespace

// Each refusal comes before the first write to *d, so a false return leaves the setup as it was.
bool ChooseSpans(const CpuDrawState& state, DrawPath path, DrawSetup* d) {
    if (path == DrawPath::Reference) return false;
    if (state.PixelShader->Id() != programs::ProgramId::BillboardPixel) return false;
    if (d->Raster.AttributeCount != kSpanAttributes) return false;
    const OutputMerger& m = d->Merger;
    if (m.DepthTestEnabled() || !m.SrgbTarget()) return false;
    const RenderTargetBlendDesc& b = m.BlendDesc();
    if (SameBlend(b, Blend::SrcAlpha, Blend::InvSrcAlpha, Blend::SrcAlpha, Blend::InvSrcAlpha))
        d->SpanSettings.Blend = SpanBlend::Normal;
    else if (SameBlend(b, Blend::SrcAlpha, Blend::One, Blend::Zero, Blend::Zero))
        d->SpanSettings.Blend = SpanBlend::Additive;
    else
        return false;
    const float extend = programs::LoadFloat4(d->PixelBindings.Constants[0], offsetof(PixelConstants, m_Extend)).x;
    d->SpanSettings.Textured = programs::BillboardTextured(extend);
    CpuTexture2D* target = m.Target();
    // The blend mode is copied into the target here, so this has to follow the selection above.
    d->SpanOutput = {target->Data(), target->RowPitch(), &GetSrgbTables(), d->SpanSettings.Blend};
    d->Kernel = SpanKernelFor(path == DrawPath::TiledPortable ? programs::KernelIsa::Portable : programs::ActiveIsa());
    return true;
}

// Reads Textured, so ChooseSpans must have accepted the draw first.
void PrepareSpanTextures(DrawSetup& d, SpanTextureCache& cache) {
    if (!d.SpanSettings.Textured) return;
    const SamplerDesc& sampler = d.Textures.Sampler(0);
    const bool samplerFits = FiltersLinearly(sampler) && sampler.AddressU == TextureAddress::Clamp &&
                             sampler.AddressV == TextureAddress::Clamp;
    for (uint32_t k = 0; k < programs::kBillboardImageSlots; ++k) {
        const TextureRead& read = d.Textures.Texture(k);
        // A slot rejected below keeps this pair, null and unusable, which makes
        // PrepareSpanTriangle answer General for a triangle that selects it.
        d.SpanSettings.Textures[k] = nullptr;
        d.SpanSettings.Usable[k] = false;
        if (!read.Texture) {
            // Null yet usable stands for an image of zeros, which needs no decoding.
            d.SpanSettings.Usable[k] = true;
            continue;
        }
        const bool bytes = read.Format == Format::R8G8B8A8Unorm || read.Format == Format::R8G8B8A8UnormSrgb;
        // A 1024 x 1024 texture has exactly 1048576 texels and is still decoded; 1025 x 1024 is
        // not. The product is taken in 64 bits so that it cannot wrap.
        if (!samplerFits || !bytes || uint64_t(read.Texture->Width()) * read.Texture->Height() > kMaxDecodedTexels)
            continue;
        d.SpanSettings.Textures[k] = cache.Decode(k, read);
        d.SpanSettings.Usable[k] = true;
    }
}

} // namespace lumivo::device::cpu
