// The settings as one canonical text, with the files it names hashed in, hashed again.
#include "SettingsFingerprint.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Errors.h"
#include "HostPaths.h"
#include "ModulePaths.h"

namespace lumivo::cli {
namespace {

// A 64-bit hash that reads eight bytes a step, so that a background video of some
// gigabytes costs a moment. It detects changes; it does not resist forgery (nobody gains
// from making --skip-existing keep a wrong frame of their own render).
class Hash {
  public:
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (; size >= 8; bytes += 8, size -= 8) {
            uint64_t word;
            std::memcpy(&word, bytes, 8);
            Mix(word);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, bytes, size);
        Mix(tail ^ (static_cast<uint64_t>(size) << 56));
    }
    void Add(const std::string& text) { Add(text.data(), text.size()); }
    uint64_t Value() const {
        uint64_t h = m_State;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    }

  private:
    void Mix(uint64_t word) {
        m_State ^= word;
        m_State *= 0x9e3779b97f4a7c15ULL;
        m_State ^= m_State >> 29;
    }
    uint64_t m_State = 0x243f6a8885a308d3ULL;
};

std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string FileHash(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw RenderError("cannot read " + path.string() + " to fingerprint the settings");
    Hash hash;
    std::vector<char> buffer(1 << 20);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        hash.Add(buffer.data(), static_cast<size_t>(file.gcount()));
    }
    return Hex(hash.Value());
}

// A particle image by the name the user gave, found as the render finds it.
std::string TextureHash(const std::string& name) {
    if (const auto found = host::FindMedia(name, MediaDirectories())) return FileHash(found->path);
    return "unfound";
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

std::string SettingsFingerprint(const RenderOptions& options, const std::string& libraryPath) {
    // One fact a line; a new setting is a new line, so older fingerprints stop matching.
    std::ostringstream text;
    const ClipRange clip = EffectiveClip(options);
    const Ratio aspect = EffectiveAspect(options, options.size);
    text << "preset " << options.preset << "\nsize " << options.size.width << "x" << options.size.height << "\nfps "
         << options.fps.Text() << "\nduration " << Number(options.duration) << "\nclip " << Number(clip.start) << " "
         << Number(clip.end) << "\naspect " << aspect.x << ":" << aspect.y << "\nstart-number "
         << options.pieces.startNumber << "\n";
    if (options.transparent) {
        text << "background transparent\n";
    } else {
        text << "background " << options.background << "\n";
        std::error_code error;
        if (std::filesystem::is_regular_file(options.background, error))
            text << "background-file " << FileHash(options.background) << "\n";
    }
    if (options.count) text << "count " << *options.count << "\n";
    if (options.particleSize) text << "particle-size " << Number(*options.particleSize) << "\n";
    if (options.position)
        text << "position " << Number(options.position->first) << " " << Number(options.position->second) << "\n";
    for (const LumivoPathKey& key : options.path)
        text << "path " << Number(key.Time) << " " << Number(key.X) << " " << Number(key.Y) << "\n";
    if (options.pathSmooth) text << "path-smooth\n";
    // Only when given, so that the frames made before the option existed keep their fingerprint.
    if (options.preroll != 0.0) text << "preroll " << Number(options.preroll) << "\n";
    for (const std::string& texture : options.textures)
        text << "texture " << texture << " " << TextureHash(texture) << "\n";
    // A library found by the system's search by its bare name has no path to read.
    std::error_code error;
    text << "library "
         << (std::filesystem::is_regular_file(libraryPath, error) ? FileHash(libraryPath) : "name " + libraryPath)
         << "\n";
    Hash hash;
    hash.Add(text.str());
    return "lumivo-settings-1:" + Hex(hash.Value());
}

} // namespace lumivo::cli
