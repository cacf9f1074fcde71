// The engine library, loaded once per process with dlopen from next to the plugin and never
// unloaded. Loading at run time (rather than linking) keeps the plugin loadable when the
// engine is missing, so hosts that scan their plugin folders never fail on it, and makes sure
// the engine is the one beside this plugin whatever the host's library path says.
#ifndef LUMIVO_FREI0R_PLUGINENGINE_H
#define LUMIVO_FREI0R_PLUGINENGINE_H

#include "EngineLibrary.h"

namespace lumivo::frei0r {

// Null when no engine library could be loaded; the reason is written to standard error once.
const host::EngineLibrary* LoadEngineLibrary();

} // namespace lumivo::frei0r

#endif
