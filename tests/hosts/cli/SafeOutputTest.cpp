// Outputs never destroy an input and never stay half-written: an interrupt (Ctrl-C, SIGTERM,
// SIGHUP) or a failing encoder leaves nothing under the output's name and says so in one line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "OutputFiles.h"
#include "TestSupport.h"

// Runs the tool as a real process and judges it by its exit code, its error text and the exact
// list of names left in a temporary folder. Cases that need a signal start the tool with
// StartTool, wait with WaitForFile until output has begun, send the signal and collect the result
// with WaitForExit, in that order. The others use RunTool, which waits for the end itself.
// PendingFile is also tested directly, since its temporary name is what the process tests look
// for.
extern char** environ;

namespace lumivo::cli::test {
namespace {

// Sorted because a directory is listed in no particular order. Hidden names are included, so a
// forgotten temporary shows up in the comparisons.
std::vector<std::string> Entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SafeOutput, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    TempDir dir;
    const std::string picture = dir.File("back.png");
    ASSERT_EQ(
        RunTool({"--background", "navy", "--size", "64x36", "--time", "0", "--quiet", "-o", "back.png"}, dir.Path())
            .exitCode,
        0);
    // A hard link is a second name for the same file, so comparing path strings would not reveal
    // that the output is the input.
    ASSERT_EQ(link(picture.c_str(), dir.File("alias.png").c_str()), 0);
    // With 0.2 seconds at 30 fps the pattern gives frames 0 to 5, so only the third frame,
    // seq_0002.png, hits the input.
    ASSERT_EQ(link(picture.c_str(), dir.File("seq_0002.png").c_str()), 0);
    const std::string before = ReadText(picture);
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    const std::vector<Case> cases = {
        {{"--background", "back.png", "--time", "1", "-o", "back.png"}, "back.png"},
        {{"--background", "back.png", "--time", "1", "-o", "./alias.png"}, "./alias.png"}, // same inode
        {{"--texture", "alias.png", "--time", "1", "-o", "back.png"}, "back.png"},
        {{"--background", "back.png", "--duration", "0.2", "-o", "seq_%04d.png"}, "seq_0002.png"},
        {{"--background", "back.png", "--contact-sheet", "alias.png"}, "alias.png"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--size", "64x36", "--quiet"});
        const RunResult run = RunTool(args, dir.Path());
        EXPECT_EQ(run.exitCode, 2) << c.output;
        EXPECT_NE(run.err.find("error: the output " + c.output + " is the input "), std::string::npos) << run.err;
        EXPECT_EQ(ReadText(picture), before) << c.output;
    }
    // No seq_0000.png or seq_0001.png either: the clash at frame 2 must be found before the first
    // frame is written.
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"alias.png", "back.png", "seq_0002.png"}));
}

TEST(SafeOutput, APendingFileIsRemovedUnlessCommitted) {
    TempDir dir;
    const std::string target = dir.File("clip.mp4");
    {
        PendingFile file(target);
        EXPECT_EQ(file.TemporaryPath(), dir.File(".clip.mp4.tmp-" + std::to_string(getpid())));
        WriteText(file.TemporaryPath(), "half");
    }
    // The first block ends without Commit, so the destructor has to remove the half-written file.
    EXPECT_TRUE(Entries(dir.Path()).empty());
    {
        PendingFile file(target);
        WriteText(file.TemporaryPath(), "whole");
        file.Commit();
    }
    EXPECT_EQ(ReadText(target), "whole");
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"clip.mp4"}));
}

