// The CPU backend's objects: resources live in host memory, views and states are
// plain records of their descriptions. Shared by the context (binding, map, copy,
// dispatch) and the draw pipeline, which read them directly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "device/Device.h"
#include "programs/ComputeProgram.h"
#include "programs/ProgramBlob.h"

namespace lumivo::device::cpu {

// What this device does with each format, stated once (sizes: FormatBytes).
// Textures, render targets and typed buffer views hold colour formats.
bool IsColorFormat(Format format);
bool IsDepthFormat(Format format);
// Formats the input assembler reads a vertex element in; a layout refuses others.
bool IsVertexInputFormat(Format format);
// Whether a copy may go between resources of the two formats, or a view read one as
// the other: the same format, or the linear and sRGB forms of 8-bit RGBA.
bool CompatibleForCopy(Format a, Format b);

class CpuBuffer final : public Buffer {
  public:
    CpuBuffer(const BufferDesc& desc, std::vector<uint8_t> bytes) : m_Desc(desc), m_Bytes(std::move(bytes)) {}
    BufferDesc GetDesc() const override { return m_Desc; }

    uint8_t* Data() { return m_Bytes.data(); }
    const uint8_t* Data() const { return m_Bytes.data(); }
    size_t Size() const { return m_Bytes.size(); }

    // Set between a successful Map and its Unmap (the immediate context is the only user).
    bool IsMapped() const { return m_Mapped; }
    void SetMapped(bool mapped) { m_Mapped = mapped; }

  private:
    BufferDesc m_Desc;
    std::vector<uint8_t> m_Bytes;
    bool m_Mapped = false;
};

// Holds the top mip level only: the engine's sampler never reads below it.
class CpuTexture2D final : public Texture2D {
  public:
    CpuTexture2D(const Texture2DDesc& desc, uint32_t rowPitch, std::vector<uint8_t> bytes)
        : m_Desc(desc), m_RowPitch(rowPitch), m_Bytes(std::move(bytes)) {}
    ~CpuTexture2D() override { Untwin(); }
    Texture2DDesc GetDesc() const override { return m_Desc; }

    uint32_t Width() const { return m_Desc.Width; }
    uint32_t Height() const { return m_Desc.Height; }
    Format GetFormat() const { return m_Desc.Format; }
    uint32_t RowPitch() const { return m_RowPitch; }
    uint8_t* Row(uint32_t y) { return m_Bytes.data() + size_t(y) * m_RowPitch; }
    const uint8_t* Row(uint32_t y) const { return m_Bytes.data() + size_t(y) * m_RowPitch; }
    uint8_t* Data() { return m_Bytes.data(); }
    const uint8_t* Data() const { return m_Bytes.data(); }
    size_t Size() const { return m_Bytes.size(); }

    bool IsMapped() const { return m_Mapped; }
    void SetMapped(bool mapped) { m_Mapped = mapped; }

    // A clear of 32-bit texels (texel = texel & keep | set) is recorded instead of
    // written, and reaches the bytes only when something reads or writes them: most
    // draws never test depth, so the depth clear of every frame then costs nothing.
    // Clears compose, so any sequence of them stays one pending step. The byte accessors
    // above do not apply it: the context calls ApplyPendingClear before every operation
    // that touches the bytes, and DiscardPendingClear before one that replaces them all.
    void ClearLater(uint32_t keep, uint32_t set) {
        Untwin();
        m_PendingSet = (m_PendingSet & keep) | set;
        m_PendingKeep &= keep;
        m_ClearPending = true;
    }
    void ApplyPendingClear();
    void DiscardPendingClear() {
        m_ClearPending = false;
        m_PendingKeep = 0xFFFFFFFFu;
        m_PendingSet = 0;
    }
    bool HasPendingClear() const { return m_ClearPending; }

