// How the CPU backend runs the programs of a draw: the values that travel between
// the vertex, geometry and pixel stages, the resources each stage sees, and the
// kernels with the interface facts the pipeline needs about each (how many vertices
// a geometry program may emit, which interpolated components a pixel program reads).
// As on a device, a kernel reads past the end of a buffer as zeros.
#pragma once

#include <cstdint>
#include <cstring>

#include "programs/ComputeProgram.h"
#include "programs/ProgramBlob.h"
#include "programs/ProgramData.h"

namespace lumivo::programs {

inline constexpr uint32_t kGraphicsResourceSlots = 16;
inline constexpr uint32_t kGraphicsConstantSlots = 14;
inline constexpr uint32_t kVertexInputSlots = 16;   // input-layout elements fed to a vertex program
inline constexpr uint32_t kStageElements = 8;       // four-float elements from vertex to geometry stage
inline constexpr uint32_t kVaryings = 4;            // four-float elements from geometry to pixel stage
inline constexpr uint32_t kMaxGeometryVertices = 8; // vertices one geometry invocation may emit

// Texture filtering as the pipeline provides it to pixel programs. An empty texture
// slot samples as zeros.
class TextureUnit {
  public:
    virtual Float4 Sample(uint32_t textureSlot, uint32_t samplerSlot, float u, float v) const = 0;

  protected:
    ~TextureUnit() = default;
};

// What one stage has bound: buffer views as the viewed byte ranges, constant buffers,
// and (pixel stage) the texture unit.
struct StageBindings {
    ConstBytes ShaderResources[kGraphicsResourceSlots];
    ConstBytes Constants[kGraphicsConstantSlots];
    const TextureUnit* Textures = nullptr;
};

// Four floats at a byte offset of a binding; zeros where any of them lies past the end.
inline Float4 LoadFloat4(ConstBytes bytes, size_t offset) {
    Float4 v{0.0f, 0.0f, 0.0f, 0.0f};
    if (bytes.Data && offset <= bytes.Size && bytes.Size - offset >= sizeof(Float4))
        std::memcpy(&v, bytes.Data + offset, sizeof(Float4));
    return v;
}

// Elements the vertex stage hands to the geometry stage, in signature order.
struct StageValues {
    Float4 Elements[kStageElements];
};

// One vertex leaving the geometry stage: clip-space position and the interpolated
// elements in signature order.
struct StripVertex {
    Float4 Position;
    Float4 Varyings[kVaryings];
};

// The triangle strips one geometry invocation emits. Vertices beyond the capacity are
// dropped, as a device drops vertices beyond a program's declared maximum.
class PrimitiveStream {
  public:
    void Append(const StripVertex& vertex) {
        if (m_Count == kMaxGeometryVertices) return;
        m_StripStart[m_Count] = m_PendingStart;
        m_PendingStart = false;
        m_Vertices[m_Count++] = vertex;
    }
    void RestartStrip() { m_PendingStart = true; }
    void Clear() {
        m_Count = 0;
        m_PendingStart = true;
    }

    uint32_t Count() const { return m_Count; }
    const StripVertex& Vertex(uint32_t i) const { return m_Vertices[i]; }
    // True where a new strip begins at vertex i.
    bool StartsStrip(uint32_t i) const { return m_StripStart[i]; }

  private:
    StripVertex m_Vertices[kMaxGeometryVertices];
    bool m_StripStart[kMaxGeometryVertices] = {};
    uint32_t m_Count = 0;
    bool m_PendingStart = true;
};

// inputs: one Float4 per input-layout element, in element order (zeros past the end
// of a vertex buffer). vertexId counts from the draw's start vertex.
using VertexKernel = void (*)(const StageBindings& bindings, const Float4* inputs, uint32_t vertexId, StageValues& out);
// One point in, strips out.
using GeometryKernel = void (*)(const StageBindings& bindings, const StageValues& point, PrimitiveStream& out);
// Interpolated varyings in (components the program does not read are unspecified),
// the colour for render target 0 out.
using PixelKernel = Float4 (*)(const StageBindings& bindings, const Float4* varyings);

struct VertexProgram {
    VertexKernel Kernel;
};

struct GeometryProgram {
    GeometryKernel Kernel;
    uint32_t MaxVertices;
};

struct PixelProgram {
    PixelKernel Kernel;
    // Per varying, bit c set when the program reads component c (x = 1, y = 2, z = 4,
    // w = 8): the rasteriser interpolates only those.
    uint8_t ReadMask[kVaryings];
};

// The program registered under an id, or null when the id names no program of that
// kind.
const VertexProgram* FindVertexProgram(ProgramId id);
const GeometryProgram* FindGeometryProgram(ProgramId id);
const PixelProgram* FindPixelProgram(ProgramId id);

} // namespace lumivo::programs
