// The layout of the module being compiled, from the facts its build gave it through
// lumivo_host_layout() (hosts/common/CMakeLists.txt). Include it from one source file of a
// target that called that function.
#pragma once

#include "ModulePaths.h"

#if !defined(LUMIVO_LAYOUT_BUILD_LIBRARY) || !defined(LUMIVO_LAYOUT_INSTALLED_LIBRARY) ||                              \
    !defined(LUMIVO_LAYOUT_BUILD_MEDIA) || !defined(LUMIVO_LAYOUT_INSTALLED_MEDIA) ||                                  \
    !defined(LUMIVO_LAYOUT_LIBRARY_ABSOLUTE) || !defined(LUMIVO_LAYOUT_MEDIA_ABSOLUTE) ||                              \
    !defined(LUMIVO_LAYOUT_ENGINE_SONAME)
#error "this target did not call lumivo_host_layout()"
#endif

namespace lumivo::host {

inline ModuleLayout ThisModuleLayout(std::filesystem::path directory) {
    ModuleLayout layout;
    layout.directory = std::move(directory);
    layout.buildLibrary = LUMIVO_LAYOUT_BUILD_LIBRARY;
    layout.installedLibrary = LUMIVO_LAYOUT_INSTALLED_LIBRARY;
    layout.buildMedia = LUMIVO_LAYOUT_BUILD_MEDIA;
    layout.installedMedia = LUMIVO_LAYOUT_INSTALLED_MEDIA;
    layout.installedLibraryAbsolute = LUMIVO_LAYOUT_LIBRARY_ABSOLUTE;
    layout.installedMediaAbsolute = LUMIVO_LAYOUT_MEDIA_ABSOLUTE;
    layout.engineSoname = LUMIVO_LAYOUT_ENGINE_SONAME;
    return layout;
}

} // namespace lumivo::host
