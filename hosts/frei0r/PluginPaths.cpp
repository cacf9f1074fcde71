// The shared library and media search, from the plugin's own file.
#include "PluginPaths.h"

#include "ThisModule.h"

namespace lumivo::frei0r {
namespace {

const host::ModuleLayout& Layout() {
    // Any address inside this file names the plugin's own shared object; resolved on first
    // use, while the current directory is still the one a relative load was made from.
    static const host::ModuleLayout layout =
        host::ThisModuleLayout(host::ModuleDirectory(reinterpret_cast<const void*>(&Layout)));
    return layout;
}

const std::vector<std::filesystem::path>& MediaDirectories() {
    static const std::vector<std::filesystem::path> directories = host::MediaDirectories(Layout());
    return directories;
}

} // namespace

std::vector<std::string> EngineLibraryCandidates() { return host::EngineLibraryCandidates(Layout()); }

std::string ResolvePresetImage(const std::string& name) {
    if (name.empty() || name.front() == '/') return name;
    // Only our media: a file of the same name in the host's current directory is not ours.
    for (const auto& directory : MediaDirectories())
        if (const auto found = host::FindInDirectory(directory, name)) return found->string();
    return name;
}

std::string ResolveHostImage(const std::string& name) {
    const auto found = host::FindMedia(name, MediaDirectories());
    return found && found->directoryIndex >= 0 ? found->path.string() : name;
}

} // namespace lumivo::frei0r
