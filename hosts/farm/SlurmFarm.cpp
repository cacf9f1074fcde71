// Submitting the pieces and the join, and reading their states back.
#include "SlurmFarm.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "Errors.h"
#include "Outcome.h"
#include "Subprocess.h"

namespace lumivo::farm {
namespace {

using cli::RenderError;
using cli::Subprocess;

struct Captured {
    int status = -1;
    std::string out;
};

// Runs a Slurm command with an argument vector; its own messages go to our stderr.
Captured Capture(const std::vector<std::string>& argv) {
    Captured result;
    const auto process = Subprocess::Start(argv, Subprocess::Pipe::FromStdout);
    char buffer[4096];
    for (size_t got; (got = process->Read(buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, got);
    result.status = process->Finish();
    return result;
}

std::string JobIdFrom(const Captured& submitted, const std::string& what) {
    // --parsable prints "id" or "id;cluster".
    std::string id = submitted.out.substr(0, submitted.out.find_first_of(";\n"));
    if (submitted.status != 0 || id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        throw RenderError("sbatch refused " + what + " (see its message above)");
    return id;
}

std::vector<std::string> Common(const FarmOptions& options) {
    std::vector<std::string> args;
    if (!options.partition.empty()) args.push_back("--partition=" + options.partition);
    args.insert(args.end(), options.sbatchArgs.begin(), options.sbatchArgs.end());
    return args;
}

std::string Submit(const FarmOptions& options, const std::vector<std::string>& sbatchOptions,
                   const std::vector<std::string>& scriptArgs, const std::string& what) {
    std::vector<std::string> argv = {"sbatch", "--parsable"};
    argv.insert(argv.end(), sbatchOptions.begin(), sbatchOptions.end());
    const std::vector<std::string> common = Common(options);
    argv.insert(argv.end(), common.begin(), common.end());
    argv.insert(argv.end(), scriptArgs.begin(), scriptArgs.end());
    return JobIdFrom(Capture(argv), what);
}

// One job (or array task) as scontrol tells it.
struct JobState {
    std::string state;
    std::string reason;
    std::string exitCode;
};

bool Finished(const std::string& state) {
    for (const char* live : {"PENDING", "RUNNING", "CONFIGURING", "COMPLETING", "SUSPENDED", "REQUEUED", "REQUEUE_FED",
                             "REQUEUE_HOLD", "RESIZING", "SIGNALING", "STAGE_OUT", "STOPPED"})
        if (state == live) return false;
    return !state.empty();
}

std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

// The states of a job, by array task index (-1 for a job that is not an array). Tasks
// still pending together show as one line with a range of indices; they are pending.
// Nothing when scontrol fails: the job is no longer known, or the controller is busy.
std::optional<std::map<long long, JobState>> Query(const std::string& jobId) {
    std::map<long long, JobState> states;
    const Captured shown = Capture({"scontrol", "--oneliner", "show", "job", jobId});
    if (shown.status != 0) return std::nullopt;
    std::istringstream lines(shown.out);
    for (std::string line; std::getline(lines, line);) {
        auto fields = Fields(line);
        if (!fields.count("JobState")) continue;
        const JobState state{fields["JobState"], fields["Reason"], fields["ExitCode"]};
        const std::string task = fields.count("ArrayTaskId") ? fields["ArrayTaskId"] : "";
        if (task.empty()) {
            states[-1] = state;
        } else if (task.find_first_not_of("0123456789") == std::string::npos) {
            states[std::stoll(task)] = state;
        }
    }
    return states;
}

std::string How(const JobState& state) {
    if (state.state.empty()) return "Slurm no longer knows it";
    if (state.state == "FAILED" && !state.exitCode.empty()) {
        // ExitCode=status:signal
        const std::string status = state.exitCode.substr(0, state.exitCode.find(':'));
        const std::string signal = state.exitCode.substr(state.exitCode.find(':') + 1);
        if (signal != "0") return "killed by signal " + signal;
        return "exit status " + status;
    }
    return state.state + (state.reason.empty() || state.reason == "None" ? "" : ", " + state.reason);
}

int Follow(const FarmOptions& options, const WorkFolder& work, const std::string& arrayId, const std::string& joinId) {
    const long long shards = options.shards;
    std::map<long long, JobState> last;
    JobState join;
    long long shownDone = -1;
    // Short jobs get a quick answer, long ones a light load on the controller: the pause
    // between polls grows while nothing changes. A controller that does not answer for
    // this many polls in a row has forgotten the jobs.
    constexpr int kPatience = 15;
    int silent = 0;
    auto pause = std::chrono::milliseconds(200);
    long long shownChanges = 0, changes = 0;
    const auto finishedPieces = [&] {
        long long done = 0;
        for (long long i = 0; i < shards; ++i)
            done += last.count(i) && Finished(last[i].state);
        return done;
    };
    for (;;) {
        // Slurm forgets a job some minutes after it ends (MinJobAge): once every piece has
        // ended the pieces are not asked for again, so that a join that waits or runs for
        // longer is followed to its end.
        bool answered = true;
        if (finishedPieces() < shards) {
            const auto tasks = Query(arrayId);
            answered = tasks.has_value();
            if (tasks)
                for (const auto& [index, state] : *tasks)
                    if (index >= 0) {
                        changes += last[index].state != state.state;
                        last[index] = state;
                    }
        }
        const auto joined = Query(joinId);
        silent = answered && joined ? 0 : silent + 1;
        if (joined) {
            const JobState now = joined->count(-1) ? joined->at(-1) : JobState{};
            changes += now.state != join.state;
            join = now;
        }
        const long long done = finishedPieces();
        if (done != shownDone && isatty(STDOUT_FILENO)) {
            std::printf("%lld of %lld pieces finished\n", done, shards);
            std::fflush(stdout);
            shownDone = done;
        }
        if ((done == shards && Finished(join.state)) || silent >= kPatience) break;
        if (done == shards && join.reason == "DependencyNeverSatisfied") {
            // A cluster that keeps such jobs waiting: the join can never run now.
            Capture({"scancel", joinId});
            join.state = "CANCELLED";
            break;
        }
        pause = changes != shownChanges ? std::chrono::milliseconds(200)
                                        : std::min<std::chrono::milliseconds>(pause * 3 / 2, std::chrono::seconds(5));
        shownChanges = changes;
        std::this_thread::sleep_for(pause);
    }
    std::vector<JobOutcome> pieces;
    for (long long i = 0; i < shards; ++i) {
        const JobState state = last.count(i) ? last[i] : JobState{};
        pieces.push_back(JobOutcome{"piece " + std::to_string(i) + " of " + std::to_string(shards) + " (job " +
                                        arrayId + "_" + std::to_string(i) + ")",
                                    state.state == "COMPLETED", How(state), work.PieceLog(i)});
    }
    const JobOutcome joinOutcome{"the join (job " + joinId + ")", join.state == "COMPLETED", How(join), work.JoinLog()};
    return Report(pieces, joinOutcome, work.Output(), options.render.pieces.skipExisting);
}

// sbatch without a configuration looks for the controller in DNS and says only that the
// lookup failed; the likelier cause is worth naming.
std::string NoConfigurationHint() {
    const char* given = std::getenv("SLURM_CONF");
    std::error_code error;
    if ((given && *given) || std::filesystem::exists("/etc/slurm/slurm.conf", error)) return "";
    return "; SLURM_CONF is not set and there is no /etc/slurm/slurm.conf: is this a Slurm submit host? (or give "
           "--local J to render here)";
}

} // namespace

void CheckSlurmConfiguration() {
    const char* given = std::getenv("SLURM_CONF");
    std::error_code error;
    if (given && *given && !std::filesystem::is_regular_file(given, error))
        throw RenderError(std::string("SLURM_CONF names ") + given +
                          ", which is not there: point it at the cluster's slurm.conf (or give --local J)");
}

int RunOnSlurm(const FarmOptions& options, const WorkFolder& work) {
    const std::string logs = (work.Path() / "logs").string();
    std::vector<std::string> pieceArgs = {work.PieceScript().string(), std::to_string(options.shards)};
    const std::vector<std::string> piece = work.PieceCommand();
    pieceArgs.insert(pieceArgs.end(), piece.begin(), piece.end());
    std::string arrayId;
    try {
        arrayId = Submit(options,
                         {"--job-name=lumivo-piece", "--array=0-" + std::to_string(options.shards - 1),
                          "--output=" + logs + "/piece-%a.log"},
                         pieceArgs, "the pieces");
    } catch (const RenderError& error) {
        work.Abandon();
        throw RenderError(error.what() + NoConfigurationHint());
    }

    std::vector<std::string> joinArgs = {work.JoinScript().string(), work.Path().string(),
                                         options.keepWork ? "keep" : "remove"};
    const std::vector<std::string> join = work.JoinCommand();
    joinArgs.insert(joinArgs.end(), join.begin(), join.end());
    std::string joinId;
    try {
        // A failed piece cancels the join instead of leaving it pending for ever.
        joinId = Submit(options,
                        {"--job-name=lumivo-join", "--dependency=afterok:" + arrayId, "--kill-on-invalid-dep=yes",
                         "--output=" + work.JoinLog().string()},
                        joinArgs, "the join");
    } catch (const RenderError&) {
        Capture({"scancel", arrayId});
        throw;
    }
    std::printf("pieces: job %s (array of %lld)\njoin: job %s\nwork folder: %s\n", arrayId.c_str(), options.shards,
                joinId.c_str(), work.Path().c_str());
    std::fflush(stdout);
    if (!options.wait) return 0;
    return Follow(options, work, arrayId, joinId);
}

} // namespace lumivo::farm
