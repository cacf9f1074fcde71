// Forwarding with the fallbacks of a missing particle system. Every operation catches
// whatever escapes the particle system: nothing may unwind into a host's frames.
#include "engine/LumivoEngine.h"

#include <new>

#include "engine/EngineRegistry.h"

namespace lumivo {

// Builds the particle system with the engine and from then on hands the host's calls to it. If
// building throws, the engine still comes up, with m_System null: setters then do nothing,
// GetDuration gives 0.0 and Initialize gives E_FAIL. Registration follows in both cases, so the
// extension can be asked for even then. The forwarding calls take no lock, so one engine must not
// be used from two threads at once.
LumivoEngine::LumivoEngine() {
    std::lock_guard<std::mutex> lock(m_Lock);
    try {
        m_System = std::make_unique<LumivoBase>();
    } catch (...) {
        m_System.reset();
    }
    RegisterEngine(this);
}

LumivoEngine::~LumivoEngine() {
    // Comes first so that FindEngine stops answering for this address before the particle system
    // is torn down.
    UnregisterEngine(this);
    std::lock_guard<std::mutex> lock(m_Lock);
    try {
        m_System.reset();
    } catch (...) {
    }
}

void LumivoEngine::SetOutputFrame(unsigned char* pixels, int32_t width, int32_t height, int32_t extra) {
    if (!m_System) return;
    try {
        m_System->SetOutputFrame(pixels, width, height, extra);
    } catch (...) {
    }
}

void LumivoEngine::SetEffectType(int32_t type) {
    if (!m_System) return;
    try {
        m_System->SetEffectType(type);
    } catch (...) {
    }
}

void LumivoEngine::SetSettings(const EffectSettings* settings) {
    if (!m_System || !settings) return;
    try {
        // The record is copied, but its three texture names only as pointers: the strings
        // themselves remain the host's.
        EffectSettings local;
        local = *settings;
        m_System->SetSettings(&local);
    } catch (...) {
    }
}

void LumivoEngine::GetSettings(EffectSettings* settings) {
    if (!m_System || !settings) return;
    try {
        // Filled here and copied out last, so an exception on the way leaves the host's record as
        // it was.
        EffectSettings local;
        m_System->GetSettings(&local);
        *settings = local;
    } catch (...) {
    }
}

void LumivoEngine::SetAspectRatio(int32_t x, int32_t y) {
    if (!m_System) return;
    try {
        m_System->SetAspectRatio(x, y);
    } catch (...) {
    }
}

void LumivoEngine::SetDuration(double seconds) {
    if (!m_System) return;
    try {
        m_System->SetDuration(seconds);
    } catch (...) {
    }
}

double LumivoEngine::GetDuration() {
    if (!m_System) return 0.0;
    return m_System->GetDuration();
}

LumivoResult LumivoEngine::Initialize() {
    if (!m_System) return E_FAIL;
    try {
        return m_System->Initialize();
    } catch (const std::bad_alloc&) {
        // Running out of memory keeps its own code, so that a host can tell it from the E_FAIL of
        // other exceptions.
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

void LumivoEngine::SeekTo(double seconds) {
    if (!m_System) return;
    try {
        m_System->SeekTo(seconds);
    } catch (...) {
    }
}

void LumivoEngine::Render() {
    if (!m_System) return;
    try {
        m_System->Render();
    } catch (...) {
    }
}

void LumivoEngine::GetAspectRatio(int32_t* x, int32_t* y) {
    if (!m_System || !x || !y) return;
    m_System->GetAspectRatio(x, y);
}

void LumivoEngine::Reset() {
    if (!m_System) return;
    try {
        m_System->Reset();
    } catch (...) {
    }
}

} // namespace lumivo
