// Forwarding of the extension's slots, with the facade's fallbacks: nothing unwinds into
// the host.
#include "engine/EngineExtension.h"

#include <new>

#include "effect/LumivoBase.h"

namespace lumivo {

int32_t EngineExtension::GetVersion() { return EXT_VERSION; }

int32_t EngineExtension::SetEmitterPath(const LumivoPathKey* keys, int32_t count, int32_t interpolation) {
    if (!m_System) return E_FAIL;
    try {
        return m_System->SetEmitterPath(keys, count, interpolation);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

int32_t EngineExtension::SetReleasePace(double share) {
    if (!m_System) return E_FAIL;
    return m_System->SetReleasePace(share);
}

} // namespace lumivo
