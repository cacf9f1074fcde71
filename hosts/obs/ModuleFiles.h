// What the OBS module finds from its own file: the engine library (loaded once per process
// and kept, since OBS may load the module's sources on several threads and the engine's
// workers outlive any one source) and the presets' own images. The rules are those every host
// shares (ModulePaths.h), from the build tree, an installation, or the per-user plugin folder.
#pragma once

#include <string>

#include "EngineLibrary.h"

namespace lumivo::obs {

// Null when no engine library loads; the reason is then in LoadFailure().
const host::EngineLibrary* EngineLibraryForObs();
const std::string& LoadFailure();

// A preset's own image by name, from our media; throws (refusing the effect) when it is missing,
// since the engine's own search looks beside OBS's executable.
std::wstring ResolvePresetImage(const std::wstring& name);

} // namespace lumivo::obs
