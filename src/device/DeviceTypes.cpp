// Sizes of the formats the device layer knows.
#include "device/DeviceTypes.h"

namespace lumivo::device {

uint32_t FormatBytes(Format format) {
    switch (format) {
    case Format::R32G32B32A32Float:
        return 16;
    case Format::R8G8B8A8Unorm:
    case Format::R8G8B8A8UnormSrgb:
    case Format::D24UnormS8Uint:
        return 4;
    case Format::Unknown:
        break;
    }
    return 0;
}

} // namespace lumivo::device
