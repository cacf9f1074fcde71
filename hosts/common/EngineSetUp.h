// An engine set up for one effect, through the public interface in the order a host must
// use it: effect, aspect ratio, settings (starting from the preset's own), duration, output
// frame, Initialize, and then the extension's emitter path. lumivo-render and the Python
// module bring their engines up with it; each says how the preset's own images are found.
// The frei0r plugin does not, and keeps its own order (hosts/frei0r/ParticleInstance.cpp):
// an editor sets its parameters on every frame, so the plugin re-creates an engine only for
// a change the engine would see, attaches the host's pixels frame by frame (the size alone
// fixes the device), applies a changed path to the living engine without a re-creation, and
// never throws: an engine that cannot come up, an image it cannot read or a path it
// refuses leaves the frames passing through, with one line on standard error. Its settings
// are relative to the preset's own (amount, scale, offsets), and each texture slot mixes the
// host's image with the preset's; the recipe holds absolute values and BringUpEngine throws.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "EngineLibrary.h"

namespace lumivo::host {

inline constexpr int kTextureSlots = 3;

// What a host asks of the engine, each value already checked by the host. Unset: the preset's own.
struct EngineRecipe {
    int preset = 0;
    int width = 0;
    int height = 0;
    std::pair<int, int> aspect{16, 9};
    double duration = 0.0;
    std::optional<int> count;
    std::optional<float> particleSize;
    std::optional<std::pair<float, float>> position;
    // The host's images as the engine is to get them; empty: the preset's own.
    std::vector<std::wstring> textures;
    std::vector<LumivoPathKey> path; // empty: the emitter stands where the position puts it
    bool pathSmooth = false;
};

// An engine that could not be brought up, with a one-line message (the result code in hexadecimal).
class EngineSetUpError : public std::runtime_error {
  public:
    explicit EngineSetUpError(const std::string& message) : std::runtime_error(message) {}
};

// An engine brought up, with the texture names it keeps pointers to, where a move cannot
// relocate them.
struct PreparedEngine {
    std::unique_ptr<std::array<std::wstring, kTextureSlots>> textureNames;
    EngineHandle engine; // after the names: released before them
};

// How the engine gets one of the preset's own images, from the name the preset gives it
// (never empty). May throw to refuse the effect.
using PresetImageResolver = std::function<std::wstring(const std::wstring& name)>;

// A new engine with the effect and the aspect ratio set, and its settings read back: the
// preset's own on the canvas the effect will use. Throws LoadError when none can be made.
EngineHandle OpenPreset(const EngineLibrary& library, int preset, std::pair<int, int> aspect, EffectSettings& settings);

// The engine set up from the recipe and initialised, rendering into `frame` (null: the host
// attaches its frame later). Throws EngineSetUpError, LoadError, or what the resolver throws.
PreparedEngine BringUpEngine(const EngineLibrary& library, const EngineRecipe& recipe, uint8_t* frame,
                             const PresetImageResolver& resolvePresetImage);

// "0x80040907"
std::string HexResult(int32_t result);

} // namespace lumivo::host
