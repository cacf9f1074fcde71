// dlopen, dlsym and dlclose of the engine library.
#include "EngineLibrary.h"

#include <dlfcn.h>

#include <filesystem>

namespace lumivo::host {
namespace {

// Loads the engine library, resolves its entry points and makes engines tied to it. Open takes one
// exact file and Find walks a candidate list; both end in Adopt, which owns the handle from then
// on and either wraps it in an object or closes it. An engine's deleter calls back through a plain
// pointer to that object, so engines must be released before it is destroyed.
constexpr const char* kEntryPointsMissing = "is not a Lumivo engine library (GetLumivoEngine or "
                                            "ReleaseLumivoEngine is missing)";

// dlerror clears the message it returns, so it is read just once; null means no error is pending.
std::string LastDlError(const std::string& fallback) {
    const char* message = dlerror();
    return message ? message : fallback;
}

// RTLD_NOW makes an unresolved symbol fail inside dlopen, where it can be reported, instead of at
// a later call.
int OpenFlags(EngineLibrary::Unload unload) {
    return RTLD_NOW | RTLD_LOCAL | (unload == EngineLibrary::Unload::Never ? RTLD_NODELETE : 0);
}

} // namespace

void EngineRelease::operator()(ILumivoEngine* engine) const {
    if (library && engine) library->Release(engine);
}

EngineLibrary::EngineLibrary(void* handle, std::string path, CreateFunction create, ReleaseFunction release)
    : m_Handle(handle), m_Path(std::move(path)), m_Create(create), m_Release(release),
      m_Extension(reinterpret_cast<ExtensionFunction>(dlsym(handle, "GetLumivoEngineExt"))) {}

EngineLibrary::~EngineLibrary() { dlclose(m_Handle); }

std::unique_ptr<EngineLibrary> EngineLibrary::Adopt(void* handle, const std::string& path) {
    auto create = reinterpret_cast<CreateFunction>(dlsym(handle, "GetLumivoEngine"));
    auto release = reinterpret_cast<ReleaseFunction>(dlsym(handle, "ReleaseLumivoEngine"));
    // No object exists yet whose destructor would close the handle, so it is closed here before
    // the throw.
    if (!create || !release) {
        dlclose(handle);
        throw LoadError(path + " " + kEntryPointsMissing);
    }
    return std::unique_ptr<EngineLibrary>(new EngineLibrary(handle, path, create, release));
}

std::unique_ptr<EngineLibrary> EngineLibrary::Open(const std::string& path, Unload unload) {
    // dlopen looks up a name without a slash in the system's library directories, so "x.so"
    // becomes "./x.so".
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) throw LoadError("engine library not found: " + path);
    // Drops any older error, so that the message read after a failure belongs to this dlopen.
    dlerror();
    void* handle = dlopen(file.c_str(), OpenFlags(unload));
    if (!handle) throw LoadError("cannot load engine library " + path + ": " + LastDlError("unknown reason"));
    return Adopt(handle, path);
}

std::unique_ptr<EngineLibrary> EngineLibrary::Find(const std::vector<std::string>& candidates, Unload unload) {
    std::string failures;
    for (const std::string& candidate : candidates) {
        const bool isPath = candidate.find('/') != std::string::npos;
        std::error_code error;
        // A missing path leaves no reason in the failures, though it is still listed as tried. A
        // bare name cannot be checked here and goes to the loader's own search.
        if (isPath && !std::filesystem::exists(candidate, error)) continue;
        dlerror();
        void* handle = dlopen(candidate.c_str(), OpenFlags(unload));
        if (!handle) {
            failures += "; " + LastDlError(candidate);
            continue;
        }
        return Adopt(handle, candidate);
    }
    std::string tried;
    for (const std::string& candidate : candidates)
        tried += (tried.empty() ? "" : ", ") + candidate;
    throw LoadError("cannot find the engine library (tried " + tried + ")" + failures);
}

EngineHandle EngineLibrary::CreateEngine() const {
    ILumivoEngine* engine = m_Create();
    if (!engine) throw LoadError("the engine library could not create an engine (out of memory?)");
    return EngineHandle(engine, EngineRelease{this});
}

} // namespace lumivo::host
