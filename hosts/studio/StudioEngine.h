// One engine brought up through the public interface and our extension for what the
// studio shows: a preset or a description, at a frame size, a duration and a frame rate.
// The preview keeps one and changes its description in place (a slider's drag costs no
// bring-up); an export brings up its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EngineLibrary.h"
#include "EngineSetUp.h"

namespace lumivo::studio {

// What the studio renders: a description's text, or a preset when it is empty.
struct EffectChoice {
    int preset = 0;
    std::string description;
    double duration = 10.0;
    int fpsNumerator = 30;
    int fpsDenominator = 1;

    bool SameEngine(const EffectChoice& other) const {
        return preset == other.preset && duration == other.duration && fpsNumerator == other.fpsNumerator &&
               fpsDenominator == other.fpsDenominator;
    }
};

class StudioEngine {
  public:
    // Throws host::EngineSetUpError or host::LoadError.
    StudioEngine(const host::EngineLibrary& library, int width, int height, const EffectChoice& choice,
                 const std::string& baseFolder);

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    const EffectChoice& Choice() const { return m_Choice; }

    // The engine's one-line message when it refuses the description (nothing changes then),
    // else empty. An empty description brings the preset back.
    std::string SetDescription(const std::string& text);

    // The frame the engine renders into (B, G, R, A): put the background in, then Render.
    std::vector<uint8_t>& Pixels() { return m_Pixels; }
    void Render(double seconds);
    // The particles alone as a straight-alpha layer (B, G, R, A) in Pixels().
    void RenderLayer(double seconds);

  private:
    int m_Width, m_Height;
    EffectChoice m_Choice;
    std::string m_BaseFolder;
    std::vector<uint8_t> m_Pixels;
    std::vector<uint8_t> m_Scratch;
    const host::EngineLibrary& m_Library;
    host::PreparedEngine m_Engine;
};

} // namespace lumivo::studio
