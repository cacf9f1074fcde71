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

// INT, TERM and HUP are passed on to every process the farm runs, each of which stops
// between frames keeping only whole ones; the farm then starts nothing more and says what
// is incomplete. Set only while the signals are blocked, read by the handler.
constexpr size_t kMaxChildren = 257; // --local's most, and the join
volatile pid_t g_Children[kMaxChildren] = {};
volatile sig_atomic_t g_Signal = 0;

void PassOn(int signal) {
    if (g_Signal == 0) g_Signal = signal;
    for (size_t i = 0; i < kMaxChildren; ++i)
        if (const pid_t child = g_Children[i]; child > 0) ::kill(child, signal);
}

void CatchStopSignals(sigset_t* signals) {
    sigemptyset(signals);
    struct sigaction action {};
    action.sa_handler = PassOn;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(signals, signal);
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// The children's places in g_Children, changed with the signals blocked so that the
// handler never misses a child that has started.
class ChildTable {
  public:
    ChildTable() { CatchStopSignals(&m_Signals); }
    void Add(pid_t pid) { Change(0, pid); }
    void Remove(pid_t pid) { Change(pid, 0); }
    const sigset_t* Signals() const { return &m_Signals; }

  private:
    void Change(pid_t from, pid_t to) {
        sigset_t before;
        sigprocmask(SIG_BLOCK, &m_Signals, &before);
        for (size_t i = 0; i < kMaxChildren; ++i)
            if (g_Children[i] == from) {
                g_Children[i] = to;
                break;
            }
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    sigset_t m_Signals;
};

// The processors this process may use, split into `groups` contiguous shares as even
// as can be. The engine's task scheduler sizes itself to the processors a process may
// use, so each piece runs as many workers as its share holds.
std::vector<cpu_set_t> SplitProcessors(int groups) {
    // If the affinity cannot be read, cpus stays empty and so does every share; Start takes an
    // empty share as no restriction, so the pieces still run.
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
        // Multiplying before dividing spreads the remainder: 8 processors in 3 groups start at 0,
        // 2 and 5 and hold 2, 3 and 3. The max gives each group at least one: with 2 processors
        // and 4 groups, the groups get processors 0, 0, 1 and 1.
        const size_t end = std::max(first + 1, cpus.size() * (g + 1) / groups);
        for (size_t i = first; i < end; ++i)
            CPU_SET(cpus[i % cpus.size()], &shares[g]);
    }
    return shares;
}

// Starts the command with its output in the log and enters it in the table; cpus empty:
// no restriction.
pid_t Start(const std::vector<std::string>& command, const std::filesystem::path& log, const cpu_set_t* cpus,
            ChildTable& children) {
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw RenderError("cannot write the log " + log.string() + ": " + std::strerror(errno));
    std::fflush(nullptr);
    // A signal between fork and the table's entry waits until the child is in it.
    sigset_t before;
    sigprocmask(SIG_BLOCK, children.Signals(), &before);
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        ::close(out);
        throw RenderError(std::string("cannot start a piece: ") + std::strerror(error));
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec. The child takes lumivo-render's
        // own handlers, over the default ones.
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            ::signal(signal, SIG_DFL);
        sigprocmask(SIG_SETMASK, &before, nullptr);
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
    children.Add(pid);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (g_Signal != 0) ::kill(pid, g_Signal); // the signal came before it was entered
    return pid;
}

// The waits here do not ask for stopped children, so a status that is not a signal death is a
// normal exit.
std::string How(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

int WaitFor(pid_t pid, ChildTable& children) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    children.Remove(pid);
    return status;
}

// After a signal: what is incomplete, and how to go on.
int ReportInterrupted(const std::vector<JobOutcome>& pieces, bool joinStopped, const WorkFolder& work) {
    std::string incomplete;
    long long count = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].succeeded) continue;
        incomplete += (count++ ? ", " : "") + std::to_string(i);
    }
    if (count)
        std::fprintf(stderr,
                     "lumivo-farm: interrupted: piece%s %s of %zu %s incomplete; their finished frames stay in %s\n",
                     count == 1 ? "" : "s", incomplete.c_str(), pieces.size(), count == 1 ? "is" : "are",
                     (work.Path() / "frames").c_str());
    else if (joinStopped)
        std::fprintf(stderr, "lumivo-farm: interrupted: every piece finished, the join was stopped\n");
    std::fprintf(stderr,
                 "lumivo-farm: %s was not written; run the same command with --skip-existing to render only what is "
                 "missing\n",
                 work.Output().c_str());
    return 128 + g_Signal;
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

    ChildTable children;
    long long next = 0, finished = 0;
    while (finished < next || (next < shards && g_Signal == 0)) {
        while (next < shards && !freeSlots.empty() && g_Signal == 0) {
            const int slot = freeSlots.back();
            freeSlots.pop_back();
            std::vector<std::string> command = work.PieceCommand();
            command.insert(command.end(), {"--shard", std::to_string(next) + "/" + std::to_string(shards)});
            pieces[next].name = "piece " + std::to_string(next) + " of " + std::to_string(shards);
            pieces[next].log = work.PieceLog(next);
            running[Start(command, pieces[next].log, &shares[slot], children)] = {next, slot};
            ++next;
        }
        int status = 0;
        const pid_t pid = wait(&status);
        if (pid < 0) {
            if (errno == EINTR) continue;
            throw RenderError(std::string("lost track of the pieces: ") + std::strerror(errno));
        }
        children.Remove(pid);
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

    if (g_Signal != 0) return ReportInterrupted(pieces, false, work);
    JobOutcome join{"the join", false, "not run", work.JoinLog()};
    bool allPieces = true;
    for (const JobOutcome& piece : pieces)
        allPieces = allPieces && piece.succeeded;
    if (allPieces) {
        const int status = WaitFor(Start(work.JoinCommand(), work.JoinLog(), nullptr, children), children);
        if (g_Signal != 0) return ReportInterrupted(pieces, true, work);
        join.succeeded = Succeeded(status);
        join.how = How(status);
        if (join.succeeded) work.Finished(options.keepWork);
    }
    return Report(pieces, join, work.Output(), options.render.pieces.skipExisting);
}

} // namespace lumivo::farm
