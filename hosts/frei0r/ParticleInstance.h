// One frei0r instance: its parameters and the engine it drives. Parameter changes are noted
// and applied before the next frame; the engine is created afresh whenever something it fixes
// at bring-up changes (preset, count, size, position, images), while the duration is set live.
#ifndef LUMIVO_FREI0R_PARTICLEINSTANCE_H
#define LUMIVO_FREI0R_PARTICLEINSTANCE_H

#include "EngineLibrary.h"
#include "PluginParams.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lumivo::frei0r {

class ParticleInstance {
  public:
    ParticleInstance(unsigned int width, unsigned int height);
    ~ParticleInstance();
    ParticleInstance(const ParticleInstance&) = delete;
    ParticleInstance& operator=(const ParticleInstance&) = delete;

    // value points at a double (double and bool parameters) or at a char* (strings).
    void SetParam(int index, const void* value);
    void GetParam(int index, void* value);

    // Writes the frame at host time `time` into out: the input (or transparent black when
    // input is null) with the particles composited over it.
    void Update(double time, const uint32_t* input, uint32_t* output);

  private:
    void RecreateEngine();
    void ReleaseEngine();
    bool EngineFitsFrame() const;

    // Hosts may call one instance from several threads at once (sliced rendering); the engine
    // takes one caller at a time.
    std::mutex m_Lock;
    const EngineApi* m_Api = nullptr;
    ILumivoEngine* m_Engine = nullptr;
    bool m_EngineUsable = false;
    bool m_NeedsEngine = true;
    bool m_NeedsDuration = false;
    unsigned int m_Width;
    unsigned int m_Height;
    ParamValues m_Params;
    // The engine keeps pointers to these names: they change only while no engine exists.
    std::wstring m_EngineTextures[kTextureSlots];
    // The input frame's alpha, put back after rendering (see Update).
    std::vector<uint8_t> m_InputAlpha;
};

} // namespace lumivo::frei0r

#endif
