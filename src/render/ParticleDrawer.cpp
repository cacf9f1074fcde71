// Creation of the drawing objects and the drawing pass itself.
#include "render/ParticleDrawer.h"

#include "render/SpriteStates.h"

#include <cstring>
#include <new>
#include <vector>

#include "programs/ProgramBlob.h"

namespace lumivo {
namespace {

using namespace device;

// Dynamic usage with CPU write access is what lets DrawParticles map the buffer with WriteDiscard.
// No initial data is given, so the contents are undefined until the first successful map.
Result CreateDynamicConstants(Device* device, uint32_t bytes, Ref<Buffer>* out) {
    BufferDesc desc;
    desc.ByteWidth = bytes;
    desc.Usage = Usage::Dynamic;
    desc.BindFlags = kBindConstantBuffer;
    desc.CPUAccessFlags = kCpuAccessWrite;
    return device->CreateBuffer(desc, nullptr, out);
}

} // namespace

void ParticleDrawer::CreatePrograms(Device* device) {
    device->CreateVertexShader(&programs::kBillboardVertexBlob, sizeof(programs::kBillboardVertexBlob),
                               &m_VertexShader);
    device->CreateGeometryShader(&programs::kBillboardGeometryBlob, sizeof(programs::kBillboardGeometryBlob),
                                 &m_GeometryShader);
    device->CreatePixelShader(&programs::kBillboardPixelBlob, sizeof(programs::kBillboardPixelBlob), &m_PixelShader);
}

// The vertex program's bytecode is passed along because the device matches the element against
// that program's input signature. A change to the COLOR input there has to be mirrored here and in
// the stride DrawParticles binds.
void ParticleDrawer::CreateInputLayout(Device* device) {
    InputElementDesc element;
    element.SemanticName = "COLOR";
    element.SemanticIndex = 0;
    element.Format = Format::R32G32B32A32Float;
    element.InputSlot = 0;
    element.AlignedByteOffset = 0;
    device->CreateInputLayout(&element, 1, &programs::kBillboardVertexBlob, sizeof(programs::kBillboardVertexBlob),
                              &m_InputLayout);
}

// Fills a vertex buffer with the same colour count times, so that each point drawn has its own
// element to fetch: 1000 particles take 16000 bytes. The old buffer goes first, so after a failure
// or a count of 0 there is none.
Result ParticleDrawer::CreateColorBuffer(Device* device, const Float4& color, uint32_t count) {
    m_ColorBuffer.Reset();
    // An effect without particles draws nothing; no device accepts an empty buffer.
    if (count == 0) return 0;
    std::vector<Float4> colors;
    try {
        colors.assign(count, color);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    BufferDesc desc;
    desc.ByteWidth = count * sizeof(Float4);
    desc.Usage = Usage::Default;
    desc.BindFlags = kBindVertexBuffer;
    SubresourceData data;
    data.pSysMem = colors.data();
    return device->CreateBuffer(desc, &data, &m_ColorBuffer);
}

Result ParticleDrawer::CreateGeometryConstants(Device* device) {
    return CreateDynamicConstants(device, sizeof(GeometryConstants), &m_GeometryConstants);
}

Result ParticleDrawer::CreatePixelConstants(Device* device) {
    return CreateDynamicConstants(device, sizeof(PixelConstants), &m_PixelConstants);
}

Result ParticleDrawer::CreateSampler(Device* device) { return device->CreateSamplerState(SpriteSampler(), &m_Sampler); }

// The blend mode is fixed into the state object, so switching between additive and normal takes
// another call.
Result ParticleDrawer::CreateBlendState(Device* device, bool additive) {
    return device->CreateBlendState(SpriteBlend(additive), &m_BlendState);
}

Result ParticleDrawer::CreateDepthState(Device* device) {
    DepthStencilDesc desc; // all zero: no depth test, no depth writes, no stencil
    return device->CreateDepthStencilState(desc, &m_DepthState);
}

// Draws one point per particle: the vertex stage gets the particle records as a shader resource
// and the colour as a vertex stream, and the constants are rewritten on each call. Only the blend
// and depth bindings are put back at the end; shaders, buffers, topology and sampler set here are
// not restored to the caller's.
void ParticleDrawer::DrawParticles(DeviceContext* context, const Matrix4& view, const Matrix4& projection,
                                   const DrawParameters& parameters) {
    // Has to be read before the OMSet calls below replace it. The blend factor, sample mask and
    // stencil reference are part of the binding and are restored with the state objects.
    BlendBinding savedBlend;
    context->OMGetBlendState(&savedBlend);
    DepthStencilBinding savedDepth;
    context->OMGetDepthStencilState(&savedDepth);

    context->VSSetShader(m_VertexShader.Get());
    context->GSSetShader(m_GeometryShader.Get());
    context->PSSetShader(m_PixelShader.Get());
    context->IASetInputLayout(m_InputLayout.Get());
    Buffer* colorBuffer = m_ColorBuffer.Get();
    const uint32_t stride = sizeof(Float4), offset = 0;
    context->IASetVertexBuffers(0, 1, &colorBuffer, &stride, &offset);
    context->IASetPrimitiveTopology(PrimitiveTopology::PointList);
    ShaderResourceView* particles = parameters.Particles;
    context->VSSetShaderResources(0, 1, &particles);

    // WriteDiscard does not keep the previous contents, so nothing written by an earlier draw can
    // be relied on inside this block.
    MappedSubresource mapped;
    if (m_GeometryConstants &&
        Succeeded(context->Map(m_GeometryConstants.Get(), 0, MapType::WriteDiscard, 0, &mapped))) {
        auto* cb0 = static_cast<GeometryConstants*>(mapped.pData);
        // View comes first because vectors are rows multiplied from the left: world to camera,
        // then camera to clip space.
        const Matrix4 viewProjection = MatrixMultiply(view, projection);
        // For a look-at view, the first three rows of the inverse are the camera's right, up and
        // forward axes in world space, and the fourth is its position.
        const Matrix4 inverseView = MatrixInverse(view);
        std::memcpy(cb0->g_mWorldViewProj, viewProjection.data(), sizeof(cb0->g_mWorldViewProj));
        std::memcpy(cb0->g_mInvView, inverseView.data(), sizeof(cb0->g_mInvView));
        cb0->m_Size.x = parameters.ParticleSize;
        cb0->m_ExternalAlpha.x = parameters.FadeFactor;
        context->Unmap(m_GeometryConstants.Get(), 0);
    }
    Buffer* geometryConstants = m_GeometryConstants.Get();
    context->GSSetConstantBuffers(0, 1, &geometryConstants);

    if (m_PixelConstants && Succeeded(context->Map(m_PixelConstants.Get(), 0, MapType::WriteDiscard, 0, &mapped))) {
        auto* cb1 = static_cast<PixelConstants*>(mapped.pData);
        // The flag is the caller's and is not derived from m_Textures, so it should match what
        // LoadTextures returned for the first image.
        cb1->m_Extend = Float4{parameters.TextureLoaded ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
        context->Unmap(m_PixelConstants.Get(), 0);
    }
    Buffer* pixelConstants = m_PixelConstants.Get();
    context->PSSetConstantBuffers(0, 1, &pixelConstants);

    // An empty slot binds null, which also clears any view an earlier draw left there.
    ShaderResourceView* textures[3] = {m_Textures[0].Get(), m_Textures[1].Get(), m_Textures[2].Get()};
    context->PSSetShaderResources(0, 3, textures);
    SamplerState* sampler = m_Sampler.Get();
    context->PSSetSamplers(0, 1, &sampler);
    // SpriteBlend uses no blend-factor term, so zeros have no effect; the full mask lets every
    // sample be written.
    const float noFactor[4] = {0, 0, 0, 0};
    context->OMSetBlendState(m_BlendState.Get(), noFactor, 0xFFFFFFFF);
    context->OMSetDepthStencilState(m_DepthState.Get(), 0);

    // Particle buffers of an empty effect do not exist; drawing would read nothing.
    if (parameters.ParticleCount > 0 && particles) context->Draw(parameters.ParticleCount, 0);

    // The simulation writes its particle buffers through unordered access views, and a buffer
    // cannot be bound for reading and writing at once, so the view must be off the vertex stage
    // before the next step. A geometry program left bound would also run in later draws that set
    // none.
    ShaderResourceView* none = nullptr;
    context->VSSetShaderResources(0, 1, &none);
    context->PSSetShaderResources(0, 1, &none);
    context->GSSetShader(nullptr);

    context->OMSetBlendState(savedBlend.State.Get(), savedBlend.Factor, savedBlend.SampleMask);
    context->OMSetDepthStencilState(savedDepth.State.Get(), savedDepth.StencilRef);
}

// Afterwards HasTexture is false for each slot, and the Create calls and LoadTextures are needed
// again before drawing.
void ParticleDrawer::Release() {
    m_ColorBuffer.Reset();
    m_InputLayout.Reset();
    m_GeometryConstants.Reset();
    m_PixelConstants.Reset();
    for (auto& texture : m_Textures)
        texture.Reset();
    m_VertexShader.Reset();
    m_GeometryShader.Reset();
    m_PixelShader.Reset();
    m_Sampler.Reset();
    m_BlendState.Reset();
    m_DepthState.Reset();
}

} // namespace lumivo
