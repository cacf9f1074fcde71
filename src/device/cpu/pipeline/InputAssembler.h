// The input assembler of the draw pipeline: one input-layout element of one vertex read
// from its vertex buffer as four floats.
#pragma once

#include <cstdint>

#include "device/DeviceTypes.h"
#include "programs/ProgramData.h"

namespace lumivo::device::cpu {

// One element as the input assembler reads it.
struct InputFetch {
    const uint8_t* Data = nullptr;
    uint64_t Size = 0;
    uint64_t Base = 0; // binding offset + element offset
    uint64_t Stride = 0;
    device::Format Format = device::Format::Unknown;
};

// The element of a vertex: floats as stored, unorm bytes / 255; zeros past the end of
// the buffer or without one. Reads every format IsVertexInputFormat accepts.
Float4 FetchInput(const InputFetch& in, uint64_t vertex);

} // namespace lumivo::device::cpu
