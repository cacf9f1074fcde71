// One engine under measurement: a preset at a frame size, drawing over a fixed
// background, on the fused or the plain stepping path. The workloads time what a host
// does: SeekTo and Render per frame, scattered seeks, one far seek, repeated renders.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BenchClock.h"
#include "device/cpu/pipeline/CpuDrawPipeline.h"
#include "effect/LumivoBase.h"

namespace lumivo::bench {

struct FrameSize {
    int32_t Width = 800, Height = 600;
};

class BenchEngine {
  public:
    BenchEngine(int32_t preset, FrameSize size, bool plainStepping);
    bool Ready() const { return m_Ready; }

    // Milliseconds of one SeekTo / one Render (the host's frame is restored first, untimed).
    double TimedSeek(double seconds);
    double TimedRender();
    // Milliseconds of a plain copy of the host's frame out to a buffer of its size and back
    // in: the floor under a Render that must read the frame and write it back.
    double TimedCopy();
    // Fragments the last TimedRender's draw shaded (each pixel once per square covering
    // it), and the draw's own milliseconds within that render.
    int64_t CoveredPixels() const { return m_Covered; }
    double DrawMs() const { return m_DrawMs; }
    // What the engine's last draw did, as its device context recorded it.
    device::cpu::DrawStatistics LastDraw() const;
    LumivoBase& Engine() { return *m_Engine; }

  private:
    std::unique_ptr<LumivoBase> m_Engine;
    FrameSize m_Size;
    std::vector<uint8_t> m_Background, m_Frame, m_CopyStaging;
    int64_t m_Covered = 0;
    double m_DrawMs = 0;
    bool m_Ready = false;
};

} // namespace lumivo::bench
