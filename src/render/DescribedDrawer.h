// The drawing pass of a described effect: its sprites (one per particle, or per trail
// point) through the described vertex and geometry programs and the billboard pixel
// program, one draw per emitter with that emitter's blend and images. Leaves the
// output-merger state as it found it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/Device.h"
#include "programs/ProgramData.h"

namespace lumivo {

// One emitter's run of sprites.
struct DescribedBatch {
    uint32_t First = 0, Count = 0;
    uint32_t Emitter = 0;
    bool Additive = true;
};

class DescribedDrawer {
  public:
    // Programs, constants, sampler, blend and depth states; false when any is missing.
    bool Create(device::Device* device);
    // Loads an emitter's images from the given paths (resolved by the caller); an entry
    // that is empty or fails to load leaves its slot empty. Returns the number loaded.
    int LoadImages(device::Device* device, uint32_t emitter, const std::vector<std::wstring>& paths);
    void DropImages() { m_Images.clear(); }

    // Draws into the bound render target: the simulation's space (canvas heights, y up,
    // the canvas `aspect` wide) fills the frame's height, centred across its width.
    void Draw(device::Device* device, device::DeviceContext* context, const std::vector<DescribedSprite>& sprites,
              const std::vector<DescribedBatch>& batches, float canvasAspect, float frameAspect);
    void Release();

  private:
    bool EnsureSpriteBuffer(device::Device* device, size_t count);

    device::Ref<device::VertexShader> m_VertexShader;
    device::Ref<device::GeometryShader> m_GeometryShader;
    device::Ref<device::PixelShader> m_PixelShader;
    device::Ref<device::Buffer> m_Sprites;
    device::Ref<device::ShaderResourceView> m_SpritesView;
    size_t m_SpriteCapacity = 0;
    device::Ref<device::Buffer> m_GeometryConstants;
    device::Ref<device::Buffer> m_PixelConstants[2]; // untextured, textured
    device::Ref<device::SamplerState> m_Sampler;
    device::Ref<device::BlendState> m_Additive, m_Normal;
    device::Ref<device::DepthStencilState> m_DepthState;
    std::vector<std::array<device::Ref<device::ShaderResourceView>, 3>> m_Images; // per emitter
};

} // namespace lumivo
