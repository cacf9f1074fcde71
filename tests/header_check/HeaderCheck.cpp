// Compiled as C++11 and C++20 with warnings as errors: the public header stands alone.
#include "lumivo/ILumivoEngine.h"

int HeaderCheckUse() {
    EffectSettings settings;
    ILumivoEngine* engine = GetLumivoEngine();
    if (!engine) return lumivo::E_FAIL;
    engine->SetSettings(&settings);
    return ReleaseLumivoEngine(engine);
}
