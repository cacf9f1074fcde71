// One engine set up for one effect and one frame size (hosts/common/EngineSetUp.h, with
// the preset's images found beside lumivo-render); then per frame the background is put
// into the frame, SeekTo(t) and Render().
#pragma once

#include <string>
#include <vector>

#include "EngineSetUp.h"
#include "HostPaths.h"
#include "ImageFiles.h"
#include "Options.h"

namespace lumivo::cli {

// How a texture name the user gave is handed to the engine: as it is when the engine's
// own media search will find it (in the current directory or in <exe>/media), as an
// absolute path when only our installed media directory has it. Throws UsageError
// when it exists nowhere.
std::wstring ResolveUserTexture(const std::string& name);

class EffectSession {
  public:
    // Throws host::EngineSetUpError or host::LoadError when the engine cannot be created or
    // initialised; the message carries the engine's result code in hexadecimal.
    // The effect's time runs `preroll` seconds ahead of the times the frames are asked for.
    EffectSession(const EngineLibrary& library, const host::EngineRecipe& recipe, bool quiet, double preroll);

    // The frame the engine renders into; fill it with the background before Render.
    Frame& Pixels() { return m_Frame; }
    // Brings the effect to this time and composites it over the frame, in place.
    void Render(double seconds);
    // Brings the effect to this time and leaves the particles alone in the frame, as a
    // straight-alpha layer (hosts/common/TransparentLayer.h).
    void RenderLayer(double seconds);

  private:
    std::vector<uint8_t> m_LayerScratch;
    Frame m_Frame;
    host::PreparedEngine m_Engine;
    double m_Preroll;
};

} // namespace lumivo::cli
