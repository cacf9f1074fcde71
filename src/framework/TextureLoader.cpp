// Particle-image loading: decode through the image layer, immutable texture in the frame's
// channel order and its view.
#include "framework/TextureLoader.h"

#include <new>
#include <string>
#include <utility>

#include "device/WideText.h"
#include "image/ImageDecoder.h"

namespace lumivo::device {
namespace {

// Turns an image file into an immutable texture and a view of it. LoadTextureFromFile converts the
// path, decodes to four bytes per pixel, swaps the first and third, so (10, 20, 30, 255) becomes
// (30, 20, 10, 255), then creates the texture and the view. Each failing step returns at once, and
// the caller's handle is assigned last. ResultOf reduces the decoder's faults to result codes,
// dropping their detail.
Result ResultOf(const image::ImageStatus& status) {
    switch (status.Fault) {
    case image::ImageFault::None:
        return S_OK;
    case image::ImageFault::TooLarge:
    case image::ImageFault::OutOfMemory:
        return E_OUTOFMEMORY;
    // Corrupt, truncated and unsupported images all end here, so callers cannot tell them apart.
    default:
        return E_FAIL;
    }
}

} // namespace

Result LoadTextureFromFile(Device* device, const wchar_t* path, Ref<ShaderResourceView>* out) {
    if (!device || !path || !out) return E_INVALIDARG;
    try {
        std::string utf8;
        if (!WideToUtf8(path, &utf8)) return E_INVALIDARG;
        image::DecodedImage picture;
        if (Result r = ResultOf(image::LoadImageFile(utf8.c_str(), &picture)); Failed(r)) return r;
        // Into the frame's channel order (grey images, as all of ours are, stay as they are).
        for (size_t i = 0; i + 3 < picture.Rgba.size(); i += 4)
            std::swap(picture.Rgba[i], picture.Rgba[i + 2]);

        Texture2DDesc desc;
        desc.Width = picture.Width;
        desc.Height = picture.Height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = Format::R8G8B8A8Unorm;
        desc.SampleCount = 1;
        desc.Usage = Usage::Immutable;
        desc.BindFlags = kBindShaderResource;
        SubresourceData initial;
        initial.pSysMem = picture.Rgba.data();
        // Rows are packed without padding: a picture 100 pixels wide has a pitch of 400 bytes.
        initial.SysMemPitch = picture.Width * 4;
        Ref<Texture2D> texture;
        if (Result r = device->CreateTexture2D(desc, &initial, &texture); Failed(r)) return r;
        Ref<ShaderResourceView> view;
        if (Result r = device->CreateShaderResourceView(texture.Get(), nullptr, &view); Failed(r)) return r;
        *out = std::move(view);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace lumivo::device
