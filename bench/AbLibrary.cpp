// Private copies of engine builds for the A/B comparison.
#include "AbLibrary.h"

#include <dlfcn.h>

#include <system_error>

namespace lumivo::bench {

// Works through check, copy, load and look-up in that order. The first step to fail writes m_Error
// and returns with m_Handle still null, which is what Ready() tests.
AbLibrary::AbLibrary(const std::filesystem::path& path, const std::filesystem::path& scratch, const std::string& tag) {
    std::error_code error;
    // The tag keeps the copies apart when both builds share a file name: liblumivo.so becomes
    // A-liblumivo.so and B-liblumivo.so.
    const std::filesystem::path copy = scratch / (tag + "-" + path.filename().string());
    if (!std::filesystem::is_regular_file(path, error)) {
        m_Error = path.string() + ": no such library file";
        return;
    }
    if (!std::filesystem::copy_file(path, copy, error)) {
        m_Error = path.string() + ": cannot copy it to " + copy.string() + ": " + error.message();
        return;
    }
    m_Handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_Handle) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = dlerror();
        m_Error = path.string() + ": " + (why ? why : "cannot be loaded");
        return;
    }
    m_Get = reinterpret_cast<GetFn>(dlsym(m_Handle, "GetLumivoEngine"));
    m_Release = reinterpret_cast<ReleaseFn>(dlsym(m_Handle, "ReleaseLumivoEngine"));
    if (!m_Get || !m_Release) {
        m_Error = path.string() + ": not an engine library (GetLumivoEngine or ReleaseLumivoEngine missing)";
        // Clearing the handle makes Ready() false and keeps the destructor from closing the
        // library twice.
        dlclose(m_Handle);
        m_Handle = nullptr;
    }
}

AbLibrary::~AbLibrary() {
    if (m_Handle) dlclose(m_Handle);
}

std::string AbLibrary::LoadedFrom() const {
    Dl_info info{};
    if (!m_Get || !dladdr(reinterpret_cast<void*>(m_Get), &info) || !info.dli_fname) return std::string();
    return info.dli_fname;
}

} // namespace lumivo::bench
