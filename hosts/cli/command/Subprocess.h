// Runs a helper program (ffmpeg) with an argument vector, never through a shell, with
// a pipe to its standard input or from its standard output.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivo::cli {

// Full path of a program found on PATH, or nothing.
std::optional<std::string> FindProgram(const std::string& name);

class Subprocess {
  public:
    enum class Pipe { ToStdin, FromStdout };

    // argv[0] is the program to run (a path, or a name looked up on PATH). Throws
    // RenderError when it cannot be started.
    static std::unique_ptr<Subprocess> Start(const std::vector<std::string>& argv, Pipe pipe);

    // Kills the program if it still runs and reaps it.
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Writes all bytes; false when the program has stopped reading.
    bool Write(const void* data, size_t size);
    // Reads until size bytes arrived or the output ended; returns the count read.
    size_t Read(void* data, size_t size);
    // Closes our end of the pipe and waits: the exit status, or -1 if it was killed by a signal.
    int Finish();

  private:
    Subprocess(pid_t pid, int fd) : m_Pid(pid), m_Fd(fd) {}
    void ClosePipe();

    pid_t m_Pid;
    int m_Fd;
    bool m_Reaped = false;
    int m_Status = -1;
};

} // namespace lumivo::cli
