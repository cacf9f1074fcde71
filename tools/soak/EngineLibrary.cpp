// dlopen / dlsym / dlclose of the engine library.
#include "EngineLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace lumivo::soak {

// Loads the library and looks up its create and release functions once; engines must be released
// before the destructor closes the handle.
EngineLibrary::EngineLibrary(const std::string& path) {
    m_Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_Handle) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    m_Create = reinterpret_cast<ILumivoEngine* (*)()>(dlsym(m_Handle, "GetLumivoEngine"));
    m_Release = reinterpret_cast<int32_t (*)(ILumivoEngine*)>(dlsym(m_Handle, "ReleaseLumivoEngine"));
    if (!m_Create || !m_Release) {
        // The destructor does not run when the constructor throws, so the handle must be closed
        // here.
        dlclose(m_Handle);
        throw std::runtime_error(path + " lacks GetLumivoEngine or ReleaseLumivoEngine");
    }
}

EngineLibrary::~EngineLibrary() { dlclose(m_Handle); }

} // namespace lumivo::soak