// lumivo-render started in a process group of its own, as a shell starts a job.
pid_t StartTool(const std::vector<std::string>& args, const std::filesystem::path& directory,
                const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so errPath is opened before the child changes
    // directory.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group whose id is the child's own pid. A signal to -pid then reaches the
    // tool and the programs in its group, but not this test. The setting has no effect without the
    // flag below.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    std::vector<std::string> argv = {ToolPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    // argp points into the strings of argv, so argv must stay unchanged until posix_spawn has
    // returned.
    for (std::string& arg : argv)
        argp.push_back(arg.data());
    argp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Polls every 20 ms and gives up after 60 seconds. Matching a prefix lets callers find a temporary
// without knowing the process id at its end.
bool WaitForFile(const std::filesystem::path& directory, const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : Entries(directory))
            if (name.rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int WaitForExit(pid_t pid) {
    int status = 0;
    // A signal arriving in this process can break off the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal maps above 1000, out of reach of exit codes: a tool that handles SIGINT
    // and exits gives 130, one killed by it gives 1002.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST(SafeOutput, AnInterruptedVideoLeavesNothingAndSaysSo) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        int signal;
        bool wholeGroup; // Ctrl-C reaches ffmpeg too; kill reaches lumivo-render alone
    };
    for (const Case& c : {Case{SIGINT, true}, Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGHUP, false}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.wholeGroup ? " to the group" : ""));
        // The error log lives in a folder of its own, so that the output folder can be expected to
        // be empty.
        TempDir dir, logs;
        const pid_t pid = StartTool({"--preset", "Snow", "--size", "320x240", "--duration", "120", "-o", "clip.mp4"},
                                    dir.Path(), logs.File("err"));
        // The temporary's appearance proves that writing has begun. A signal sent earlier would
        // not test the clean-up, and the 120-second clip leaves time for it to arrive midway.
        ASSERT_TRUE(WaitForFile(dir.Path(), ".clip.mp4.tmp-")) << ReadText(logs.File("err"));
        kill(c.wholeGroup ? -pid : pid, c.signal);
        EXPECT_EQ(WaitForExit(pid), 128 + c.signal);
        const std::string err = ReadText(logs.File("err"));
        EXPECT_NE(err.find("lumivo-render: interrupted: nothing written to clip.mp4\n"), std::string::npos) << err;
        // An interrupt is not a failure, so neither the tool nor its encoder may report an error.
        EXPECT_EQ(err.find("error"), std::string::npos) << err;
        EXPECT_TRUE(Entries(dir.Path()).empty());
    }
}

TEST(SafeOutput, AnInterruptedSequenceKeepsOnlyWholeFrames) {
    TempDir dir, logs;
    const pid_t pid = StartTool({"--preset", "Snow", "--size", "320x240", "--duration", "120", "-o", "f_%05d.png"},
                                dir.Path(), logs.File("err"));
    ASSERT_TRUE(WaitForFile(dir.Path(), "f_00003.png"));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid), 128 + SIGTERM);
    const std::vector<std::string> names = Entries(dir.Path());
    ASSERT_GE(names.size(), 4u);
    for (size_t i = 0; i < names.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "f_%05zu.png", i);
        // Zero-padded names sort in frame order, so entry i must be frame i. A temporary with a
        // leading dot would sort first and fail at once.
        ASSERT_EQ(names[i], expected); // no temporary, no gap
        EXPECT_EQ(LoadPng(dir.File(names[i])).width, 320);
    }
    const std::string err = ReadText(logs.File("err"));
    EXPECT_NE(err.find("interrupted: frames f_00000.png to " + names.back() +
                       " are complete; the rest were not "
                       "written\n"),
              std::string::npos)
        << err;
}

