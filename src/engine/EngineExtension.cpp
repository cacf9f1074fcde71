// Forwarding of the extension's slots, with the facade's fallbacks: nothing unwinds into
// the host.
#include "engine/EngineExtension.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "effect/LumivoBase.h"

namespace lumivo {

// Hands each setter's arguments to the engine's particle system and returns that system's code, or
// E_FAIL when the engine has none. The path and description calls also turn exceptions into codes,
// E_OUTOFMEMORY for a failed allocation and E_FAIL for the rest, and the description call reports
// a line of text through WriteMessage.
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

namespace {

// One line into the host's buffer, NUL-terminated and cut to its size.
void WriteMessage(const std::string& line, char* message, int32_t messageSize) {
    if (!message || messageSize <= 0) return;
    // One byte is held back for the terminator: with a size of 8, a 20-byte line is cut to 7 and
    // the NUL lands at index 7.
    const size_t bytes = std::min(line.size(), static_cast<size_t>(messageSize) - 1);
    std::memcpy(message, line.data(), bytes);
    message[bytes] = '\0';
}

} // namespace

int32_t EngineExtension::SetEffectDescription(const char* utf8, int32_t length, const char* baseFolder, char* message,
                                              int32_t messageSize) {
    // Emptied first, so that the E_FAIL returns below leave an empty string and not the host's old
    // bytes.
    WriteMessage("", message, messageSize);
    if (!m_System) return E_FAIL;
    try {
        std::string line;
        const LumivoResult result = m_System->SetEffectDescription(utf8, length, baseFolder, &line);
        WriteMessage(line, message, messageSize);
        return result;
    } catch (const std::bad_alloc&) {
        WriteMessage("out of memory reading the description", message, messageSize);
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

int32_t EngineExtension::SetFrameRate(int32_t numerator, int32_t denominator) {
    if (!m_System) return E_FAIL;
    return m_System->SetFrameRate(numerator, denominator);
}

int32_t EngineExtension::SetReleasePace(double share) {
    if (!m_System) return E_FAIL;
    return m_System->SetReleasePace(share);
}

} // namespace lumivo
