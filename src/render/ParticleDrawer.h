// The drawing pass and the device objects it draws with: billboard programs, input
// layout, colour stream, constants, particle images, sampler, blend and depth states.
// Draws one point per particle into the bound render target and leaves the
// output-merger state as it found it.
#pragma once

#include <cstdint>

#include "device/Device.h"
#include "programs/ProgramData.h"
#include "render/Matrix.h"

namespace lumivo {

struct DrawParameters {
    device::ShaderResourceView* Particles = nullptr; // the current particle state
    uint32_t ParticleCount = 0;
    float ParticleSize = 0.0f;
    float FadeFactor = 1.0f;
    bool TextureLoaded = false;
};

class ParticleDrawer {
  public:
    // Vertex, geometry and pixel programs, then the input layout; results not examined.
    void CreatePrograms(device::Device* device);
    void CreateInputLayout(device::Device* device);
    device::Result CreateColorBuffer(device::Device* device, const Float4& color, uint32_t count);
    device::Result CreateGeometryConstants(device::Device* device);
    device::Result CreatePixelConstants(device::Device* device);
    // Loads up to three images; returns whether the first one loaded. A failed load
    // leaves its slot empty and never stops the caller.
    bool LoadTextures(device::Device* device, const wchar_t* const names[3], int32_t imageCount);
    device::Result CreateSampler(device::Device* device);
    device::Result CreateBlendState(device::Device* device, bool additive);
    device::Result CreateDepthState(device::Device* device);

    void DrawParticles(device::DeviceContext* context, const Matrix4& view, const Matrix4& projection,
                       const DrawParameters& parameters);

    bool HasTexture(int slot) const { return static_cast<bool>(m_Textures[slot]); }
    void Release();

  private:
    device::Ref<device::VertexShader> m_VertexShader;
    device::Ref<device::GeometryShader> m_GeometryShader;
    device::Ref<device::PixelShader> m_PixelShader;
    device::Ref<device::InputLayout> m_InputLayout;
    device::Ref<device::Buffer> m_ColorBuffer;
    device::Ref<device::Buffer> m_GeometryConstants;
    device::Ref<device::Buffer> m_PixelConstants;
    device::Ref<device::ShaderResourceView> m_Textures[3];
    device::Ref<device::SamplerState> m_Sampler;
    device::Ref<device::BlendState> m_BlendState;
    device::Ref<device::DepthStencilState> m_DepthState;
};

} // namespace lumivo