// An encoder that fails half way, after writing part of the file.
TEST(SafeOutput, AFailingEncoderLeavesNothingUnderTheName) {
    TempDir dir, tools;
    const std::string fake = tools.File("ffmpeg");
    // The loop leaves the last argument, the output name, in last. The script takes 1000 bytes of
    // input, writes a partial file there with any file: prefix removed, and exits with 1.
    WriteText(fake, "#!/bin/sh\nfor a; do last=$a; done\nhead -c 1000 >/dev/null\necho partial > \"${last#file:}\"\n"
                    "exit 1\n");
    ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    // The script's folder comes first in PATH and so hides an installed ffmpeg.
    const RunResult run = RunTool({"--preset", "Snow", "--size", "64x36", "--duration", "1", "-o", "clip.mp4"},
                                  dir.Path(), {"PATH=" + tools.Path().string() + ":" + (path ? path : "")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("clip.mp4"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
    EXPECT_TRUE(Entries(dir.Path()).empty());
}

// A render killed with SIGKILL leaves its temporary; the next render of the same output
// removes the temporaries of processes that no longer run, and only those.
TEST(SafeOutput, ATemporaryLeftByAKilledRenderIsRemovedByTheNext) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const pid_t gone = fork();
    // _exit skips the exit handlers and buffered output the child inherited from the test.
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // Reaping matters: until then the ended child still occupies its process id and could pass for
    // a running process.
    waitpid(gone, nullptr, 0);
    const std::string dead = ".clip.mp4.tmp-" + std::to_string(gone);
    // This test's own id stands for a render still in progress, whose temporary must survive.
    const std::string alive = ".clip.mp4.tmp-" + std::to_string(getpid());
    WriteText(dir.File(dead), "left by a killed render");
    WriteText(dir.File(alive), "being written by a running one");
    const RunResult run = RunTool({"--size", "64x36", "--duration", "0.2", "-o", "clip.mp4"}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{alive, "clip.mp4"}));
    // The summary gives the time the render took apart from the clip's facts.
    EXPECT_NE(run.out.find("(6 frames, 64x36, 30 fps) in "), std::string::npos) << run.out;
}

// Sequence frames are encoded on threads of their own: the files are the same whatever
// number encodes them, and a frame that cannot be written stops the render with its name,
// the frames before it whole.
TEST(SafeOutput, ASequenceIsTheSameWhateverEncodesItAndStopsAtAFrameThatCannotBeWritten) {
    if (!HaveProgram("taskset")) GTEST_SKIP() << "taskset is not installed";
    TempDir dir;
    std::filesystem::create_directories(dir.File("many"));
    std::filesystem::create_directories(dir.File("one"));
    const std::vector<std::string> clip = {"--preset", "Snow", "--size", "160x90", "--duration", "1", "--quiet"};
    auto with = [&](const std::string& output) {
        std::vector<std::string> args = clip;
        args.insert(args.end(), {"-o", output});
        return args;
    };
    ASSERT_EQ(RunTool(with("many/f_%03d.png"), dir.Path()).exitCode, 0);
    // Pinned to processor 0, the second run has a single processor for all its encoding threads.
    std::vector<std::string> single = {"taskset", "-c", "0", ToolPath()};
    const std::vector<std::string> args = with("one/f_%03d.png");
    single.insert(single.end(), args.begin(), args.end());
    ASSERT_EQ(RunProgram(single, dir.Path()).exitCode, 0);
    const std::vector<std::string> files = Entries(dir.File("many"));
    ASSERT_EQ(files.size(), 30u);
    for (const std::string& name : files)
        EXPECT_EQ(ReadText(dir.File("many/" + name)), ReadText(dir.File("one/" + name))) << name;

    // A directory already holding the name of frame 10 makes that one file impossible to write,
    // while its neighbours are unaffected.
    std::filesystem::create_directories(dir.File("stop/f_010.png"));
    const RunResult stopped = RunTool(with("stop/f_%03d.png"), dir.Path());
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_NE(stopped.err.find("f_010.png"), std::string::npos) << stopped.err;
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "stop/f_%03d.png", i);
        // name + 5 skips "stop/", so stop/f_003.png is compared with many/f_003.png from the
        // complete run.
        EXPECT_EQ(ReadText(dir.File(name)), ReadText(dir.File(std::string("many/") + (name + 5)))) << name;
    }
}

} // namespace
} // namespace lumivo::cli::test
