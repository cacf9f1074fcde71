// Paths and command lines of a farm render, and the job scripts it submits.
#include "WorkFolder.h"

#include <cstdio>
#include <fstream>

#include "Errors.h"
#include "ModulePaths.h"
#include "Subprocess.h"

namespace lumivo::farm {
namespace {

using cli::RenderError;

// Arguments arrive as "$@", never as text a shell would read, so nothing a user typed
// can become a command.
constexpr const char* kPieceScript = R"(#!/bin/sh
# One piece of a lumivo-farm render, run as task $SLURM_ARRAY_TASK_ID of a job array.
# $1 is the number of pieces; the rest is lumivo-render's command line.
shards=$1
shift
exec "$@" --shard "$SLURM_ARRAY_TASK_ID/$shards"
)";

// A failed join leaves through `exit $?` before either rm, so the frames and logs stay for another
// run and the job ends with the join command's own status. After `shift 2`, "$@" holds only that
// command.
constexpr const char* kJoinScript = R"(#!/bin/sh
# The join of a lumivo-farm render, run once every piece has succeeded: lumivo-render
# --encode-frames of the pieces' frames into the output. $1 is the work folder, $2 keep
# or remove (what becomes of it); the rest is lumivo-render's command line. The frames go
# once the output is complete, with the whole folder unless it is kept.
work=$1
after=$2
shift 2
"$@" || exit $?
if [ "$after" = keep ]; then rm -rf -- "$work/frames"; else rm -rf -- "$work"; fi
)";

// Replaces a script an earlier run left. The stream is checked after close because buffered text
// may reach the disk only then, and a full disk would show no sooner.
void WriteScript(const std::filesystem::path& path, const char* text) {
    std::ofstream file(path, std::ios::trunc);
    file << text;
    file.close();
    if (!file) throw RenderError("cannot write " + path.string());
    // Mode 0755: a newly created file has no execute bits.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
}

// The fingerprint a previous run recorded, then this run's. A previous run's frames with
// another one go now: each piece would otherwise find them stale one by one.
void RecordSettings(const std::filesystem::path& folder, const std::string& fingerprint) {
    const std::filesystem::path record = folder / "settings.txt";
    std::string before;
    // With no settings.txt, as in a new folder, `before` stays empty and nothing is removed.
    std::getline(std::ifstream(record), before);
    std::error_code error;
    // An empty frames folder, such as a kept one after its join, has nothing to lose, so neither
    // the note nor the removal happens.
    if (!before.empty() && before != fingerprint && !std::filesystem::is_empty(folder / "frames", error)) {
        std::fprintf(stderr,
                     "lumivo-farm: note: the frames in %s were made with other settings (%s, now %s); "
                     "they are rendered again\n",
                     (folder / "frames").c_str(), before.c_str(), fingerprint.c_str());
        std::filesystem::remove_all(folder / "frames", error);
        std::filesystem::create_directories(folder / "frames", error);
        if (error) throw RenderError("cannot empty " + (folder / "frames").string() + ": " + error.message());
    }
    // Written only after the old frames are dealt with: a run interrupted during the removal
    // leaves the old fingerprint, and the next run sees the mismatch again.
    std::ofstream file(record, std::ios::trunc);
    file << fingerprint << "\n";
    file.close();
    if (!file) throw RenderError("cannot write " + record.string());
}

// The logs a previous run left go to logs/attempt-N (N from 1, the oldest first), so that
// this run's own stand at the names its messages give.
void KeepEarlierLogs(const std::filesystem::path& logs) {
    // The names are gathered before anything moves, since changing a directory while iterating
    // over it gives unspecified results. Only regular files count, so earlier attempt-N folders
    // stay where they are.
    std::vector<std::filesystem::path> earlier;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(logs, error))
        if (entry.is_regular_file(error)) earlier.push_back(entry.path());
    if (earlier.empty()) return;
    int attempt = 1;
    // Takes the first free number: with attempt-1 and attempt-2 present, the logs go to attempt-3.
    while (std::filesystem::exists(logs / ("attempt-" + std::to_string(attempt)), error))
        ++attempt;
    const std::filesystem::path folder = logs / ("attempt-" + std::to_string(attempt));
    std::filesystem::create_directory(folder, error);
    // The first failed move stops the rest, so its error is still there for the throw below.
    for (const std::filesystem::path& log : earlier)
        if (!error) std::filesystem::rename(log, folder / log.filename(), error);
    if (error) throw RenderError("cannot keep the earlier logs in " + folder.string() + ": " + error.message());
}

} // namespace

