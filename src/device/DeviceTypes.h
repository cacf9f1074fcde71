// Descriptions, flags and plain records of the graphics-device interface. Values of
// flags follow the conventional numbering so that descriptions read like the steps
// the engine implements; the types are our own.
#pragma once

#include <cstdint>

#include "device/Result.h"

namespace lumivo::device {

// Plain vocabulary shared by callers and the device: enums, flag words and descriptor records with
// default values and no behaviour of their own. A caller fills a descriptor and passes it to a
// create call, as the framework does with Texture2DDesc and RasterizerDesc. Scoped enums name one
// choice, while the unscoped ones are single bits meant to be combined with | into the uint32_t
// flag fields. Defaults are a starting point rather than a usable object: sizes start at 0 and
// formats at Unknown, so those must be set first.
enum class Usage : uint32_t { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

// Unscoped so that values combine and convert to the BindFlags fields without casts:
// kBindVertexBuffer | kBindUnorderedAccess gives 0x81.
enum BindFlag : uint32_t {
    kBindVertexBuffer = 0x1,
    kBindIndexBuffer = 0x2,
    kBindConstantBuffer = 0x4,
    kBindShaderResource = 0x8,
    kBindRenderTarget = 0x20,
    kBindDepthStencil = 0x40,
    kBindUnorderedAccess = 0x80,
};

// These go into CPUAccessFlags, not BindFlags; asking for both read and write gives 0x30000.
enum CpuAccessFlag : uint32_t { kCpuAccessWrite = 0x10000, kCpuAccessRead = 0x20000 };

enum MiscFlag : uint32_t { kMiscBufferStructured = 0x40 };

// The values have gaps, so a Format cannot index a dense table. A new enumerator also needs a case
// in FormatBytes, which otherwise returns 0 for it.
enum class Format : uint32_t {
    Unknown = 0,
    R32G32B32A32Float = 2,
    R8G8B8A8Unorm = 28,
    R8G8B8A8UnormSrgb = 29,
    D24UnormS8Uint = 45,
};

// Bytes per element of a format; 0 for Unknown.
uint32_t FormatBytes(Format format);

// Sizes are in bytes, not elements: 100 structures with a StructureByteStride of 16 need a
// ByteWidth of 1600.
struct BufferDesc {
    uint32_t ByteWidth = 0;
    // The type is qualified because the member of the same name hides the enum inside the struct;
    // the other records do this for the same reason.
    device::Usage Usage = device::Usage::Default;
    uint32_t BindFlags = 0;
    uint32_t CPUAccessFlags = 0;
    uint32_t MiscFlags = 0;
    uint32_t StructureByteStride = 0;
};

struct Texture2DDesc {
    uint32_t Width = 0;
    uint32_t Height = 0;
    // One mip, one slice and one sample describe a plain image, so such a texture needs only its
    // size, format, usage and bind flags set.
    uint32_t MipLevels = 1;
    uint32_t ArraySize = 1;
    device::Format Format = device::Format::Unknown;
    uint32_t SampleCount = 1;
    uint32_t SampleQuality = 0;
    device::Usage Usage = device::Usage::Default;
    uint32_t BindFlags = 0;
    uint32_t CPUAccessFlags = 0;
    uint32_t MiscFlags = 0;
};

// Borrows the caller's memory: copying the record copies only the pointer, and nothing here frees
// it. SysMemPitch is the byte distance between rows, 2560 for a tightly packed row of 640
// four-byte pixels.
struct SubresourceData {
    const void* pSysMem = nullptr;
    uint32_t SysMemPitch = 0;
    uint32_t SysMemSlicePitch = 0;
};

enum class ViewDimension : uint32_t { Buffer = 1, Texture2D = 4 };

// Shader-resource and unordered-access views: a buffer range of elements, or a whole
// 2D texture (top mip level).
struct ViewDesc {
    device::Format Format = device::Format::Unknown;
    device::ViewDimension ViewDimension = device::ViewDimension::Buffer;
    // Counted in elements, not bytes: FirstElement 10 with NumElements 20 covers elements 10 to
    // 29.
    uint32_t FirstElement = 0;
    uint32_t NumElements = 0;
    uint32_t Flags = 0;
};

enum class Filter : uint32_t { MinMagMipPoint = 0, MinMagMipLinear = 0x15 };
enum class TextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };

struct SamplerDesc {
    device::Filter Filter = device::Filter::MinMagMipPoint;
    device::TextureAddress AddressU = TextureAddress::Clamp;
    device::TextureAddress AddressV = TextureAddress::Clamp;
    device::TextureAddress AddressW = TextureAddress::Clamp;
    float MipLODBias = 0.0f;
    uint32_t MaxAnisotropy = 0;
    uint32_t ComparisonFunc = 0;
    float BorderColor[4] = {0, 0, 0, 0};
    float MinLOD = 0.0f;
    float MaxLOD = 0.0f;
};

// Numbering starts at 1, so a zero-filled value names no factor.
enum class Blend : uint32_t {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
};
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };

