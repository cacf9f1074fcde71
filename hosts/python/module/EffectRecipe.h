// What a script asks of an effect, each value checked for sense on its own, and the engine
// set up from it.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EngineSetUp.h"

namespace lumivo::python {

// The public header's limits: a device side, the particle count SetSettings takes.
inline constexpr int kMaxFrameSide = 16384;
inline constexpr int kMaxParticleCount = 8388608;
inline constexpr int kMaxTextures = 3;

struct EffectRecipe {
    int preset = 1; // Fountain, as lumivo-render starts
    int width = 1280;
    int height = 720;
    double duration = 8.0;
    // How far the effect's time runs ahead of the script's, in seconds.
    double preroll = 0.0;
    // Unset: the preset's own.
    std::optional<int> count;
    std::optional<float> particleSize;
    std::optional<std::pair<float, float>> position;
    std::vector<std::filesystem::path> textures; // absolute, checked to exist
    // Unset: the frame size reduced.
    std::optional<std::pair<int, int>> aspect;
    // Empty: the emitter stays where the position puts it.
    std::vector<LumivoPathKey> path;
    bool pathSmooth = false;
};

// Each throws std::invalid_argument (a ValueError in Python) with a one-line message.
int CheckedPreset(std::string_view name);
int CheckedPreset(long long index);
std::pair<int, int> CheckedSize(long long width, long long height);
double CheckedDuration(double seconds);
double CheckedTime(double seconds);
double CheckedPreroll(double seconds);
int CheckedCount(long long count);
float CheckedParticleSize(double size);
std::pair<float, float> CheckedPosition(double x, double y);
std::pair<int, int> CheckedAspect(long long x, long long y);
// Keys as SetEmitterPath takes them: 1 to PATH_MAX_KEYS, finite, times increasing.
std::vector<LumivoPathKey> CheckedPath(std::vector<LumivoPathKey> keys);
// Refuses a number of keys outside 1 to PATH_MAX_KEYS, naming it (before they are read).
void CheckPathKeyCount(size_t count);
// The text every host accepts, "T:X,Y T:X,Y ...".
std::vector<LumivoPathKey> ParsedPath(std::string_view text);

// A file name a script gave: as it is when it names a file from the current directory
// (made absolute, since a script may change directory before the engine reads it), else
// a bare name found in the media directories. Throws ImageNotFound, or std::invalid_argument
// with the decoder's reason when the file is no image the engine can read.
std::filesystem::path ResolveUserImage(const std::string& name, const std::vector<std::filesystem::path>& media);

struct ImageNotFound : std::runtime_error {
    ImageNotFound(const std::string& message, std::string name)
        : std::runtime_error(message), fileName(std::move(name)) {}
    std::string fileName;
};

// The aspect ratio handed to the engine.
std::pair<int, int> EffectiveAspect(const EffectRecipe& recipe);

// The settings as the preset gives them on the recipe's canvas, before any change.
struct PresetValues {
    int count = 0;
    float particleSize = 0;
    std::pair<float, float> position;
    std::vector<std::string> textures; // the names the preset uses, as it names them
};
PresetValues QueryPreset(const host::EngineLibrary& library, const EffectRecipe& recipe);

// The engine set up from the recipe and brought up (hosts/common/EngineSetUp.h). Throws
// std::runtime_error with the result code in hexadecimal when the engine cannot be brought
// up, and std::runtime_error when a preset's image is missing from the media.
host::PreparedEngine BringUpEngine(const host::EngineLibrary& library, const EffectRecipe& recipe,
                                   const std::vector<std::filesystem::path>& media);

} // namespace lumivo::python
