// A set of addresses under a lock; looked up only when a host asks for an extension.
#include "engine/EngineRegistry.h"

#include "engine/LumivoEngine.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace lumivo {
namespace {

struct Registry {
    std::mutex Lock;
    std::unordered_set<const ILumivoEngine*> Engines;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

bool RegisterEngine(LumivoEngine* engine) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    try {
        r.Engines.insert(static_cast<const ILumivoEngine*>(engine));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void UnregisterEngine(LumivoEngine* engine) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    r.Engines.erase(static_cast<const ILumivoEngine*>(engine));
}

LumivoEngine* FindEngine(const ILumivoEngine* address) {
    if (!address) return nullptr;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    if (!r.Engines.count(address)) return nullptr;
    // Only now is the address known to be one of ours, and the cast meaningful.
    return static_cast<LumivoEngine*>(const_cast<ILumivoEngine*>(address));
}

} // namespace lumivo
