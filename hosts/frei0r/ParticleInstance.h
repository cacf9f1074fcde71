// One frei0r instance: its parameters and the engine it drives. Parameter changes are noted
// and applied before the next frame; the engine is created afresh whenever something it fixes
// at bring-up changes (preset, images), its particles generated afresh when count, size or
// position change, while the duration is set live.
// The engine is brought up at the first frame, so hosts that construct instances only to read
// the parameters' defaults (MLT's metadata query, an editor's start-up scan) pay nothing for it.
#ifndef LUMIVO_FREI0R_PARTICLEINSTANCE_H
#define LUMIVO_FREI0R_PARTICLEINSTANCE_H

#include "PluginEngine.h"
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

    // Writes the frame at host time `time` into out: the particles over the input, or alone as
    // a straight-alpha layer when input is null.
    void Update(double time, const uint32_t* input, uint32_t* output);

  private:
    // The preset's own count, size and position, which the adjustable parameters report while
    // the host has not set them.
    struct PresetOwn {
        int32_t Count = 0;
        float Size = 0.0f;
        float X = 0.5f;
        float Y = 0.5f;
    };
    void RefreshPresetOwn();
    // True when this call is one slice of a frame that another call on this instance renders
    // too (MLT's "threads" property): each slice would get a whole effect of its own.
    bool IsSlicedCall(double time, const uint32_t* input, const uint32_t* output);
    void RecreateEngine();
    // The settings record from the preset's own at bring-up and the host's values, with the
    // release pace that goes with it.
    void ApplySettings();
    void ChangeSettings();
    // Stores a relative parameter (NaN: neutral); a change re-creates the engine when it can
    // show in the frames.
    void SetRelative(double& stored, double neutral, const void* value, bool affectsEngine);
    // The host's x or y, or an emitter offset, is in force (set aside while a path is).
    bool HostMovesEmitter() const;
    void ApplyReleasePace(double share);
    void SetPathText(const char* text);
    void ApplyPath();
    void ReleaseEngine();
    bool EngineFitsFrame() const;

    // Hosts may call one instance from several threads at once (sliced rendering); the engine
    // takes one caller at a time.
    std::mutex m_Lock;
    const host::EngineLibrary* m_Api = nullptr;
    ILumivoEngine* m_Engine = nullptr;
    bool m_EngineUsable = false;
    bool m_NeedsEngine = true;
    bool m_NeedsSettings = false;
    bool m_NeedsDuration = false;
    // The emitter path in force (the last text that read as one) and whether the engine
    // still has to get it.
    std::vector<LumivoPathKey> m_PathKeys;
    bool m_NeedsPath = false;
    unsigned int m_Width;
    unsigned int m_Height;
    ParamValues m_Params;
    PresetOwn m_Own;
    // Slicing shows as calls at one time whose input and output lie one instance frame from
    // the previous call's; once seen, the instance stays refused.
    double m_LastTime;
    const uint32_t* m_LastInput = nullptr;
    const uint32_t* m_LastOutput = nullptr;
    bool m_Sliced = false;
    // The engine keeps pointers to these names: they change only while no engine exists.
    std::wstring m_EngineTextures[kTextureSlots];
    int32_t m_EngineTextureCount = 1;
    // The preset's own settings on the engine's canvas, and the release pace the engine has.
    EffectSettings m_EngineOwn;
    double m_EnginePace = 1.0;
    // What the frames show in place of the effect until it is mended: the first image the engine
    // cannot use, a path text that is not one (empty: nothing wrong).
    std::string m_ImageProblem;
    std::string m_PathProblem;
    // Reused by the renders of the transparent layer.
    std::vector<uint8_t> m_Scratch;
};

} // namespace lumivo::frei0r

#endif
