// dlopen of the engine library and its two entry points.
#include "EngineLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

#include "Errors.h"
#include "HostPaths.h"

#ifndef LUMIVO_INSTALL_LIBDIR
#define LUMIVO_INSTALL_LIBDIR "lib"
#endif

namespace lumivo::render {
namespace {

// Finds the engine's shared library, opens it and looks up the two functions through which engines
// are made and released. Load tries its candidates in order and returns an object that owns the
// dlopen handle; CreateEngine wraps an engine in a handle whose deleter points back to that
// object. The EngineLibrary must therefore outlive the engines it made, since its destructor
// closes the library that holds their code.
constexpr const char* kLibraryName = "liblumivo.so";
constexpr const char* kVersionedName = "liblumivo.so.0";

} // namespace

void EngineRelease::operator()(ILumivoEngine* engine) const {
    if (library && engine) library->m_Release(engine);
}

EngineLibrary::EngineLibrary(void* handle, std::string path, CreateFunction create, ReleaseFunction release)
    : m_Handle(handle), m_Path(std::move(path)), m_Create(create), m_Release(release) {}

EngineLibrary::~EngineLibrary() {
    if (m_Handle) dlclose(m_Handle);
}

std::unique_ptr<EngineLibrary> EngineLibrary::Load(const std::string& explicitPath) {
    std::vector<std::string> candidates;
    if (!explicitPath.empty()) {
        // A bare name would make dlopen search the default paths; a path was meant.
        candidates.push_back(explicitPath.find('/') == std::string::npos ? "./" + explicitPath : explicitPath);
    } else {
        const std::filesystem::path exeDir = ExecutableDirectory();
        if (!exeDir.empty()) {
            candidates.push_back((exeDir / kLibraryName).string());
            // An absolute LUMIVO_INSTALL_LIBDIR replaces the prefix here, as the path's / operator
            // does; a relative one is joined to it.
            const std::filesystem::path installed = exeDir.parent_path() / LUMIVO_INSTALL_LIBDIR;
            candidates.push_back((installed / kVersionedName).string());
            candidates.push_back((installed / kLibraryName).string());
        }
        // Having no slash, these two skip the existence test below and go to the loader's own
        // search.
        candidates.push_back(kVersionedName);
        candidates.push_back(kLibraryName);
    }

    std::string failures;
    for (const std::string& candidate : candidates) {
        const bool isPath = candidate.find('/') != std::string::npos;
        std::error_code error;
        if (isPath && !std::filesystem::exists(candidate, error)) {
            if (!explicitPath.empty()) throw RenderError("engine library not found: " + explicitPath);
            continue;
        }
        // Clears an older error, so that the message read below belongs to this dlopen.
        dlerror();
        // RTLD_NOW makes unresolved functions fail here, with a message, rather than in the middle
        // of a render; RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* message = dlerror();
            if (!explicitPath.empty())
                throw RenderError("cannot load engine library " + explicitPath + ": " + (message ? message : "?"));
            if (isPath) failures += std::string("; ") + (message ? message : candidate);
            continue;
        }
        auto create = reinterpret_cast<CreateFunction>(dlsym(handle, "GetLumivoEngine"));
        auto release = reinterpret_cast<ReleaseFunction>(dlsym(handle, "ReleaseLumivoEngine"));
        // A library without the entry points ends the search, even if candidates remain. No
        // EngineLibrary owns the handle yet, so it is closed by hand.
        if (!create || !release) {
            dlclose(handle);
            throw RenderError(candidate + " is not a Lumivo engine library (GetLumivoEngine or ReleaseLumivoEngine "
                                          "is missing)");
        }
        // The constructor is private, out of make_unique's reach.
        return std::unique_ptr<EngineLibrary>(new EngineLibrary(handle, candidate, create, release));
    }
    throw RenderError(std::string("cannot find the engine library ") + kLibraryName +
                      " next to lumivo-render or on the library path (give --library PATH)" + failures);
}

EngineHandle EngineLibrary::CreateEngine() const {
    ILumivoEngine* engine = m_Create();
    if (!engine) throw RenderError("the engine library could not create an engine (out of memory?)");
    return EngineHandle(engine, EngineRelease{this});
}

} // namespace lumivo::render
