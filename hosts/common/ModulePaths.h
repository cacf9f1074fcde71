// Where a host or tool finds what it needs from its own file: the running module's
// directory, the engine library and the particle images, in the build tree and installed.
// One set of rules for lumivo-render, the frei0r plugins, the soak and later hosts, so that
// they all find the same files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivo::host {

// Where the engine and the images lie as seen from a module's directory. The relative
// parts come from the build (ThisModule.h fills them in); each host states its own.
struct ModuleLayout {
    std::filesystem::path directory;                      // the module's own directory, absolute; empty if unknown
    std::filesystem::path buildLibrary, installedLibrary; // relative to directory
    std::filesystem::path buildMedia, installedMedia;     // relative to directory
    std::filesystem::path installedLibraryAbsolute, installedMediaAbsolute;
    std::string engineSoname; // e.g. liblumivo.so.0
};

// Directory of the running executable (from /proc/self/exe); empty if it cannot be read.
std::filesystem::path ExecutableDirectory();

// Absolute directory of the shared object that holds the given address (a plugin's own
// file); empty when it cannot be told. Resolved at once: the host may have loaded us by a
// relative path, and the current directory may change later.
std::filesystem::path ModuleDirectory(const void* addressInModule);

// Engine library files to try, most specific first: the build tree, the installation
// relative to the module, the installation's absolute directory, and last the bare name for
// the system's own search.
std::vector<std::string> EngineLibraryCandidates(const ModuleLayout& layout);

// The media directories that exist, in search order (build tree first), each once.
std::vector<std::filesystem::path> MediaDirectories(const ModuleLayout& layout);

// A file of that name in the directory: exact match first, then one that differs only in
// letter case (preset names were chosen on a case-insensitive system).
std::optional<std::filesystem::path> FindInDirectory(const std::filesystem::path& directory, const std::string& name);

// A regular file by that name from the current directory (or absolute); else, for a bare
// name, the first match in the directories; else nothing.
struct MediaMatch {
    std::filesystem::path path;
    int directoryIndex; // -1: found as given
};
std::optional<MediaMatch> FindMedia(const std::string& name, const std::vector<std::filesystem::path>& directories);

} // namespace lumivo::host