    // Copy twins. A copy between two textures leaves them equal; from then on each
    // notes the areas a draw may write in it (cells of kWrittenCellWidth x
    // kWrittenCellHeight texels), and any other write ends the pairing. While paired,
    // the two differ at most in the cells either has noted, so a copy back between them
    // moves only those: a frame drawn over an uploaded copy goes back out in the cells
    // its particles reach, not whole.
    static constexpr uint32_t kWrittenCellWidth = 64, kWrittenCellHeight = 8;
    void TwinWith(CpuTexture2D* other);
    void Untwin();
    bool IsTwinOf(const CpuTexture2D* other) const { return m_Twin == other; }
    // Texels [x0, x1) x [y0, y1) may be written (within the texture).
    void NoteWritten(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    // Copies from the twin source the cells where the two may differ.
    void CopyDifferingCells(const CpuTexture2D& source);

  private:
    uint32_t CellColumns() const { return (Width() + kWrittenCellWidth - 1) / kWrittenCellWidth; }
    uint32_t CellWords() const { return (CellColumns() + 63) / 64; }
    uint32_t CellRows() const { return (Height() + kWrittenCellHeight - 1) / kWrittenCellHeight; }

    Texture2DDesc m_Desc;
    uint32_t m_RowPitch;
    std::vector<uint8_t> m_Bytes;
    bool m_Mapped = false;
    bool m_ClearPending = false;
    uint32_t m_PendingKeep = 0xFFFFFFFFu;
    uint32_t m_PendingSet = 0;
    CpuTexture2D* m_Twin = nullptr;  // paired both ways; each unpairs the other when it goes
    std::vector<uint64_t> m_Written; // a bit per cell, CellWords per cell row; empty: none
    bool m_AnyWritten = false;
};

// D24S8 texels are little-endian 32-bit words: depth as a 24-bit unorm in the low
// bits, stencil in the high byte.
inline constexpr uint32_t kDepthMask = 0x00FFFFFFu;
inline constexpr uint32_t kDepthUnormMax = 0x00FFFFFFu;

// Depth in [0, 1] as the stored 24-bit unorm, round to nearest; NaN stores 0.
inline uint32_t DepthToUnorm24(float depth) {
    if (!(depth > 0.0f)) return 0;
    if (depth >= 1.0f) return kDepthUnormMax;
    return static_cast<uint32_t>(static_cast<double>(depth) * kDepthUnormMax + 0.5);
}
inline float Unorm24ToDepth(uint32_t texel) {
    return static_cast<float>(static_cast<double>(texel & kDepthMask) / kDepthUnormMax);
}
inline uint8_t StencilOf(uint32_t texel) { return static_cast<uint8_t>(texel >> 24); }
inline uint32_t PackDepthStencil(uint32_t depth24, uint8_t stencil) {
    return (depth24 & kDepthMask) | (uint32_t{stencil} << 24);
}

// Row pitch of a CPU texture: rows padded to 64 bytes, as a GPU would pad them, so
// that callers must honour RowPitch.
inline uint32_t TextureRowPitch(uint32_t width, Format format) {
    const uint32_t packed = width * FormatBytes(format);
    return (packed + 63u) & ~63u;
}

// A view of a buffer (element range) or of a whole texture. Keeps its resource alive.
struct CpuViewData {
    Ref<device::Resource> Resource;
    CpuBuffer* Buffer = nullptr;     // set for buffer views
    CpuTexture2D* Texture = nullptr; // set for texture views
    uint32_t FirstElement = 0;
    uint32_t NumElements = 0;
    uint32_t ElementBytes = 0; // structure stride or format size
    device::Format Format =
        device::Format::Unknown; // texture views: the format the view reads (Unknown for structured buffers)
};

// The bytes a view covers: a buffer view's element range (never past the buffer's end),
// or a texture view's whole texture.
programs::ConstBytes ViewBytes(const CpuViewData& view);

class CpuShaderResourceView final : public ShaderResourceView {
  public:
    explicit CpuShaderResourceView(CpuViewData data) : m_Data(std::move(data)) {}
    const CpuViewData& Data() const { return m_Data; }

  private:
    CpuViewData m_Data;
};

class CpuUnorderedAccessView final : public UnorderedAccessView {
  public:
    explicit CpuUnorderedAccessView(CpuViewData data) : m_Data(std::move(data)) {}
    const CpuViewData& Data() const { return m_Data; }

  private:
    CpuViewData m_Data;
};

class CpuRenderTargetView final : public RenderTargetView {
  public:
    explicit CpuRenderTargetView(Ref<CpuTexture2D> texture) : m_Texture(std::move(texture)) {}
    CpuTexture2D* Texture() const { return m_Texture.Get(); }

  private:
    Ref<CpuTexture2D> m_Texture;
};

class CpuDepthStencilView final : public DepthStencilView {
  public:
    explicit CpuDepthStencilView(Ref<CpuTexture2D> texture) : m_Texture(std::move(texture)) {}
    CpuTexture2D* Texture() const { return m_Texture.Get(); }

  private:
    Ref<CpuTexture2D> m_Texture;
};

template <class Interface, class Desc> class CpuState final : public Interface {
  public:
    explicit CpuState(const Desc& desc) : m_Desc(desc) {}
    const Desc& GetDesc() const { return m_Desc; }

  private:
    Desc m_Desc;
};

using CpuSamplerState = CpuState<SamplerState, SamplerDesc>;
using CpuBlendState = CpuState<BlendState, BlendDesc>;
using CpuDepthStencilState = CpuState<DepthStencilState, DepthStencilDesc>;
using CpuRasterizerState = CpuState<RasterizerState, RasterizerDesc>;

// A program: which native kernel the blob named.
template <class Interface> class CpuProgram final : public Interface {
  public:
    explicit CpuProgram(programs::ProgramId id) : m_Id(id) {}
    programs::ProgramId Id() const { return m_Id; }

  private:
    programs::ProgramId m_Id;
};

using CpuVertexShader = CpuProgram<VertexShader>;
using CpuGeometryShader = CpuProgram<GeometryShader>;
using CpuPixelShader = CpuProgram<PixelShader>;
using CpuComputeShader = CpuProgram<ComputeShader>;

class CpuInputLayout final : public InputLayout {
  public:
    struct Element {
        uint32_t SemanticIndex;
        device::Format Format;
        uint32_t InputSlot;
        uint32_t AlignedByteOffset;
    };
    explicit CpuInputLayout(std::vector<Element> elements) : m_Elements(std::move(elements)) {}
    const std::vector<Element>& Elements() const { return m_Elements; }

  private:
    std::vector<Element> m_Elements;
};

} // namespace lumivo::device::cpu
