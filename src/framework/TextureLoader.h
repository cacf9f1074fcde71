// Loading particle images: the file read and decoded by the image layer (its limits
// and formats), then the texture and view made from the pixels.
#pragma once

#include "device/Device.h"

namespace lumivo::device {

// Loads an image file into an immutable R8G8B8A8Unorm texture of its size (first
// channel red; the sampler reads the bytes as linear values 0..1, top level only) and
// makes its shader-resource view. E_INVALIDARG for null arguments or a name that is
// not valid text, E_OUTOFMEMORY for an image above the limits or memory that cannot
// be had, E_FAIL for a file that cannot be read or decoded. On any failure *out is
// left as it was. swapRedBlue stores the image's blue first: the host frame's byte order
// (blue, green, red, alpha), for draws whose colours must come out as the file shows them.
Result LoadTextureFromFile(Device* device, const wchar_t* path, Ref<ShaderResourceView>* out, bool swapRedBlue = false);

} // namespace lumivo::device