// The defaults compute source * 1 + destination * 0, which replaces the target just as disabled
// blending does.
struct RenderTargetBlendDesc {
    bool BlendEnable = false;
    device::Blend SrcBlend = device::Blend::One;
    device::Blend DestBlend = device::Blend::Zero;
    device::BlendOp BlendOp = device::BlendOp::Add;
    device::Blend SrcBlendAlpha = device::Blend::One;
    device::Blend DestBlendAlpha = device::Blend::Zero;
    device::BlendOp BlendOpAlpha = device::BlendOp::Add;
    // One bit per colour channel; 0xF writes all four.
    uint8_t RenderTargetWriteMask = 0xF;
};

struct BlendDesc {
    bool AlphaToCoverageEnable = false;
    bool IndependentBlendEnable = false;
    RenderTargetBlendDesc RenderTarget[8];
};

struct DepthStencilOpDesc {
    uint32_t StencilFailOp = 0;
    uint32_t StencilDepthFailOp = 0;
    uint32_t StencilPassOp = 0;
    uint32_t StencilFunc = 0;
};

// Setting DepthEnable alone does not give a writing depth test: DepthWriteMask stays 0 and
// DepthFunc stays 0 until they are set too.
struct DepthStencilDesc {
    bool DepthEnable = false;
    uint32_t DepthWriteMask = 0; // 0 zero, 1 all
    uint32_t DepthFunc = 0;
    bool StencilEnable = false;
    uint8_t StencilReadMask = 0;
    uint8_t StencilWriteMask = 0;
    DepthStencilOpDesc FrontFace;
    DepthStencilOpDesc BackFace;
};

enum class FillMode : uint32_t { Wireframe = 2, Solid = 3 };
enum class CullMode : uint32_t { None = 1, Front = 2, Back = 3 };

// These defaults equal the state that CreateDeviceObjects spells out field by field.
struct RasterizerDesc {
    device::FillMode FillMode = device::FillMode::Solid;
    device::CullMode CullMode = device::CullMode::Back;
    bool FrontCounterClockwise = false;
    bool DepthClipEnable = true;
    bool ScissorEnable = false;
};

struct InputElementDesc {
    // A borrowed string: its characters must outlive the use of this record.
    const char* SemanticName = nullptr;
    uint32_t SemanticIndex = 0;
    device::Format Format = device::Format::Unknown;
    uint32_t InputSlot = 0;
    uint32_t AlignedByteOffset = 0;
    bool PerInstance = false;
    uint32_t InstanceDataStepRate = 0;
};

enum class MapType : uint32_t { Read = 1, Write = 2, ReadWrite = 3, WriteDiscard = 4 };

// Step from row to row by RowPitch rather than by width times element size, since rows may be
// padded.
struct MappedSubresource {
    void* pData = nullptr;
    uint32_t RowPitch = 0;
    uint32_t DepthPitch = 0;
};

// The depth range is usable as it stands, but the area is empty until Width and Height are set.
struct Viewport {
    float TopLeftX = 0, TopLeftY = 0, Width = 0, Height = 0, MinDepth = 0, MaxDepth = 1;
};

enum class PrimitiveTopology : uint32_t { Undefined = 0, PointList = 1, TriangleList = 4, TriangleStrip = 5 };

enum class DriverType : uint32_t { Unknown = 0, Hardware = 1, Reference = 2, Null = 3, Software = 4, Warp = 5 };

enum class Feature : uint32_t { D3D10XHardwareOptions = 4 };

// The 4-byte record CheckFeatureSupport fills for Feature::D3D10XHardwareOptions:
// non-zero when compute programs with raw and structured buffers are available.
struct HardwareOptions {
    uint32_t ComputeShadersPlusRawAndStructuredBuffers = 0;
};
// Stops the build if a new field changes the size of the record that CheckFeatureSupport fills.
static_assert(sizeof(HardwareOptions) == 4);

enum ClearFlag : uint32_t { kClearDepth = 0x1, kClearStencil = 0x2 };

// Largest texture or render-target side the device accepts.
inline constexpr uint32_t kMaxTextureDimension = 16384;

} // namespace lumivo::device
