// The library's two exported entry points.
#include <new>

#include "engine/ILumivoEngine.h"
#include "engine/LumivoEngine.h"

extern "C" LUMIVO_API ILumivoEngine* GetLumivoEngine() {
    try {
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
