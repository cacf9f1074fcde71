// Loading particle images: the file read and decoded by the image layer (its limits
// and formats), then the texture and view made from the pixels.
#pragma once

#include "device/Device.h"

namespace lumivo::device {

// Loads an image file into an immutable R8G8B8A8Unorm texture of its size and makes its
// shader-resource view. The texture's channels are the image's blue, green, red and alpha:
// channel k lands in byte k of the host's frame, whose pixels are ARGB words (blue byte
// first), so an image draws in its own colours. The sampler reads the bytes as linear values
// 0..1, top level only. E_INVALIDARG for null arguments or a name that is
// not valid text, E_OUTOFMEMORY for an image above the limits or memory that cannot
// be had, E_FAIL for a file that cannot be read or decoded. On any failure *out is
// left as it was.
Result LoadTextureFromFile(Device* device, const wchar_t* path, Ref<ShaderResourceView>* out);

} // namespace lumivo::device
