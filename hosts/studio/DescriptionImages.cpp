// Image names of a description resolved as every other name the studio is given.
#include "DescriptionImages.h"

#include <nlohmann/json.hpp>

namespace lumivo::studio {
namespace fs = std::filesystem;

namespace {

// A bare name of one of the installed images (the looks' own sprites).
bool InMedia(const std::string& name, const std::vector<fs::path>& mediaDirectories) {
    // Only a single path component is looked up, so a name cannot lead out of the media
    // directories.
    if (name.find('/') != std::string::npos || name == "." || name == "..") return false;
    std::error_code error;
    for (const fs::path& directory : mediaDirectories) {
        const fs::path candidate = directory / name;
        // symlink_status does not follow links, so a symbolic link in a media directory does not
        // count as an image. A missing file simply moves the search on to the next directory.
        if (fs::is_regular_file(fs::symlink_status(candidate, error))) return true;
    }
    return false;
}

std::string CheckName(const nlohmann::json& value, const std::string& key, const StudioFolder& folder,
                      const std::vector<fs::path>& mediaDirectories) {
    if (!value.is_string()) return {}; // the engine names the wrong type
    const std::string name = value.get<std::string>();
    // A refusal ends the check: a name the folder refuses is not looked up among the installed
    // images.
    const StudioFolder::Resolved resolved = folder.Resolve(name);
    if (!resolved.refusal.empty()) return key + ": " + resolved.refusal;
    std::error_code error;
    if (fs::is_regular_file(resolved.path, error) || InMedia(name, mediaDirectories)) return {};
    return key + ": '" + name + "' is neither a file in the studio's folder nor one of the installed images";
}

} // namespace

// Walks the emitters in order, the shape's image before the images entry, and returns the first
// problem found. Parts that are missing or of the wrong type are passed over without a message, as
// CheckName does for names that are not strings.
std::string CheckDescriptionImages(const std::string& text, const StudioFolder& folder,
                                   const std::vector<fs::path>& mediaDirectories) {
    // With exceptions off, text that does not parse yields a discarded value, which is not an
    // object and so returns empty.
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object()) return {};
    // find is needed because operator[] on a const object requires the key to exist.
    const auto emitters = root.find("emitters");
    if (emitters == root.end() || !emitters->is_array()) return {};
    for (size_t e = 0; e < emitters->size(); ++e) {
        const nlohmann::json& emitter = (*emitters)[e];
        if (!emitter.is_object()) continue;
        // Skipped entries are counted as well, so the key path gives the real position: the third
        // emitter is emitters[2].
        const std::string at = "emitters[" + std::to_string(e) + "]";
        if (const auto shape = emitter.find("shape"); shape != emitter.end() && shape->is_object()) {
            if (const auto image = shape->find("image"); image != shape->end() && image->is_object()) {
                if (const auto file = image->find("file"); file != image->end()) {
                    std::string problem = CheckName(*file, at + ".shape.image.file", folder, mediaDirectories);
                    if (!problem.empty()) return problem;
                }
            }
        }
        const auto images = emitter.find("images");
        if (images == emitter.end()) continue;
        // Either a list of names or an object whose sheet is one name; other types hold no name to
        // check.
        if (images->is_array()) {
            for (size_t i = 0; i < images->size(); ++i) {
                std::string problem =
                    CheckName((*images)[i], at + ".images[" + std::to_string(i) + "]", folder, mediaDirectories);
                if (!problem.empty()) return problem;
            }
        } else if (images->is_object()) {
            if (const auto sheet = images->find("sheet"); sheet != images->end()) {
                std::string problem = CheckName(*sheet, at + ".images.sheet", folder, mediaDirectories);
                if (!problem.empty()) return problem;
            }
        }
    }
    return {};
}

} // namespace lumivo::studio
