// Compiled as C++11 and C++20 with warnings as errors: the extension header stands alone
// (it brings the public header it builds on with it).
#include "lumivo/ILumivoEngineExt.h"

int HeaderCheckExtUse() {
    ILumivoEngine* engine = GetLumivoEngine();
    ILumivoEngineExt* ext = GetLumivoEngineExt(engine);
    int32_t result = lumivo::E_FAIL;
    if (ext && ext->GetVersion() >= lumivo::EXT_VERSION) {
        const LumivoPathKey keys[2] = {{0.0, 0.2f, 0.9f}, {4.0, 0.8f, 0.9f}};
        result = ext->SetEmitterPath(keys, 2, lumivo::PATH_SMOOTH);
    }
    ReleaseLumivoEngine(engine);
    return result;
}
