// The one folder the studio reads and writes descriptions, pictures and exports in. Every
// name a request or a description gives is resolved here: relative, no "..", no
// component that is a symbolic link leading out, and the result inside the folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivo::studio {

class StudioFolder {
  public:
    // Throws std::runtime_error when the folder does not exist or is not a directory.
    explicit StudioFolder(const std::filesystem::path& folder);

    const std::filesystem::path& Root() const { return m_Root; }

    // The absolute path of a name inside the folder, or a one-line reason it is refused.
    // The file need not exist (its parent must, inside the folder).
    struct Resolved {
        std::filesystem::path path;
        std::string refusal; // empty when path is usable
    };
    Resolved Resolve(const std::string& name) const;

    // An existing regular file's bytes, at most maxBytes. Throws std::runtime_error.
    std::string Read(const std::string& name, size_t maxBytes) const;
    // Writes under a temporary name and renames, so a reader never sees half a file.
    // Throws std::runtime_error.
    void Write(const std::string& name, const std::string& bytes) const;
    // The names (relative, '/'-separated) of the files ending in `extension` in the folder
    // and its subfolders, symbolic links left out, sorted.
    std::vector<std::string> List(const std::string& extension) const;

  private:
    std::filesystem::path m_Root; // canonical
};

} // namespace lumivo::studio
