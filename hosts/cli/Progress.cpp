// Terminal progress bar.
#include "Progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace lumivo::cli {
namespace {

// Keeps one line on standard error and overwrites it in place. Update limits how often Draw runs,
// Draw works out the average rate since construction and the time left, and ProgressLine fits the
// text to the width read for that draw. The SIGWINCH handler only sets a flag, which lets the next
// Update past the time limit; until that call the old line stays.
constexpr int kMaxBar = 40;
constexpr int kMinBar = 8;

volatile sig_atomic_t g_Resized = 0;

void NoteResize(int) { g_Resized = 1; }

void WatchResizes() {
    struct sigaction action {};
    action.sa_handler = NoteResize;
    sigemptyset(&action.sa_mask);
    // Lets restartable system calls resume after a resize instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

} // namespace

std::string FormatDuration(double seconds) {
    // Draw passes NAN while no rate is known, which ends up here as a question mark.
    if (!std::isfinite(seconds) || seconds < 0.0) return "?";
    // Rounding comes before the choice of form, so 59.6 gives "1:00" and not "60s".
    const long long whole = std::llround(seconds);
    char text[32];
    if (whole < 60) {
        std::snprintf(text, sizeof text, "%llds", whole);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string ProgressLine(const std::string& label, long long done, long long total, double fps, double secondsLeft,
                         int columns) {
    // The last column stays free: writing into it makes some terminals wrap at once.
    const size_t room = static_cast<size_t>(std::max(columns - 1, 1));
    const std::string count = std::to_string(done) + "/" + std::to_string(total);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f fps", fps);
    const std::string left = FormatDuration(secondsLeft) + " left";

    std::vector<std::string> tail = {count, rate, left}; // the last goes first as it narrows
    std::string name = label;
    const auto join = [&] {
        std::string text;
        for (const std::string& part : tail)
            text += "  " + part;
        return text;
    };
    // Signed, because a long label can make it negative. With 80 columns, a 4-character label and
    // a 27-character tail it is 79 - 4 - 27 - 3 = 45, which the cap cuts to 40; 30 of 120 frames
    // then fill 10 cells.
    const int barRoom = static_cast<int>(room) - static_cast<int>(name.size() + join().size()) - 3; // " []"
    if (barRoom >= kMinBar) {
        const int width = std::min(barRoom, kMaxBar);
        const int filled = total > 0 ? static_cast<int>(width * std::clamp(done, 0LL, total) / total) : width;
        return name + " [" + std::string(static_cast<size_t>(filled), '#') +
               std::string(static_cast<size_t>(width - filled), '.') + "]" + join();
    }
    // No room for a bar: the figures alone, as many as fit.
    while (name.size() + join().size() > room && (tail.size() > 1 || !name.empty())) {
        // The count is never dropped, only cut by the final substr if it is still too long.
        if (tail.size() > 1)
            tail.pop_back();
        else
            name.clear();
    }
    std::string text = name + join();
    if (name.empty()) text.erase(0, 2);
    return text.substr(0, room);
}

Progress::Progress(std::string label, long long total, bool enabled)
    : m_Label(std::move(label)), m_Total(total), m_Enabled(enabled && isatty(STDERR_FILENO)),
      m_Start(std::chrono::steady_clock::now()), m_LastDraw(m_Start) {
    if (m_Enabled) WatchResizes();
}

Progress::~Progress() { Finish(); }

void Progress::Update(long long done) {
    if (!m_Enabled) return;
    const auto now = std::chrono::steady_clock::now();
    // Ten redraws a second are plenty; the last frame and a resized window always show.
    if (m_Drawn && done < m_Total && !g_Resized && now - m_LastDraw < std::chrono::milliseconds(100)) return;
    m_LastDraw = now;
    Draw(done);
}

void Progress::Draw(long long done) {
    // Cleared before the width is read: a resize arriving during the draw sets it again and forces
    // another.
    g_Resized = 0;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
    const double rate = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0;
    const double left = rate > 0.0 ? static_cast<double>(m_Total - done) / rate : NAN;
    const std::string line = ProgressLine(m_Label, done, m_Total, rate, left, TerminalColumns());
    // The escape erases what a longer previous line left behind.
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    m_Drawn = true;
}

void Progress::Finish() {
    if (!m_Enabled || !m_Drawn) return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    m_Drawn = false;
}

} // namespace lumivo::cli
