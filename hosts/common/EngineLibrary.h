// liblumivo.so loaded with dlopen, as a video editor loads it, and the engines made by its
// two exported functions. Every host and tool loads the engine through this one class.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumivo/ILumivoEngine.h"
#include "lumivo/ILumivoEngineExt.h"

namespace lumivo::host {

// A load failure, with a one-line message saying what was tried and why it failed.
class LoadError : public std::runtime_error {
  public:
    explicit LoadError(const std::string& message) : std::runtime_error(message) {}
};

class EngineLibrary;

// Releases an engine through the library that made it.
struct EngineRelease {
    const EngineLibrary* library = nullptr;
    void operator()(ILumivoEngine* engine) const;
};
using EngineHandle = std::unique_ptr<ILumivoEngine, EngineRelease>;

class EngineLibrary {
  public:
    enum class Unload {
        OnDestruction, // dlclose when this object goes (tools that test unloading)
        Never,         // RTLD_NODELETE: plugins, whose hosts unload and reload them freely
                       // while the engine's workers and thread-local state live on
    };

    // Exactly this file (a bare name is taken from the current directory, since a path was
    // meant). Throws LoadError.
    static std::unique_ptr<EngineLibrary> Open(const std::string& path, Unload unload = Unload::OnDestruction);

    // The first candidate that loads (EngineLibraryCandidates). Throws LoadError naming
    // what was tried; a candidate that loads but lacks the entry points is an error at once.
    static std::unique_ptr<EngineLibrary> Find(const std::vector<std::string>& candidates,
                                               Unload unload = Unload::OnDestruction);

    ~EngineLibrary();
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // Null when the library cannot make one (it is out of memory).
    ILumivoEngine* Create() const { return m_Create(); }
    int32_t Release(ILumivoEngine* engine) const { return m_Release(engine); }
    // Throws LoadError when the library cannot make one.
    EngineHandle CreateEngine() const;
    // Our extension of an engine this library made (emitter paths); null when the library
    // predates it (no GetLumivoEngineExt) or the engine is not its own.
    ILumivoEngineExt* Extension(ILumivoEngine* engine) const { return m_Extension ? m_Extension(engine) : nullptr; }

    const std::string& Path() const { return m_Path; }

  private:
    using CreateFunction = ILumivoEngine* (*)();
    using ReleaseFunction = int32_t (*)(ILumivoEngine*);
    using ExtensionFunction = ILumivoEngineExt* (*)(ILumivoEngine*);

    EngineLibrary(void* handle, std::string path, CreateFunction create, ReleaseFunction release);
    // Takes over a loaded handle: the library if it has both entry points, else closed and
    // a LoadError naming the path.
    static std::unique_ptr<EngineLibrary> Adopt(void* handle, const std::string& path);

    void* m_Handle;
    std::string m_Path;
    CreateFunction m_Create;
    ReleaseFunction m_Release;
    ExtensionFunction m_Extension; // optional
};

} // namespace lumivo::host
