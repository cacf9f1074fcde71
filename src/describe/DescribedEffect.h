// The described-effect model: which particles live at a time (the emission schedule,
// bursts, sub-emitters), where they are (the step function on the global tick grid,
// from each one's birth or from the state playback kept), and how they look then (the
// over-life curves), as sprites ready to draw. A frame is a pure function of the
// description, the layout and the time: any seek order gives the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "describe/EffectDescription.h"
#include "programs/ProgramData.h"

namespace lumivo::describe {

// Where and how a description is shown: the canvas, the host's duration and what the
// host's settings and emitter path change.
struct EffectLayout {
    float Aspect = 4.0f / 3.0f; // canvas width over height
    double Duration = 0.0;      // the host's; 0: none
    double CountScale = 1.0;    // scales every rate, burst and cap
    float SizeScale = 1.0f;     // scales every size
    bool MovesOrigin = false;
    Vec2 Origin{0.5f, 0.5f};        // replaces the description's origin when MovesOrigin
    std::vector<PathKey> Path;      // fractions of the canvas, as the host's path keys
    uint32_t PathInterpolation = 0; // kPathLinear or kPathSmooth
};

// One emitter's sprites in the list, drawn with its blend and images.
struct SpriteBatch {
    uint32_t First = 0, Count = 0;
    uint32_t Emitter = 0;
};

class DescribedEffect {
  public:
    DescribedEffect(EffectDescription description, EffectLayout layout);
    ~DescribedEffect();
    DescribedEffect(const DescribedEffect&) = delete;
    DescribedEffect& operator=(const DescribedEffect&) = delete;

    const EffectDescription& Description() const { return m_Description; }
    const EffectLayout& Layout() const { return m_Layout; }

    // The sprites at time t (seconds of the host's time; before 0 a seamless loop runs
    // already, anything else is held at 0) in drawing order
    // and one batch per emitter. Keeps the living particles' grid states, so that the
    // next later time steps forward from them; the result never depends on that.
    void Evaluate(double t, std::vector<DescribedSprite>* sprites, std::vector<SpriteBatch>* batches);
    // Evaluate without the kept states (the plain path, for tests and benchmarks).
    void SetReplayOnly(bool replay) { m_ReplayOnly = replay; }
    // Grid steps taken by the latest Evaluate (a benchmark's figure).
    uint64_t StepsTaken() const { return m_Steps; }

  private:
    struct Emitter;
    struct Birth;
    // The particles of emitter e born in [lo, hi]; livingAtEnd: only those that may still
    // live at hi (the others' births are skipped).
    void Enumerate(uint32_t e, double lo, double hi, bool livingAtEnd, std::vector<Birth>* out) const;
    void AddChildren(uint32_t e, double lo, double hi, std::vector<Birth>* out) const;

    EffectDescription m_Description;
    EffectLayout m_Layout;
    std::vector<std::unique_ptr<Emitter>> m_Emitters;
    double m_LoopSeconds = 0.0;  // the seamless loop's duration, on the time grid; 0: none
    std::vector<PathKey> m_Path; // the emitter's path in force (the host's, or the description's)
    uint32_t m_PathInterpolation = 0;
    bool m_ReplayOnly = false;
    uint64_t m_Generation = 0; // counts evaluations: the sub-emitters' deaths kept are of the latest
    uint64_t m_Steps = 0;
};

} // namespace lumivo::describe
