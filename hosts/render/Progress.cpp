// Terminal progress bar.
#include "Progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace lumivo::render {

// Draws a one-line progress bar with rate and remaining time on standard error, and erases it at
// the end. Update limits the redraws and calls Draw, which sets m_Drawn; Finish erases only a
// drawn bar and clears that flag, so the destructor can call it again. Durations are rounded
// before they are split, so 59.6 seconds shows as 1:00, and an unknown one as a question mark.
std::string FormatDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) return "?";
    const long long whole = std::llround(seconds);
    char text[32];
    if (whole < 60) {
        std::snprintf(text, sizeof text, "%llds", whole);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

// Off when standard error is not a terminal, so redirected output gets no control characters.
Progress::Progress(std::string label, long long total, bool enabled)
    : m_Label(std::move(label)), m_Total(total), m_Enabled(enabled && isatty(STDERR_FILENO)),
      m_Start(std::chrono::steady_clock::now()), m_LastDraw(m_Start) {}

Progress::~Progress() { Finish(); }

void Progress::Update(long long done) {
    if (!m_Enabled) return;
    const auto now = std::chrono::steady_clock::now();
    // Ten redraws a second are plenty; the last frame always shows.
    if (m_Drawn && done < m_Total && now - m_LastDraw < std::chrono::milliseconds(100)) return;
    m_LastDraw = now;
    Draw(done);
}

void Progress::Draw(long long done) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
    const double rate = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0;
    // With no rate yet, NAN makes FormatDuration print a question mark.
    const double left = rate > 0.0 ? static_cast<double>(m_Total - done) / rate : NAN;
    constexpr int width = 30;
    // done must stay within 0 and m_Total, or one of the two lengths goes negative. 50 of 200
    // fills 30 * 50 / 200 = 7 cells.
    const int filled = m_Total > 0 ? static_cast<int>(width * done / m_Total) : width;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '.');
    std::fprintf(stderr, "\r%s [%s] %lld/%lld  %.1f fps  %s left \x1b[K", m_Label.c_str(), bar.c_str(), done, m_Total,
                 rate, FormatDuration(left).c_str());
    std::fflush(stderr);
    m_Drawn = true;
}

void Progress::Finish() {
    if (!m_Enabled || !m_Drawn) return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    m_Drawn = false;
}

} // namespace lumivo::render
