// The image names a description gives (an image shape's file, the images list, a sprite
// sheet) checked before the engine sees it, so that the engine reads images only from the
// studio's folder or from the installed media: a name that leads out of the folder, or
// names a file in neither place, is refused with its key path, in the engine's style.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "StudioFolder.h"

namespace lumivo::studio {

// Empty when every image name is acceptable (or the text is not JSON at all: the engine's
// reader then says where). Otherwise one line: "emitters[0].images[1]: ...".
std::string CheckDescriptionImages(const std::string& text, const StudioFolder& folder,
                                   const std::vector<std::filesystem::path>& mediaDirectories);

} // namespace lumivo::studio
