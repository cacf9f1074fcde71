// The fingerprint of everything that decides a clip's pixels: the settings, the contents
// of every file the render reads (background, particle images) and of the engine library.
// --skip-existing keeps a frame only when its fingerprint is the render's, so that a rerun
// with other settings never joins frames made with the old ones.
#pragma once

#include <string>

#include "Options.h"

namespace lumivo::cli {

// "lumivo-settings-1:" and 16 hexadecimal digits. libraryPath: the engine library the
// render loads. Throws RenderError when a file named cannot be read.
std::string SettingsFingerprint(const RenderOptions& options, const std::string& libraryPath);

} // namespace lumivo::cli
