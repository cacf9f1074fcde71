// Engine set-up and timing for the benchmarks.
#include "BenchEngine.h"

#include "BenchBackground.h"

#include "device/cpu/CpuContext.h"
#include "framework/Framework.h"

#include <cstring>
#include <numeric>

namespace lumivo::bench {

// Sets up one engine over a frame buffer this object owns and times single calls on it. The
// buffers are built in order, each from the one before: background, frame, staging. Preset, aspect
// ratio, output and stepping mode are set before Initialize, whose zero result becomes Ready.
// TimedSeek moves the time, and TimedRender then draws that moment and keeps the draw's
// statistics.
BenchEngine::BenchEngine(int32_t preset, FrameSize size, bool plainStepping)
    : m_Engine(std::make_unique<LumivoBase>()), m_Size(size), m_Background(GradientBackground(size.Width, size.Height)),
      m_Frame(m_Background), m_CopyStaging(m_Frame.size()) {
    m_Engine->SetEffectType(preset);
    // Dividing by the greatest common divisor gives the ratio in lowest terms: 1920x1080 has
    // divisor 120 and becomes 16:9.
    const int32_t divisor = std::gcd(size.Width, size.Height);
    m_Engine->SetAspectRatio(size.Width / divisor, size.Height / divisor);
    m_Engine->SetOutputFrame(m_Frame.data(), size.Width, size.Height, 0);
    m_Engine->SetPlainStepping(plainStepping);
    m_Ready = m_Engine->Initialize() == 0;
}

double BenchEngine::TimedSeek(double seconds) {
    const double start = NowMs();
    m_Engine->SeekTo(seconds);
    return NowMs() - start;
}

double BenchEngine::TimedRender() {
    // Without this, each render would blend over the previous one's result.
    std::memcpy(m_Frame.data(), m_Background.data(), m_Frame.size());
    const double start = NowMs();
    m_Engine->Render();
    const double ms = NowMs() - start;
    // Every preset has particles, so each render issues the draw the counts come from.
    const device::cpu::DrawStatistics draw = LastDraw();
    m_Covered = static_cast<int64_t>(draw.CoveredPixels);
    m_DrawMs = draw.Milliseconds;
    return ms;
}

double BenchEngine::TimedCopy() {
    const double start = NowMs();
    std::memcpy(m_CopyStaging.data(), m_Frame.data(), m_Frame.size());
    std::memcpy(m_Frame.data(), m_CopyStaging.data(), m_Frame.size());
    return NowMs() - start;
}

device::cpu::DrawStatistics BenchEngine::LastDraw() const {
    const auto* context =
        dynamic_cast<const device::cpu::CpuContext*>(device::FrameworkGetContext(m_Engine->Framework()));
    // On a context of another type the cast yields null, and the statistics stay at their
    // defaults.
    return context ? context->LastDrawStatistics() : device::cpu::DrawStatistics{};
}

} // namespace lumivo::bench
