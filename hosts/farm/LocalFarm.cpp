// Local pieces: fork and exec with the piece's processors and its log, then wait.
#include "LocalFarm.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "Errors.h"
#include "Outcome.h"

namespace lumivo::farm {
namespace {

using cli::RenderError;

// The processors this process may use, split into `groups` contiguous shares as even
// as can be. The engine's task scheduler sizes itself to the processors a process may
// use, so each piece runs as many workers as its share holds.
std::vector<cpu_set_t> SplitProcessors(int groups) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof mine, &mine) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &mine)) cpus.push_back(cpu);
    }
    std::vector<cpu_set_t> shares(static_cast<size_t>(groups));
    for (int g = 0; g < groups; ++g) {
        CPU_ZERO(&shares[g]);
        if (cpus.empty()) continue;
        // More groups than processors: groups share processors round the ring.
        const size_t first = cpus.size() * g / groups;
        const size_t end = std::max(first + 1, cpus.size() * (g + 1) / groups);
        for (size_t i = first; i < end; ++i)
            CPU_SET(cpus[i % cpus.size()], &shares[g]);
    }
    return shares;
}

// Starts the command with its output in the log; cpus empty: no restriction.
pid_t Start(const std::vector<std::string>& command, const std::filesystem::path& log, const cpu_set_t* cpus) {
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw RenderError("cannot write the log " + log.string() + ": " + std::strerror(errno));
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        ::close(out);
        throw RenderError(std::string("cannot start a piece: ") + std::strerror(error));
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        if (cpus && CPU_COUNT(cpus) > 0) sched_setaffinity(0, sizeof *cpus, cpus);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(argv[0], argv.data());
        const char message[] = "lumivo-farm: error: cannot run lumivo-render\n";
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(127);
    }
    ::close(out);
    return pid;
}

std::string How(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

int RunLocally(const FarmOptions& options, const WorkFolder& work) {
    const long long shards = options.shards;
    const int slots = static_cast<int>(std::min<long long>(options.local, shards));
    const std::vector<cpu_set_t> shares = SplitProcessors(slots);
    std::vector<JobOutcome> pieces(static_cast<size_t>(shards));
    std::map<pid_t, std::pair<long long, int>> running; // pid -> piece, slot
    std::vector<int> freeSlots;
    for (int s = slots - 1; s >= 0; --s)
        freeSlots.push_back(s);

    long long next = 0, finished = 0;
    while (finished < shards) {
        while (next < shards && !freeSlots.empty()) {
            const int slot = freeSlots.back();
            freeSlots.pop_back();
            std::vector<std::string> command = work.PieceCommand();
            command.insert(command.end(), {"--shard", std::to_string(next) + "/" + std::to_string(shards)});
            pieces[next].name = "piece " + std::to_string(next) + " of " + std::to_string(shards);
            pieces[next].log = work.PieceLog(next);
            running[Start(command, pieces[next].log, &shares[slot])] = {next, slot};
            ++next;
        }
        int status = 0;
        const pid_t pid = wait(&status);
        if (pid < 0) {
            if (errno == EINTR) continue;
            throw RenderError(std::string("lost track of the pieces: ") + std::strerror(errno));
        }
        const auto found = running.find(pid);
        if (found == running.end()) continue;
        const auto [piece, slot] = found->second;
        running.erase(found);
        freeSlots.push_back(slot);
        pieces[piece].succeeded = Succeeded(status);
        pieces[piece].how = How(status);
        ++finished;
        if (isatty(STDOUT_FILENO)) {
            std::printf("%lld of %lld pieces finished\n", finished, shards);
            std::fflush(stdout);
        }
    }

    JobOutcome join{"the join", false, "not run", work.JoinLog()};
    bool allPieces = true;
    for (const JobOutcome& piece : pieces)
        allPieces = allPieces && piece.succeeded;
    if (allPieces) {
        const int status = WaitFor(Start(work.JoinCommand(), work.JoinLog(), nullptr));
        join.succeeded = Succeeded(status);
        join.how = How(status);
        if (join.succeeded) work.RemoveFrames();
    }
    return Report(pieces, join, work.Output(), options.render.pieces.skipExisting);
}

} // namespace lumivo::farm
