// One engine set up for one effect and one frame size, driven through the public
// interface in the order a host must use: effect, aspect ratio, settings (starting
// from the preset's own), duration, output frame, Initialize; then per frame the
// background is put into the frame, SeekTo(t) and Render().
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HostPaths.h"
#include "ImageFiles.h"
#include "Options.h"

namespace lumivo::render {

struct EffectRequest {
    int preset = kDefaultPreset;
    FrameSize frame;
    Ratio aspect;
    double duration = kDefaultDuration;
    std::optional<int> count;
    std::optional<float> particleSize;
    std::optional<std::pair<float, float>> position;
    std::vector<LumivoPathKey> path; // empty: none
    bool pathSmooth = false;
    // Names for the engine as ResolveUserTexture gives them; empty: the preset's own images.
    std::vector<std::wstring> textures;
};

// How a texture name the user gave is handed to the engine: as it is when the engine's
// own media search will find it (in the current directory or in <exe>/media), as an
// absolute path when only our installed media directory has it. Throws UsageError
// when it exists nowhere.
std::wstring ResolveUserTexture(const std::string& name);

class EffectSession {
  public:
    // Throws RenderError when the engine cannot be created or initialised; the message
    // carries the engine's result code in hexadecimal.
    EffectSession(const EngineLibrary& library, const EffectRequest& request, bool quiet);

    // The frame the engine renders into; fill it with the background before Render.
    Frame& Pixels() { return m_Frame; }
    // Brings the effect to this time and composites it over the frame, in place.
    void Render(double seconds);
    // Brings the effect to this time and leaves the particles alone in the frame, as a
    // straight-alpha layer (hosts/common/TransparentLayer.h).
    void RenderLayer(double seconds);

  private:
    void SetPath(const EngineLibrary& library, const EffectRequest& request);

    std::vector<uint8_t> m_LayerScratch;
    // Keeps the engine's texture names alive while it may read them.
    std::array<std::wstring, 3> m_TextureNames;
    Frame m_Frame;
    EngineHandle m_Engine;
};

// "0x80040907"
std::string HexResult(int32_t result);

} // namespace lumivo::render
