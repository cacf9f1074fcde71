// The engine library and the media, from the module's own directory.
#include "ModuleFiles.h"

#include <mutex>
#include <stdexcept>

#include "ThisModule.h"
#include "base/Utf8.h"

namespace lumivo::obs {
namespace {

const host::ModuleLayout& Layout() {
    // Resolved at first use from an address inside this module.
    static const host::ModuleLayout layout =
        host::ThisModuleLayout(host::ModuleDirectory(reinterpret_cast<const void*>(&Layout)));
    return layout;
}

// Written once, inside Load, and only read after call_once, so readers need no lock.
std::unique_ptr<const host::EngineLibrary> g_Library;
std::string g_LoadFailure;
std::once_flag g_LoadOnce;

// Catching here makes a failure final: an exception leaving call_once would keep the flag unset,
// and the next caller would try again. On failure g_Library stays null and the reason is kept.
void Load() {
    try {
        g_Library =
            host::EngineLibrary::Find(host::EngineLibraryCandidates(Layout()), host::EngineLibrary::Unload::Never);
    } catch (const std::exception& error) {
        g_LoadFailure = error.what();
    }
}

} // namespace

const host::EngineLibrary* EngineLibraryForObs() {
    std::call_once(g_LoadOnce, Load);
    return g_Library.get();
}

// Loads first if nobody has, so the answer doesn't depend on which of the two functions is called
// first. Empty after a successful load.
const std::string& LoadFailure() {
    std::call_once(g_LoadOnce, Load);
    return g_LoadFailure;
}

// The first media directory that holds the file wins; the directory list is worked out once per
// process.
std::wstring ResolvePresetImage(const std::wstring& name) {
    static const std::vector<std::filesystem::path> media = host::MediaDirectories(Layout());
    const std::string narrow = text::WideToUtf8Lossy(name);
    for (const auto& directory : media)
        if (const auto found = host::FindInDirectory(directory, narrow)) return text::Utf8ToWideLossy(found->string());
    throw std::runtime_error("the preset's particle image " + narrow + " is not in Lumivo's media (" +
                             (media.empty() ? std::string("no media directory found") : media.front().string()) + ")");
}

} // namespace lumivo::obs
