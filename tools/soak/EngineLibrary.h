// liblumivo.so loaded with dlopen, as a host loads it, and unloaded with dlclose.
#pragma once

#include <string>

#include "ILumivoEngine.h"

namespace lumivo::soak {

class EngineLibrary {
  public:
    // Throws std::runtime_error when the library or its entry points are missing.
    explicit EngineLibrary(const std::string& path);
    ~EngineLibrary();
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    ILumivoEngine* Create() const { return m_Create(); }
    void Release(ILumivoEngine* engine) const { m_Release(engine); }

  private:
    void* m_Handle = nullptr;
    ILumivoEngine* (*m_Create)() = nullptr;
    int32_t (*m_Release)(ILumivoEngine*) = nullptr;
};

} // namespace lumivo::soak
