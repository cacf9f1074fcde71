// One effect as a script holds it: its recipe, the engine brought up from it, and renders
// into the caller's pixels. Every frame is what a new engine set up from the current recipe
// gives at that time, whatever was rendered before. Safe to call from several threads: one
// render runs at a time on one effect, and separate effects run in parallel. Nothing here
// touches Python; the bindings release the interpreter lock around these calls.
#pragma once

#include <functional>
#include <mutex>
#include <variant>
#include <vector>

#include "EffectRecipe.h"
#include "PixelConversion.h"

namespace lumivo::python {

// The engine library and the particle images, found once for the whole process.
struct EngineSource {
    std::unique_ptr<host::EngineLibrary> library;
    std::vector<std::filesystem::path> media;
};

// Under the particles: nothing (the transparent layer), one colour, or an array of the frame's
// shape in the order of the render.
using FrameBackground = std::variant<std::monostate, Rgba8, PixelView>;

class ScriptEffect {
  public:
    // Brings the engine up at once, so that a bad recipe fails here. Throws as BringUpEngine.
    ScriptEffect(const EngineSource& source, EffectRecipe recipe);

    EffectRecipe Recipe() const;
    // Changes the recipe; the next render sets the engine up again unless only the duration,
    // which the engine takes as it is, changed.
    void Change(const std::function<void(EffectRecipe&)>& edit);
    PresetValues Preset() const;

    // The frame at this time into the target (of the recipe's size), over the background.
    // The target is written directly when it is packed with four channels.
    void Render(double seconds, const FrameBackground& background, const PixelView& target);

  private:
    void EnsureEngine();
    uint8_t* Scratch(std::vector<uint8_t>& buffer) const;
    // The background into the frame; true when it is opaque everywhere.
    bool PutBackground(const FrameBackground& background, const PixelView& target, uint8_t* frame);

    const EngineSource& m_Source;
    mutable std::mutex m_Mutex;
    EffectRecipe m_Recipe;
    host::PreparedEngine m_Engine; // empty engine: to be set up from m_Recipe
    std::vector<uint8_t> m_Frame;  // the engine's frame when the target cannot be it
    std::vector<uint8_t> m_Under;  // a background that shares memory with the target
};

} // namespace lumivo::python
