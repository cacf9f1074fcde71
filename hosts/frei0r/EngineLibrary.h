// The engine library, loaded once per process with dlopen from next to the plugin, and its two
// entry points. Loading at run time (rather than linking) keeps the plugin loadable when the
// engine is missing, so hosts that scan their plugin folders never fail on it, and makes sure
// the engine is the one beside this plugin whatever the host's library path says.
#ifndef LUMIVO_FREI0R_ENGINELIBRARY_H
#define LUMIVO_FREI0R_ENGINELIBRARY_H

#include "ILumivoEngine.h"

namespace lumivo::frei0r {

struct EngineApi {
    ILumivoEngine* (*Create)();
    int32_t (*Release)(ILumivoEngine*);
};

// Null when no engine library could be loaded; the reason is written to standard error once.
const EngineApi* LoadEngineApi();

} // namespace lumivo::frei0r

#endif
