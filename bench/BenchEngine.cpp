// Engine set-up and timing for the benchmarks.
#include "BenchEngine.h"

#include "device/cpu/CpuDrawPipeline.h"

#include <chrono>
#include <cstring>
#include <numeric>

namespace lumivo::bench {
namespace {

// A smooth, opaque gradient, so that the draw has real colours to blend over.
std::vector<uint8_t> Background(FrameSize size) {
    std::vector<uint8_t> pixels(static_cast<size_t>(size.Width) * size.Height * 4);
    for (int32_t y = 0; y < size.Height; ++y) {
        for (int32_t x = 0; x < size.Width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * size.Width + x) * 4];
            p[0] = static_cast<uint8_t>(40 + (x * 80) / size.Width);  // blue
            p[1] = static_cast<uint8_t>(30 + (y * 60) / size.Height); // green
            p[2] = 50;                                                // red
            p[3] = 255;
        }
    }
    return pixels;
}

} // namespace

double NowMs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

BenchEngine::BenchEngine(int32_t preset, FrameSize size, bool plainStepping)
    : m_Engine(std::make_unique<LumivoBase>()), m_Size(size), m_Background(Background(size)), m_Frame(m_Background) {
    m_Engine->SetEffectType(preset);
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
    std::memcpy(m_Frame.data(), m_Background.data(), m_Frame.size());
    const double start = NowMs();
    m_Engine->Render();
    const double ms = NowMs() - start;
    // The device draws on the calling thread's behalf and leaves its counts there. Every
    // preset has particles, so each render issues the draw the counts come from.
    const device::cpu::DrawStatistics draw = device::cpu::LastDrawStatistics();
    m_Covered = static_cast<int64_t>(draw.CoveredPixels);
    m_DrawMs = draw.Milliseconds;
    return ms;
}

} // namespace lumivo::bench
