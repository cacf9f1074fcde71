// Where lumivo-render finds the engine library and the particle images, by the rules all
// hosts share (hosts/common/ModulePaths.h) applied from its own executable.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EngineLibrary.h"

namespace lumivo::cli {

using host::EngineHandle;
using host::EngineLibrary;

// explicitPath (from --library) is the only file tried when it is given; otherwise the
// shared search from beside the executable. Throws an error saying what was tried.
std::unique_ptr<EngineLibrary> LoadEngineLibrary(const std::string& explicitPath);

// The media directories that exist, in search order.
std::vector<std::filesystem::path> MediaDirectories();

// True for the media directory beside the executable, which the engine searches itself:
// names found there go to the engine as given.
bool EngineSearchesItself(const std::filesystem::path& directory);

} // namespace lumivo::cli
