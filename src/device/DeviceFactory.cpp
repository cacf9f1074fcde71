// The one place a backend is chosen.
#include <new>

#include "device/Device.h"
#include "device/cpu/CpuDevice.h"

namespace lumivo::device {

Result CreateDevice(const DeviceCreateOptions& options, Ref<Device>* out) {
    if (!out) return E_INVALIDARG;
    try {
        switch (options.Backend) {
        case Backend::Cpu:
            *out = Ref<Device>::Adopt(new cpu::CpuDevice());
            return S_OK;
        }
    } catch (...) {
        // Out of memory for the device or its context.
    }
    return DXUTERR_CREATINGDEVICE;
}

} // namespace lumivo::device
