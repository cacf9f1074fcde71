// The extension interface (ILumivoEngineExt) of one engine: a part of the engine that
// forwards to its particle system as the facade does, and goes with the engine.
#pragma once

#include <memory>

#include "lumivo/ILumivoEngineExt.h"

namespace lumivo {

class LumivoBase;

class EngineExtension final : public ILumivoEngineExt {
  public:
    explicit EngineExtension(const std::unique_ptr<LumivoBase>& system) : m_System(system) {}
    int32_t GetVersion() override;
    int32_t SetEmitterPath(const LumivoPathKey* keys, int32_t count, int32_t interpolation) override;
    int32_t SetEffectDescription(const char* utf8, int32_t length, const char* baseFolder, char* message,
                                 int32_t messageSize) override;
    int32_t SetFrameRate(int32_t numerator, int32_t denominator) override;
    int32_t SetReleasePace(double share) override;

  private:
    const std::unique_ptr<LumivoBase>& m_System; // the engine's; null when it is missing
};

} // namespace lumivo
