// Background picture kinds told by the name's extension.
#include "PictureNames.h"

#include <strings.h>

namespace lumivo::cli {
namespace {

// Sorts background names into two separate groups of still pictures by extension, ignoring letter
// case and without opening the file. A name in neither group, such as clip.mp4 or one with no
// extension, gets false from both tests.
std::string Extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: shots.v2/frame has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

} // namespace

bool IsDecodableImageName(const std::string& path) {
    const std::string extension = Extension(path);
    for (const char* known : {"png", "jpg", "jpeg", "bmp", "tga"}) {
        if (strcasecmp(extension.c_str(), known) == 0) return true;
    }
    return false;
}

bool IsFfmpegPictureName(const std::string& path) {
    const std::string extension = Extension(path);
    for (const char* known : {"webp", "tif", "tiff", "ppm", "pgm", "exr", "jxl", "avif", "heic"}) {
        if (strcasecmp(extension.c_str(), known) == 0) return true;
    }
    return false;
}

} // namespace lumivo::cli
