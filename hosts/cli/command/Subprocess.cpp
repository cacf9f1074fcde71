// posix_spawn with a pipe; arguments go to the program as they are, no shell involved.
#include "Subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Errors.h"
#include "Interrupts.h"

// Starts a program with one pipe to its standard input or from its standard output, moves bytes
// through it and collects its exit status. Start resolves the name with FindProgram, then hands
// the process id and our pipe end to a Subprocess, which owns both. Callers Write or Read and then
// call Finish; destroying the object without Finish kills the program. An m_Fd of -1 marks the
// pipe closed, and m_Reaped keeps the process from being waited for twice.
extern char** environ;

namespace lumivo::cli {

std::optional<std::string> FindProgram(const std::string& name) {
    // A name with a slash is a path already, so PATH is not searched for it.
    if (name.find('/') != std::string::npos) {
        if (access(name.c_str(), X_OK) == 0) return name;
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    // The <= lets a trailing empty entry count: for "/bin:" the second round starts at 5, the
    // string's size, and looks in the current directory.
    while (begin <= directories.size()) {
        size_t end = directories.find(':', begin);
        if (end == std::string::npos) end = directories.size();
        const std::string entry = directories.substr(begin, end - begin);
        const std::string directory = entry.empty() ? std::string(".") : entry;
        const std::string candidate = directory + "/" + name;
        struct stat info {};
        // Directories can pass the X_OK test too, so only regular files count.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        begin = end + 1;
    }
    return std::nullopt;
}

std::unique_ptr<Subprocess> Subprocess::Start(const std::vector<std::string>& argv, Pipe pipe) {
    if (argv.empty()) throw RenderError("no program to run");
    const std::optional<std::string> program = FindProgram(argv[0]);
    if (!program) throw RenderError(argv[0] + " is not installed (not found on PATH)");

    int fds[2];
    // Both ends close by themselves in the program; only the dup2 copy on its standard stream
    // survives. A leftover write end there would keep its input from ever ending.
    if (pipe2(fds, O_CLOEXEC) != 0) throw RenderError(std::string("cannot create a pipe: ") + std::strerror(errno));
    const int childEnd = pipe == Pipe::ToStdin ? fds[0] : fds[1];
    const int ourEnd = pipe == Pipe::ToStdin ? fds[1] : fds[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, pipe == Pipe::ToStdin ? STDIN_FILENO : STDOUT_FILENO);
    // The helper must not inherit our ignored SIGPIPE: it should stop when we go away.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The signal set above has no effect without this flag.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    // The program sees argv[0] as the caller gave it, while the resolved path is what runs.
    // Failure comes back as the result, not in errno.
    const int result = posix_spawn(&pid, program->c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Our copy of the program's end must go: while it stayed open, Read would never see the end of
    // the output.
    close(childEnd);
    if (result != 0) {
        close(ourEnd);
        throw RenderError("cannot start " + argv[0] + ": " + std::strerror(result));
    }
    return std::unique_ptr<Subprocess>(new Subprocess(pid, ourEnd));
}

Subprocess::~Subprocess() {
    // Only reached unfinished on an error or once a decoder is no longer needed: stop the
    // program at once, before closing the pipe would make it complain about it.
    if (!m_Reaped) kill(m_Pid, SIGKILL);
    ClosePipe();
    if (!m_Reaped) {
        int status = 0;
        while (waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void Subprocess::ClosePipe() {
    if (m_Fd >= 0) {
        close(m_Fd);
        m_Fd = -1;
    }
}

bool Subprocess::Write(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // A pipe may take only part of the data, so the loop goes on from where the last write
    // stopped.
    while (size > 0 && m_Fd >= 0) {
        const ssize_t written = write(m_Fd, bytes, size);
        if (written < 0) {
            // A signal asking us to stop must not leave us blocked on a full pipe.
            if (errno == EINTR && !InterruptSignal()) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return size == 0;
}

size_t Subprocess::Read(void* data, size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    size_t total = 0;
    while (total < size && m_Fd >= 0) {
        const ssize_t got = read(m_Fd, bytes + total, size - total);
        if (got < 0) {
            if (errno == EINTR && !InterruptSignal()) continue;
            break;
        }
        // Zero bytes means the program's output has ended; the caller sees a count below size.
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    return total;
}

int Subprocess::Finish() {
    // Closing comes before waiting, because a program reading its input until the end would
    // otherwise never exit.
    ClosePipe();
    // A second call returns the stored status, since a reaped process cannot be waited for again.
    if (m_Reaped) return m_Status;
    int status = 0;
    pid_t result;
    while ((result = waitpid(m_Pid, &status, 0)) < 0 && errno == EINTR) {
    }
    m_Reaped = true;
    m_Status = result == m_Pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_Status;
}

} // namespace lumivo::cli
