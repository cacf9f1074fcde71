// Vertex element fetch.
#include "device/cpu/pipeline/InputAssembler.h"

#include <cstring>

#include "device/cpu/span/Srgb.h"

namespace lumivo::device::cpu {

Float4 FetchInput(const InputFetch& in, uint64_t vertex) {
    Float4 v{0.0f, 0.0f, 0.0f, 0.0f};
    const uint64_t bytes = FormatBytes(in.Format);
    if (!in.Data || bytes == 0) return v;
    const uint64_t at = in.Base + vertex * in.Stride;
    if (at > in.Size || in.Size - at < bytes) return v; // past the end of the buffer: zeros
    const uint8_t* p = in.Data + at;
    switch (in.Format) {
    case Format::R32G32B32A32Float:
        std::memcpy(&v, p, sizeof v);
        break;
    case Format::R8G8B8A8Unorm:
        v = {UnormByteToFloat(p[0]), UnormByteToFloat(p[1]), UnormByteToFloat(p[2]), UnormByteToFloat(p[3])};
        break;
    default: // refused by the input layout
        break;
    }
    return v;
}

} // namespace lumivo::device::cpu
