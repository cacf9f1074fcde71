// The facade behind ILumivoEngine: owns one particle system and forwards every
// operation to it by name. No exception leaves any of its operations.
#pragma once

#include <memory>
#include <mutex>

#include "effect/LumivoBase.h"
#include "engine/EngineExtension.h"
#include "lumivo/ILumivoEngine.h"

namespace lumivo {

class LumivoEngine final : public ILumivoEngine {
  public:
    LumivoEngine();
    ~LumivoEngine() override;

    void SetOutputFrame(unsigned char* pixels, int32_t width, int32_t height, int32_t extra) override;
    void SetEffectType(int32_t type) override;
    void SetSettings(const EffectSettings* settings) override;
    void GetSettings(EffectSettings* settings) override;
    void SetAspectRatio(int32_t x, int32_t y) override;
    void SetDuration(double seconds) override;
    double GetDuration() override;
    LumivoResult Initialize() override;
    void SeekTo(double seconds) override;
    void Render() override;
    void GetAspectRatio(int32_t* x, int32_t* y) override;
    void Reset() override;

    // For in-process tests: the particle system, or null.
    LumivoBase* System() { return m_System.get(); }
    // Our extension interface of this engine (GetLumivoEngineExt hands it out).
    ILumivoEngineExt* Extension() { return &m_Extension; }

  private:
    std::mutex m_Lock; // held only while the particle system is created and destroyed
    std::unique_ptr<LumivoBase> m_System;
    // Beside the specified members: the extension, which forwards to m_System.
    EngineExtension m_Extension{m_System};
};

} // namespace lumivo
