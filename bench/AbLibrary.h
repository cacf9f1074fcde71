// One build of liblumivo.so loaded as a private copy, so that two builds with the same
// soname live side by side in one process: the dynamic loader shares a library it has
// already loaded from the same file, so each build is copied to a file of its own and
// opened with RTLD_LOCAL. Engines come from it through the public entry points only.
#pragma once

#include <filesystem>
#include <string>

#include "lumivo/ILumivoEngine.h"

namespace lumivo::bench {

class AbLibrary {
  public:
    // Copies `path` into `scratch` under `tag` and opens the copy. On failure Ready() is
    // false and Error() says why in one line.
    AbLibrary(const std::filesystem::path& path, const std::filesystem::path& scratch, const std::string& tag);
    ~AbLibrary();
    AbLibrary(const AbLibrary&) = delete;
    AbLibrary& operator=(const AbLibrary&) = delete;

    bool Ready() const { return m_Handle != nullptr; }
    const std::string& Error() const { return m_Error; }
    // The file the loader really mapped the entry points from.
    std::string LoadedFrom() const;
    void* Handle() const { return m_Handle; }

    ILumivoEngine* CreateEngine() const { return m_Get(); }
    void ReleaseEngine(ILumivoEngine* engine) const { m_Release(engine); }

  private:
    using GetFn = ILumivoEngine* (*)();
    using ReleaseFn = int32_t (*)(ILumivoEngine*);
    void* m_Handle = nullptr;
    GetFn m_Get = nullptr;
    ReleaseFn m_Release = nullptr;
    std::string m_Error;
};

} // namespace lumivo::bench
