// Loads liblumivo.so with dlopen, as a video editor does, and hands out engines made by
// its two exported functions. The library stays loaded while this object lives.
#pragma once

#include <memory>
#include <string>

#include "ILumivoEngine.h"

namespace lumivo::render {

class EngineLibrary;

// Releases an engine through the library that made it.
struct EngineRelease {
    const EngineLibrary* library = nullptr;
    void operator()(ILumivoEngine* engine) const;
};
using EngineHandle = std::unique_ptr<ILumivoEngine, EngineRelease>;

class EngineLibrary {
  public:
    // explicitPath (from --library) is the only place tried when it is given; otherwise
    // next to the executable, then the installed library directory, then the loader's
    // default search. Throws RenderError saying what was tried.
    static std::unique_ptr<EngineLibrary> Load(const std::string& explicitPath);

    ~EngineLibrary();
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // Throws RenderError when the library cannot make one.
    EngineHandle CreateEngine() const;
    const std::string& Path() const { return m_Path; }

  private:
    friend struct EngineRelease;
    using CreateFunction = ILumivoEngine* (*)();
    using ReleaseFunction = int32_t (*)(ILumivoEngine*);

    EngineLibrary(void* handle, std::string path, CreateFunction create, ReleaseFunction release);

    void* m_Handle;
    std::string m_Path;
    CreateFunction m_Create;
    ReleaseFunction m_Release;
};

} // namespace lumivo::render
