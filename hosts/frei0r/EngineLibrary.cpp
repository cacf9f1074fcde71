// Loads the engine library once per process and keeps it loaded for good.
#include "EngineLibrary.h"

#include "PluginPaths.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace lumivo::frei0r {
namespace {

EngineApi g_Api{};
const EngineApi* g_Loaded = nullptr;
std::once_flag g_LoadOnce;

void Load() {
    std::string reasons;
    for (const std::string& candidate : EngineLibraryCandidates()) {
        // Never unloaded: the engine's worker threads and thread-local state outlive any one
        // instance, and hosts unload and reload plugins freely.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            const char* error = dlerror();
            reasons += "\n  ";
            reasons += error ? error : candidate;
            continue;
        }
        auto create = reinterpret_cast<ILumivoEngine* (*)()>(dlsym(handle, "GetLumivoEngine"));
        auto release = reinterpret_cast<int32_t (*)(ILumivoEngine*)>(dlsym(handle, "ReleaseLumivoEngine"));
        if (create && release) {
            g_Api = EngineApi{create, release};
            g_Loaded = &g_Api;
            return;
        }
        reasons += "\n  " + candidate + ": entry points missing";
        dlclose(handle);
    }
    std::fprintf(stderr, "lumivo frei0r: the particle engine could not be loaded; frames pass through unchanged:%s\n",
                 reasons.c_str());
}

} // namespace

const EngineApi* LoadEngineApi() {
    std::call_once(g_LoadOnce, Load);
    return g_Loaded;
}

} // namespace lumivo::frei0r
