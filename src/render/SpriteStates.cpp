// The sprite blend and sampler descriptions, stated once.
#include "render/SpriteStates.h"

namespace lumivo {

using namespace device;

BlendDesc SpriteBlend(bool additive) {
    BlendDesc desc;
    desc.AlphaToCoverageEnable = false;
    desc.IndependentBlendEnable = false;
    // With independent blending off, target 0 governs all targets; the rest are filled only to be
    // fully defined.
    for (auto& target : desc.RenderTarget)
        target = RenderTargetBlendDesc{false,       Blend::Zero, Blend::Zero,  BlendOp::Add,
                                       Blend::Zero, Blend::Zero, BlendOp::Add, 0};
    RenderTargetBlendDesc& rt = desc.RenderTarget[0];
    rt.BlendEnable = true;
    rt.SrcBlend = Blend::SrcAlpha;
    // Source 0.8 at alpha 0.5 over 0.4 gives 0.4 + 0.4 = 0.8 when additive, otherwise 0.4 + 0.2 =
    // 0.6.
    rt.DestBlend = additive ? Blend::One : Blend::InvSrcAlpha;
    rt.BlendOp = BlendOp::Add;
    // Normal blending weights alpha by itself: 0.5 over 1 gives 0.25 + 0.5 = 0.75.
    rt.SrcBlendAlpha = additive ? Blend::Zero : Blend::SrcAlpha;
    rt.DestBlendAlpha = additive ? Blend::Zero : Blend::InvSrcAlpha;
    rt.BlendOpAlpha = BlendOp::Add;
    rt.RenderTargetWriteMask = 0xF;
    return desc;
}

SamplerDesc SpriteSampler() {
    SamplerDesc desc;
    desc.Filter = Filter::MinMagMipLinear;
    desc.AddressU = desc.AddressV = desc.AddressW = TextureAddress::Clamp;
    // Equal limits pin sampling to level 0, so the filter's mip blending has no effect.
    desc.MinLOD = 0.0f;
    desc.MaxLOD = 0.0f;
    return desc;
}

} // namespace lumivo
