// The output merger of a draw: depth test against the D24S8 buffer, blending of the
// pixel program's colour with the target (sRGB targets decoded to linear, blended
// in float, encoded back; alpha linear) and the write mask.
#pragma once

#include <cstdint>

#include "device/cpu/pipeline/CpuDrawState.h"
#include "device/cpu/span/Srgb.h"
#include "programs/ProgramData.h"

namespace lumivo::device::cpu {

// Comparison functions of a depth test, in the conventional numbering.
enum class Comparison : uint32_t {
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8
};

// Blending of one channel: source and destination weighted by their factors, then
// combined by the operation. The alpha channel's colour factors read alpha.
float BlendChannel(const RenderTargetBlendDesc& blend, int channel, const Float4& src, const Float4& dst);

class OutputMerger {
  public:
    // Reads the blend, depth-stencil and target bindings of the state. Valid() is
    // false when the target cannot be drawn to.
    explicit OutputMerger(const CpuDrawState& state);

    bool Valid() const { return m_Target != nullptr; }
    bool DepthTestEnabled() const { return m_DepthTest; }
    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }
    CpuTexture2D* Target() const { return m_Target; }
    bool SrgbTarget() const { return m_Srgb; }
    const RenderTargetBlendDesc& BlendDesc() const { return m_Blend; }

    // Depth test at a pixel (depth already in the viewport's range); writes the depth
    // when the test passes and writes are on. True when the pixel goes on.
    bool DepthTest(uint32_t x, uint32_t y, float depth) const;

    // Blends and writes the pixel program's colour (clamped to [0, 1], NaN as 0).
    void Write(uint32_t x, uint32_t y, Float4 color) const;

  private:
    const SrgbTables& m_Tables;
    CpuTexture2D* m_Target = nullptr;
    bool m_Srgb = false;
    uint32_t m_Width = 0, m_Height = 0;
    RenderTargetBlendDesc m_Blend;
    CpuTexture2D* m_Depth = nullptr;
    bool m_DepthTest = false;
    bool m_DepthWrite = false;
    Comparison m_DepthFunc = Comparison::Less;
};

} // namespace lumivo::device::cpu
