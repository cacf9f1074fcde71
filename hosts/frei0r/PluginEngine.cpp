// Loads the engine library once per process and keeps it loaded for good.
#include "PluginEngine.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "PluginPaths.h"

namespace lumivo::frei0r {
namespace {

// Loaded without unmapping (Unload::Never): the engine's worker threads and thread-local
// state outlive any one instance, and hosts unload and reload plugins freely. The handle
// itself goes with the plugin, so an unloaded plugin leaves nothing allocated behind.
std::unique_ptr<const host::EngineLibrary> g_Library;
std::once_flag g_LoadOnce;

void Load() {
    try {
        g_Library = host::EngineLibrary::Find(EngineLibraryCandidates(), host::EngineLibrary::Unload::Never);
    } catch (const std::exception& error) {
        std::fprintf(stderr,
                     "lumivo frei0r: the particle engine could not be loaded, frames pass through unchanged: %s\n",
                     error.what());
    }
}

} // namespace

const host::EngineLibrary* LoadEngineLibrary() {
    std::call_once(g_LoadOnce, Load);
    return g_Library.get();
}

} // namespace lumivo::frei0r
