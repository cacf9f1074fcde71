// The device layer names its result codes itself (device/Result.h) so that it needs
// nothing from the public header. Its results reach hosts unchanged, which is right only
// while every value agrees with the public one: checked here, where both are visible.
#include <type_traits>

#include "device/Result.h"
#include "lumivo/ILumivoEngine.h"

namespace lumivo {

static_assert(device::S_OK == lumivo::S_OK);
static_assert(device::E_FAIL == lumivo::E_FAIL);
static_assert(device::E_OUTOFMEMORY == lumivo::E_OUTOFMEMORY);
static_assert(device::E_INVALIDARG == lumivo::E_INVALIDARG);
static_assert(device::DXUTERR_CREATINGDEVICE == lumivo::DXUTERR_CREATINGDEVICE);
static_assert(device::DXUTERR_CREATINGDEVICEOBJECTS == lumivo::DXUTERR_CREATINGDEVICEOBJECTS);
static_assert(device::DXUTERR_MEDIANOTFOUND == lumivo::DXUTERR_MEDIANOTFOUND);
static_assert(std::is_same_v<device::Result, LumivoResult>);

} // namespace lumivo
