/*
 * Draws a frame's sprites in batches through a vertex, geometry and pixel stage, reading them from
 * one structured buffer that is rewritten on each draw. Create has to succeed before anything is
 * drawn, and images are loaded after it, because Create begins by releasing everything, the images
 * included. Draw grows the sprite buffer when needed, uploads sprites and transform, then issues
 * one draw call per non-empty batch. A batch finds its images by its emitter number, the same
 * number LoadImages stores them under.
 */
#include "render/DescribedDrawer.h"

#include "render/SpriteStates.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "framework/TextureLoader.h"
#include "programs/ProgramBlob.h"

namespace lumivo {
namespace {

using namespace device;

// With initial null the buffer starts without defined contents and must be mapped and written
// before a draw reads it.
Result CreateDynamicConstants(Device* device, uint32_t bytes, const void* initial, Ref<Buffer>* out) {
    BufferDesc desc;
    desc.ByteWidth = bytes;
    desc.Usage = Usage::Dynamic;
    desc.BindFlags = kBindConstantBuffer;
    desc.CPUAccessFlags = kCpuAccessWrite;
    SubresourceData data;
    data.pSysMem = initial;
    return device->CreateBuffer(desc, initial ? &data : nullptr, out);
}

} // namespace

// Each step runs only while ok holds, and a failure releases what was already made, so the object
// ends up either complete or empty.
bool DescribedDrawer::Create(Device* device) {
    Release();
    bool ok = Succeeded(device->CreateVertexShader(&programs::kDescribedVertexBlob,
                                                   sizeof(programs::kDescribedVertexBlob), &m_VertexShader));
    ok = ok && Succeeded(device->CreateGeometryShader(&programs::kDescribedGeometryBlob,
                                                      sizeof(programs::kDescribedGeometryBlob), &m_GeometryShader));
    ok = ok && Succeeded(device->CreatePixelShader(&programs::kBillboardPixelBlob,
                                                   sizeof(programs::kBillboardPixelBlob), &m_PixelShader));
    ok = ok && Succeeded(CreateDynamicConstants(device, sizeof(DescribedConstants), nullptr, &m_GeometryConstants));
    // Index 0 holds m_Extend.x = 0 (untextured) and index 1 holds 1 (textured), so Draw switches
    // texturing by binding one or the other and never rewrites them.
    for (int textured = 0; textured < 2 && ok; ++textured) {
        const PixelConstants constants{Float4{float(textured), 0.0f, 0.0f, 0.0f}};
        ok = Succeeded(CreateDynamicConstants(device, sizeof(PixelConstants), &constants, &m_PixelConstants[textured]));
    }
    ok = ok && Succeeded(device->CreateSamplerState(SpriteSampler(), &m_Sampler));
    ok = ok && Succeeded(device->CreateBlendState(SpriteBlend(true), &m_Additive)) &&
         Succeeded(device->CreateBlendState(SpriteBlend(false), &m_Normal));
    DepthStencilDesc depth; // all zero: no depth test, no depth writes, no stencil
    ok = ok && Succeeded(device->CreateDepthStencilState(depth, &m_DepthState));
    if (!ok) Release();
    return ok;
}

// Replaces all image slots of one emitter and returns how many loaded. A slot whose path is
// absent, empty or fails to load stays null, and paths beyond the last slot are ignored.
int DescribedDrawer::LoadImages(Device* device, uint32_t emitter, const std::vector<std::wstring>& paths) {
    if (m_Images.size() <= emitter) m_Images.resize(emitter + 1);
    int loaded = 0;
    for (size_t slot = 0; slot < m_Images[emitter].size(); ++slot) {
        Ref<ShaderResourceView>& view = m_Images[emitter][slot];
        view.Reset();
        if (slot >= paths.size() || paths[slot].empty()) continue;
        if (Succeeded(LoadTextureFromFile(device, paths[slot].c_str(), &view)))
            ++loaded;
        else
            view.Reset();
    }
    return loaded;
}

// Grows by doubling and never shrinks: 3000 sprites on first use go 1024, 2048, 4096, giving 4096
// * 80 = 327680 bytes.
bool DescribedDrawer::EnsureSpriteBuffer(Device* device, size_t count) {
    if (count <= m_SpriteCapacity && m_Sprites) return true;
    size_t capacity = std::max<size_t>(1024, m_SpriteCapacity);
    while (capacity < count)
        capacity *= 2;
    // ByteWidth is 32 bits wide. Testing before the resets keeps the existing buffer when the
    // request is too large.
    if (capacity * sizeof(DescribedSprite) > UINT32_MAX) return false;
    m_Sprites.Reset();
    m_SpritesView.Reset();
    // Stays zero until both buffer and view exist, so after a failure the next call tries again.
    m_SpriteCapacity = 0;
    BufferDesc desc;
    desc.ByteWidth = static_cast<uint32_t>(capacity * sizeof(DescribedSprite));
    desc.Usage = Usage::Dynamic;
    desc.BindFlags = kBindShaderResource;
    desc.CPUAccessFlags = kCpuAccessWrite;
    desc.MiscFlags = kMiscBufferStructured;
    desc.StructureByteStride = sizeof(DescribedSprite);
    if (Failed(device->CreateBuffer(desc, nullptr, &m_Sprites))) return false;
    ViewDesc view;
    // A structured buffer's view has no format; its elements are whole records, counted by
    // NumElements.
    view.Format = Format::Unknown;
    view.ViewDimension = ViewDimension::Buffer;
    view.NumElements = static_cast<uint32_t>(capacity);
    if (Failed(device->CreateShaderResourceView(m_Sprites.Get(), &view, &m_SpritesView))) {
        m_Sprites.Reset();
        return false;
    }
    m_SpriteCapacity = capacity;
    return true;
}

void DescribedDrawer::Draw(Device* device, DeviceContext* context, const std::vector<DescribedSprite>& sprites,
                           const std::vector<DescribedBatch>& batches, float canvasAspect, float frameAspect) {
    // Create leaves no partial set behind, so a non-null vertex shader stands for all the other
    // objects too.
    if (sprites.empty() || !m_VertexShader || !EnsureSpriteBuffer(device, sprites.size())) return;
    MappedSubresource mapped;
    // WriteDiscard drops the old contents, so every sprite to be drawn has to be written again
    // here.
    if (Failed(context->Map(m_Sprites.Get(), 0, MapType::WriteDiscard, 0, &mapped))) return;
    // The target holds the host's bytes (blue, green, red, alpha): colours go in that order,
    // as the images were loaded.
    auto* out = static_cast<DescribedSprite*>(mapped.pData);
    for (size_t i = 0; i < sprites.size(); ++i) {
        out[i] = sprites[i];
        std::swap(out[i].Color.x, out[i].Color.z);
    }
    context->Unmap(m_Sprites.Get(), 0);
    if (Failed(context->Map(m_GeometryConstants.Get(), 0, MapType::WriteDiscard, 0, &mapped))) return;
    // x from 0 to the canvas width, centred; y from 0 (bottom) to 1 (top) over the frame's height.
    const float sx = 2.0f / frameAspect, sy = 2.0f;
    // With canvasAspect 1 and frameAspect 16/9, sx is 1.125 and the x offset -0.5625, so x from 0
    // to 1 lands on -0.5625 to 0.5625, while y from 0 to 1 fills -1 to 1.
    static_cast<DescribedConstants*>(mapped.pData)->Transform = Float4{sx, sy, -0.5f * canvasAspect * sx, -1.0f};
    context->Unmap(m_GeometryConstants.Get(), 0);

    // Only the blend and depth-stencil states are put back at the end; shaders, topology, sampler
    // and constant buffers are left changed or cleared.
    BlendBinding savedBlend;
    context->OMGetBlendState(&savedBlend);
    DepthStencilBinding savedDepth;
    context->OMGetDepthStencilState(&savedDepth);

    context->VSSetShader(m_VertexShader.Get());
    context->GSSetShader(m_GeometryShader.Get());
    context->PSSetShader(m_PixelShader.Get());
    // No vertex buffer feeds the draw: each point is one sprite, whose data comes from the
    // structured buffer.
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(PrimitiveTopology::PointList);
    ShaderResourceView* spritesView = m_SpritesView.Get();
    context->VSSetShaderResources(0, 1, &spritesView);
    Buffer* geometryConstants = m_GeometryConstants.Get();
    context->GSSetConstantBuffers(0, 1, &geometryConstants);
    SamplerState* sampler = m_Sampler.Get();
    context->PSSetSamplers(0, 1, &sampler);
    context->OMSetDepthStencilState(m_DepthState.Get(), 0);
    const float noFactor[4] = {0, 0, 0, 0};
    // Batches are drawn in the order given, which matters because normal blending depends on what
    // is already in the target.
    for (const DescribedBatch& batch : batches) {
        if (batch.Count == 0) continue;
        ShaderResourceView* images[3] = {nullptr, nullptr, nullptr};
        bool textured = false;
        if (batch.Emitter < m_Images.size())
            for (size_t k = 0; k < 3; ++k) {
                images[k] = m_Images[batch.Emitter][k].Get();
                // One loaded image is enough to turn texturing on for the batch; an emitter
                // without images draws untextured.
                textured = textured || images[k];
            }
        Buffer* pixelConstants = m_PixelConstants[textured ? 1 : 0].Get();
        context->PSSetConstantBuffers(0, 1, &pixelConstants);
        context->PSSetShaderResources(0, 3, images);
        context->OMSetBlendState((batch.Additive ? m_Additive : m_Normal).Get(), noFactor, 0xFFFFFFFF);
        context->Draw(batch.Count, batch.First);
    }

    // Unbinding the views lets the sprite buffer and images go without lingering bindings, and
    // clearing the geometry shader keeps it out of later draws that set none.
    ShaderResourceView* none[3] = {nullptr, nullptr, nullptr};
    context->VSSetShaderResources(0, 1, none);
    context->PSSetShaderResources(0, 3, none);
    context->GSSetShader(nullptr);
    context->OMSetBlendState(savedBlend.State.Get(), savedBlend.Factor, savedBlend.SampleMask);
    context->OMSetDepthStencilState(savedDepth.State.Get(), savedDepth.StencilRef);
}

// Create also calls this, both first and on failure, so it has to work on an empty or half-built
// object.
void DescribedDrawer::Release() {
    m_Images.clear();
    m_Sprites.Reset();
    m_SpritesView.Reset();
    m_SpriteCapacity = 0;
    m_GeometryConstants.Reset();
    for (auto& c : m_PixelConstants)
        c.Reset();
    m_Sampler.Reset();
    m_Additive.Reset();
    m_Normal.Reset();
    m_DepthState.Reset();
    m_VertexShader.Reset();
    m_GeometryShader.Reset();
    m_PixelShader.Reset();
}

} // namespace lumivo