std::string FindRenderProgram() {
    const std::filesystem::path beside = host::ExecutableDirectory() / "lumivo-render";
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error)) return beside.string();
    // Made absolute because PATH may hold relative entries, and the command must not depend on the
    // directory a job starts in.
    if (const auto onPath = cli::FindProgram("lumivo-render")) return std::filesystem::absolute(*onPath).string();
    throw RenderError("lumivo-render was found neither beside lumivo-farm nor on PATH");
}

// The output is checked before anything is created, so a refused one leaves nothing on disk.
// m_Path must be set before the script paths are asked for, as they are built from it.
WorkFolder::WorkFolder(const FarmOptions& options, std::string renderProgram, const std::string& fingerprint)
    : m_RenderProgram(std::move(renderProgram)), m_RenderArgs(options.renderArgs), m_EncoderArgs(options.encoderArgs) {
    const std::filesystem::path output = std::filesystem::absolute(options.render.output).lexically_normal();
    const std::filesystem::path folder = output.parent_path();
    // Slurm reads % in log names and lumivo-render in frame names as patterns.
    if (folder.string().find('%') != std::string::npos)
        throw RenderError("the output's folder " + folder.string() +
                          " has a % in its name, which lumivo-farm cannot use");
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw RenderError("cannot write " + output.string() + ": the directory " + folder.string() + " does not exist");
    std::string name = output.filename().string();
    // Only the work folder's name changes: /shots/a%b.mp4 gets /shots/a_b.mp4.farm, while m_Output
    // keeps the % the user gave.
    for (char& c : name)
        if (c == '%') c = '_';
    m_Output = output.string();
    m_Path = folder / (name + ".farm");
    // With % refused in the parent folder and replaced in the name, the %07d of kWorkFrameName is
    // the only pattern in this path.
    m_FramePattern = (m_Path / "frames" / kWorkFrameName).string();
    // Must be asked before the folders are created; Abandon relies on the answer to spare an
    // earlier run's folder.
    m_Made = !std::filesystem::exists(m_Path, error);
    std::filesystem::create_directories(m_Path / "frames", error);
    // Skipped after a failure, since a second call that succeeded would clear the first error.
    if (!error) std::filesystem::create_directories(m_Path / "logs", error);
    if (error) throw RenderError("cannot make the work folder " + m_Path.string() + ": " + error.message());
    KeepEarlierLogs(m_Path / "logs");
    RecordSettings(m_Path, fingerprint);
    WriteScript(PieceScript(), kPieceScript);
    WriteScript(JoinScript(), kJoinScript);
}

// Must agree with the --output pattern RunOnSlurm gives the array, logs/piece-%a.log, where Slurm
// puts the task index for %a: task 2 writes piece-2.log.
std::filesystem::path WorkFolder::PieceLog(long long index) const {
    return m_Path / "logs" / ("piece-" + std::to_string(index) + ".log");
}

std::filesystem::path WorkFolder::JoinLog() const { return m_Path / "logs" / "join.log"; }

std::vector<std::string> WorkFolder::PieceCommand() const {
    std::vector<std::string> command = {m_RenderProgram};
    command.insert(command.end(), m_RenderArgs.begin(), m_RenderArgs.end());
    // lumivo-render takes the last -o given.
    command.insert(command.end(), {"-o", m_FramePattern});
    return command;
}

// The encoder arguments appear only here, as pieces write PNG frames. The closing -o names the
// real output and, coming last, overrides one in the render arguments.
std::vector<std::string> WorkFolder::JoinCommand() const {
    std::vector<std::string> command = {m_RenderProgram};
    command.insert(command.end(), m_RenderArgs.begin(), m_RenderArgs.end());
    command.insert(command.end(), m_EncoderArgs.begin(), m_EncoderArgs.end());
    command.insert(command.end(), {"--encode-frames", m_FramePattern, "-o", m_Output});
    return command;
}

// A folder from an earlier run stays, since its frames can still be resumed. A failed removal is
// ignored, so that RunOnSlurm goes on to throw the submission error.
void WorkFolder::Abandon() const {
    std::error_code error;
    if (m_Made) std::filesystem::remove_all(m_Path, error);
}

// Mirrors the last line of the join script: keep spares the logs, scripts and settings. A failed
// removal is not reported.
void WorkFolder::Finished(bool keep) const {
    std::error_code error;
    std::filesystem::remove_all(keep ? m_Path / "frames" : m_Path, error);
}

} // namespace lumivo::farm
