// The library's exported entry points: the two of the public interface and our
// extension's GetLumivoEngineExt.
#include <new>

#include "engine/EngineRegistry.h"
#include "engine/LumivoEngine.h"
#include "lumivo/ILumivoEngine.h"
#include "lumivo/ILumivoEngineExt.h"

// Creates and destroys engines and hands out their extension across the C boundary, where an
// exception becomes null or, on release, the usual 0.
extern "C" LUMIVO_API ILumivoEngine* GetLumivoEngine() {
    try {
        // nothrow covers only the allocation of the engine object; an exception from its
        // constructor ends in the catch below.
        return new (std::nothrow) lumivo::LumivoEngine();
    } catch (...) {
        return nullptr;
    }
}

extern "C" LUMIVO_API int32_t ReleaseLumivoEngine(ILumivoEngine* engine) {
    try {
        delete engine;
    } catch (...) {
    }
    return 0;
}

extern "C" LUMIVO_API ILumivoEngineExt* GetLumivoEngineExt(ILumivoEngine* engine) {
    try {
        lumivo::LumivoEngine* ours = lumivo::FindEngine(engine);
        return ours ? ours->Extension() : nullptr;
    } catch (...) {
        return nullptr;
    }
}
