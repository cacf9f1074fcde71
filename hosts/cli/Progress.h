// A one-line progress bar on standard error with frames per second and time left, shown
// only when standard error is a terminal. It always fits the terminal's width (a line that
// wrapped would leave a wall of lines behind) and redraws at once when the window is resized.
#pragma once

#include <chrono>
#include <string>

namespace lumivo::cli {

class Progress {
  public:
    // enabled: whether to draw at all (false for --quiet); a non-terminal also disables it.
    Progress(std::string label, long long total, bool enabled);
    ~Progress();

    void Update(long long done);
    // Ends the line; the bar is cleared from the terminal.
    void Finish();

  private:
    void Draw(long long done);

    std::string m_Label;
    long long m_Total;
    bool m_Enabled;
    bool m_Drawn = false;
    std::chrono::steady_clock::time_point m_Start;
    std::chrono::steady_clock::time_point m_LastDraw;
};

// The text of the line for a terminal this many columns wide: shorter than the width, with
// the bar as wide as fits, dropping the time left, the rate and the label as it narrows.
std::string ProgressLine(const std::string& label, long long done, long long total, double fps, double secondsLeft,
                         int columns);

// "1:05" or "12s" style time for the progress line.
std::string FormatDuration(double seconds);

} // namespace lumivo::cli
