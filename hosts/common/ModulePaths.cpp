// Module directories, engine library candidates and the media search.
#include "ModulePaths.h"

#include <dlfcn.h>
#include <strings.h>

#include <system_error>

namespace lumivo::host {
namespace fs = std::filesystem;

// Finds the directory a program or module sits in, and builds the ordered lists of places to look
// for the engine library and the media. List order is search priority: build tree, then installed
// tree, then the absolute location. Failures come back as empty paths or empty optionals, and an
// empty layout directory simply leaves out the places relative to it.
fs::path ExecutableDirectory() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return exe.parent_path();
}

fs::path ModuleDirectory(const void* addressInModule) {
    Dl_info info{};
    // dladdr reports failure with 0, unlike most C calls.
    if (dladdr(addressInModule, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
    std::error_code error;
    const fs::path file = fs::canonical(info.dli_fname, error);
    if (error) return {};
    return file.parent_path();
}

std::vector<std::string> EngineLibraryCandidates(const ModuleLayout& layout) {
    std::vector<std::string> candidates;
    const auto add = [&](const fs::path& path) {
        // Normalising works on the text alone, so "/a/b/../c" and "/a/c" count as one candidate
        // and files that don't exist stay in the list.
        const std::string text = path.lexically_normal().string();
        for (const std::string& seen : candidates)
            if (seen == text) return;
        candidates.push_back(text);
    };
    if (!layout.directory.empty()) {
        add(layout.directory / layout.buildLibrary / layout.engineSoname);
        add(layout.directory / layout.installedLibrary / layout.engineSoname);
    }
    if (!layout.installedLibraryAbsolute.empty()) add(layout.installedLibraryAbsolute / layout.engineSoname);
    // Without a slash this goes to the loader's own search, so it comes last, after the known
    // locations.
    candidates.push_back(layout.engineSoname);
    return candidates;
}

std::vector<fs::path> MediaDirectories(const ModuleLayout& layout) {
    std::vector<fs::path> candidates;
    if (!layout.directory.empty()) {
        candidates.push_back(layout.directory / layout.buildMedia);
        candidates.push_back(layout.directory / layout.installedMedia);
    }
    if (!layout.installedMediaAbsolute.empty()) candidates.push_back(layout.installedMediaAbsolute);

    std::vector<fs::path> directories;
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        // canonical fails on a missing path, which drops it, and resolves symlinks, so two routes
        // to one directory are listed once.
        const fs::path resolved = fs::canonical(candidate, error);
        if (error || !fs::is_directory(resolved, error)) continue;
        bool seen = false;
        for (const fs::path& known : directories)
            seen = seen || known == resolved;
        if (!seen) directories.push_back(resolved);
    }
    return directories;
}

std::optional<fs::path> FindInDirectory(const fs::path& directory, const std::string& name) {
    std::error_code error;
    const fs::path exact = directory / name;
    // The exact name is tried first, so it wins over a variant in other case. Among several
    // variants the scan takes whichever the directory lists first, an order that is not specified.
    if (fs::is_regular_file(exact, error)) return exact;
    fs::directory_iterator it(directory, error);
    if (error) return std::nullopt;
    for (const auto& entry : it) {
        const std::string candidate = entry.path().filename().string();
        if (strcasecmp(candidate.c_str(), name.c_str()) == 0 && entry.is_regular_file(error)) return entry.path();
    }
    return std::nullopt;
}

std::optional<MediaMatch> FindMedia(const std::string& name, const std::vector<fs::path>& directories) {
    if (name.empty()) return std::nullopt;
    std::error_code error;
    // Index -1 marks a file found by the name as given, relative to the current directory, before
    // any media directory is searched.
    if (fs::is_regular_file(name, error)) return MediaMatch{name, -1};
    if (name.find('/') != std::string::npos) return std::nullopt;
    for (size_t i = 0; i < directories.size(); ++i) {
        // Directory order outranks exact case: "A.PNG" in the first directory is returned for
        // "a.png" even if the second holds the exact name.
        if (auto found = FindInDirectory(directories[i], name)) return MediaMatch{*found, static_cast<int>(i)};
    }
    return std::nullopt;
}

} // namespace lumivo::host
