// Temporary directories, program runs and PNG decoding for the lumivo-render tests.
#include "TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Errors.h"
#include "Subprocess.h"

// Runs programs for the tests with their output captured in files, and builds the media helpers on
// top of that. RunTool and MakeTestClip only assemble an argument list and hand it to RunProgram;
// ProbeStream also parses the text that comes back. Failures come back as values or non-fatal test
// failures, except that a temporary directory that cannot be made throws.
extern char** environ;

namespace lumivo::cli::test {

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, so the string must be writable and holds
    // the real path only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivo-render-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_Path = pattern;
}

TempDir::~TempDir() {
    // With an error_code, remove_all reports failure without throwing filesystem_error, which must
    // not leave a destructor.
    std::error_code error;
    std::filesystem::remove_all(m_Path, error);
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                     const std::vector<std::string>& environment) {
    // Files instead of pipes let the child write any amount before we read, so waiting first
    // cannot deadlock. The directory goes when this function returns, so both files are read
    // before that.
    TempDir capture;
    const std::string outPath = capture.File("out");
    const std::string errPath = capture.File("err");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Only the child changes directory; the test process keeps its own.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    // Ours, less what the extra entries replace (the first of two equal names would win).
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so an extra "PATH=x" replaces PATH but leaves PATHEXT alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : environment)
            replaced = replaced || extra.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    // These pointers refer into the strings of env, which must not change or go away until the
    // spawn is done.
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);

    RunResult result;
    const std::optional<std::string> program = FindProgram(argv.at(0));
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, so a program that was not
    // found can share its path as ENOENT. The exit code then stays -1.
    const int spawned =
        program ? posix_spawn(&pid, program->c_str(), &actions, nullptr, argp.data(), envp.data()) : ENOENT;
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry, status would be read before the child
    // has ended.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is reported as a shell does: signal 11 gives 139.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    return result;
}

RunResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& directory,
                  const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {ToolPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, directory, environment);
}

std::string ToolPath() { return LUMIVO_RENDER_EXE; }
std::string FakeEnginePath() { return LUMIVO_FAKE_ENGINE; }
bool HaveProgram(const std::string& name) { return FindProgram(name).has_value(); }

std::string ReadText(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

RgbaImage LoadPng(const std::string& path) {
    try {
        return DecodeImageFile(path);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        return {};
    }
}

long long CountDiffering(const RgbaImage& image, int r, int g, int b) {
    long long count = 0;
    // An empty image, as LoadPng returns on failure, gives 0. Alpha is not compared.
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        if (image.rgba[i] != r || image.rgba[i + 1] != g || image.rgba[i + 2] != b) ++count;
    }
    return count;
}

std::string MakeTestClip(const TempDir& dir, const std::string& name, const std::string& size, const std::string& rate,
                         double seconds, bool audio) {
    const std::string path = dir.File(name);
    std::vector<std::string> argv = {"ffmpeg", "-v",    "error", "-y",
                                     "-f",     "lavfi", "-i",    "testsrc2=size=" + size + ":rate=" + rate};
    if (audio) argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"});
    // Both generated sources are endless; -t after the inputs limits the output and so ends the
    // run.
    argv.insert(argv.end(), {"-t", std::to_string(seconds), "-pix_fmt", "yuv420p"});
    if (audio) argv.insert(argv.end(), {"-c:a", "aac"});
    argv.push_back(path);
    const RunResult run = RunProgram(argv, dir.Path());
    // Not fatal here: the path is returned even when the clip was not made.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return path;
}

std::map<std::string, std::string> ProbeStream(const std::string& path, const std::string& stream) {
    const RunResult run = RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                                      "-show_entries", "stream", "-of", "default=noprint_wrappers=1", path},
                                     std::filesystem::current_path());
    std::map<std::string, std::string> facts;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so a value may contain more of them. A repeated key keeps its
        // last value.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) facts[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return facts;
}

} // namespace lumivo::cli::test
