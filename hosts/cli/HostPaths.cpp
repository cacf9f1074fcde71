// The shared library and media search, from lumivo-render's own directory.
#include "HostPaths.h"

#include "ThisModule.h"

namespace lumivo::cli {
namespace {

// Derives one module layout from the directory of the running executable and hands it to both the
// engine library search and the media search, so the two start from the same place.
host::ModuleLayout Layout() { return host::ThisModuleLayout(host::ExecutableDirectory()); }

} // namespace

std::unique_ptr<EngineLibrary> LoadEngineLibrary(const std::string& explicitPath) {
    if (!explicitPath.empty()) return EngineLibrary::Open(explicitPath);
    try {
        return EngineLibrary::Find(host::EngineLibraryCandidates(Layout()));
    } catch (const host::LoadError& error) {
        throw host::LoadError(std::string(error.what()) + "; give --library PATH");
    }
}

std::vector<std::filesystem::path> MediaDirectories() { return host::MediaDirectories(Layout()); }

bool EngineSearchesItself(const std::filesystem::path& directory) {
    std::error_code error;
    const std::filesystem::path beside = host::ExecutableDirectory() / "media";
    // Compares the files themselves, not the spelling of the paths; with the error code, a missing
    // directory gives false instead of an exception.
    return std::filesystem::equivalent(directory, beside, error);
}

} // namespace lumivo::cli
