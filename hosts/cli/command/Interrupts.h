// Ctrl-C, SIGTERM and SIGHUP stop a render between frames, so that the output is either
// complete or not there at all: the signal only sets a flag that the render loop and the
// pipes to ffmpeg look at.
#pragma once

#include <stdexcept>
#include <string>

namespace lumivo::cli {

// The render stopped on a signal; what() is the line to print after "interrupted: ".
class Interrupted : public std::runtime_error {
  public:
    Interrupted(int signal, const std::string& line) : std::runtime_error(line), m_Signal(signal) {}
    int Signal() const { return m_Signal; }

  private:
    int m_Signal;
};

// Installs the handlers (without SA_RESTART, so that a blocked pipe returns).
void CatchInterrupts();

// 0, or the first signal that asked us to stop.
int InterruptSignal();

// Throws Interrupted with that line when a signal has come.
void StopIfInterrupted(const std::string& line);

} // namespace lumivo::cli
