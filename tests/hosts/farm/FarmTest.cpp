// lumivo-farm end to end: a clip rendered in pieces on a real one-node Slurm cluster
// (started by scripts/slurm-test-cluster.sh for this program) or in local processes
// must give exactly the bytes of one lumivo-render run; failed pieces are named with
// their logs, and a rerun with --skip-existing completes the clip.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "TestSupport.h"

namespace lumivo::cli::test {
namespace {

namespace fs = std::filesystem;

// Four seconds at 25 fps make 100 frames, and the tests count on it: four pieces of 25 frames
// each, frame 30 in piece 1, frame 80 in piece 3, and 100 PNG files in a sequence. A change to the
// duration or the rate has to be carried into those numbers.
const std::vector<std::string> kClip = {"--size", "320x180", "--duration", "4", "--fps", "25"};

// Takes args by value, so the caller's list stays as it was and can be reused for a second run.
// The additions go at the end, which keeps a program path given first in its place.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Reads in binary so that nothing is translated. A file that cannot be opened gives an empty
// string, and two such files would compare equal, so the tests assert the exit code of the run
// before they compare bytes.
std::string Bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The PNG files of a folder by name, with their bytes.
std::map<std::string, std::string> PngFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // The iterator gives entries in no fixed order; the map sorts them by name, so two folders can
    // be compared with ==. Subfolders are not entered, and a folder named like a picture is passed
    // over.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            files[entry.path().filename().string()] = Bytes(entry.path());
    return files;
}

// One lumivo-render run of each clip the tests farm out, made once.
class Reference {
  public:
    // Built on the first call and kept until the program exits, so the tests share one set of
    // rendered clips.
    static Reference& Get() {
        static Reference reference;
        return reference;
    }
    const fs::path& Folder() const { return m_Dir.Path(); }

    // The video or sequence of one run with these clip options; cached by name.
    fs::path Render(const std::string& name, const std::vector<std::string>& clip) {
        const fs::path folder = m_Dir.Path() / name;
        // The folder's existence is the whole cache check. The options are not compared, so one
        // name must always stand for the same clip options: "25fps" for kClip, "ntsc" for the
        // 30000/1001 clip. A run that failed leaves its folder too and is not repeated.
        if (!fs::exists(folder)) {
            fs::create_directories(folder);
            const RunResult mp4 = RunTool(With(clip, {"-o", "clip.mp4"}), folder);
            // The comma expression creates seq and then yields folder as the working directory.
            // Arguments are evaluated before the call is entered, so seq exists by the time the
            // tool starts.
            const RunResult png =
                RunTool(With(clip, {"-o", "seq/f_%04d.png"}), (fs::create_directory(folder / "seq"), folder));
            // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do
            // not compile in a function that returns a path.
            EXPECT_EQ(mp4.exitCode, 0) << mp4.err;
            EXPECT_EQ(png.exitCode, 0) << png.err;
        }
        return folder;
    }

  private:
    TempDir m_Dir;
};

// The farm program is expected in the same folder as the tool that ToolPath() names.
std::string FarmPath() { return (fs::path(ToolPath()).parent_path() / "lumivo-farm").string(); }

// One Slurm cluster for the whole test program, started by the first call of Get() and stopped
// when static objects are destroyed. A failed start is kept as text, since a constructor cannot
// end a test; FarmSlurm::SetUp reports it.
class Cluster {
  public:
    Cluster() {
        const RunResult started = RunProgram({"bash", Script(), "start", m_Dir.File("slurm")}, m_Dir.Path());
        if (started.exitCode != 0) {
            m_Error = started.err;
            return;
        }
        // Set only after a successful start, so a non-empty path also means that there is a
        // cluster to stop.
        m_Conf = m_Dir.File("slurm/slurm.conf");
    }
    ~Cluster() {
        // The destructor body runs before the members are destroyed, so the cluster's folder is
        // still there while the script stops the daemons.
        if (!m_Conf.empty()) RunProgram({"bash", Script(), "stop", m_Dir.File("slurm")}, m_Dir.Path());
    }
    static Cluster& Get() {
        static Cluster cluster;
        return cluster;
    }
    const std::string& Error() const { return m_Error; }
    const std::string& Conf() const { return m_Conf; }
    // Slurm's commands find their cluster through SLURM_CONF; with it squeue, scontrol and the
    // farm talk to the test cluster and not to one configured on the machine.
    std::vector<std::string> Environment() const { return {"SLURM_CONF=" + m_Conf}; }

  private:
    static std::string Script() { return std::string(LUMIVO_SOURCE_DIR) + "/scripts/slurm-test-cluster.sh"; }
    TempDir m_Dir;
    std::string m_Conf;
    std::string m_Error;
};

// One setting of the test cluster changed (slurm.conf, then scontrol reconfigure) while
// this lives, then put back.
class ClusterSetting {
  public:
    ClusterSetting(const std::string& key, const std::string& value) : m_Key(key) {
        // The file must hold the new value before the reconfigure, which makes Slurm read it
        // again. The old value is kept for the destructor, which takes the same two steps and also
        // runs when an ASSERT leaves the test early.
        m_Before = Replace(value);
        Reconfigure();
    }
    ~ClusterSetting() {
        Replace(m_Before);
        Reconfigure();
    }

  private:
    // Sets the key's line to the value and returns the value it had.
    std::string Replace(const std::string& value) const {
        std::string text = Bytes(Cluster::Get().Conf()), before;
        // The leading newline ties the match to the start of a line, so a longer key that ends in
        // the same letters is not taken for this one. A key on the very first line of the file
        // would not be found.
        const std::string lead = "\n" + m_Key + "=";
        // With "\nMinJobAge=300\n" and the value "2", start is just past the "=", end is the next
        // newline, "300" is returned and "2" takes its place. If the key is missing, start wraps
        // round to a small number, which does no harm because at is checked before start is used
        // to cut the text.
        const size_t at = text.find(lead), start = at + lead.size(), end = text.find('\n', start);
        if (at == std::string::npos || end == std::string::npos) {
            ADD_FAILURE() << m_Key << " is not in " << Cluster::Get().Conf();
            return {};
        }
        before = text.substr(start, end - start);
        text.replace(start, end - start, value);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before scontrol has it read.
        std::ofstream(Cluster::Get().Conf(), std::ios::binary) << text;
        return before;
    }
    static void Reconfigure() {
        const RunResult run = RunProgram({"scontrol", "reconfigure"}, fs::current_path(), Cluster::Get().Environment());
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    std::string m_Key, m_Before;
};

class FarmSlurm : public ::testing::Test {
  protected:
    void SetUp() override {
        // Checked before Cluster::Get(), whose first call would try to start the daemons. Without
        // Slurm the test is skipped; with Slurm installed, a cluster that does not start is a
        // failure.
        if (!HaveProgram("slurmctld") || !HaveProgram("munged"))
            GTEST_SKIP() << "Slurm is not installed: bash scripts/install-deps.sh farm";
        ASSERT_TRUE(Cluster::Get().Error().empty()) << Cluster::Get().Error();
    }
    RunResult Farm(const std::vector<std::string>& args) {
        // Runs in the fixture's own folder, which is new for each test, so relative outputs such
        // as clip.mp4 and their .farm folders do not meet those of another test.
        return RunProgram(With({FarmPath()}, args), m_Dir.Path(), Cluster::Get().Environment());
    }
    TempDir m_Dir;
};

TEST_F(FarmSlurm, FourPiecesGiveTheBytesOfOneRun) {
    const fs::path reference = Reference::Get().Render("25fps", kClip);
    const RunResult mp4 = Farm(With(kClip, {"--shards", "4", "--wait", "-o", "clip.mp4"}));
    ASSERT_EQ(mp4.exitCode, 0) << mp4.out << mp4.err;
    EXPECT_NE(mp4.out.find("pieces: job "), std::string::npos) << mp4.out;
    EXPECT_NE(mp4.out.find("join: job "), std::string::npos) << mp4.out;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both videos' bytes on a mismatch.
    EXPECT_TRUE(Bytes(m_Dir.File("clip.mp4")) == Bytes(reference / "clip.mp4")) << "the joined MP4 differs";
    EXPECT_FALSE(fs::exists(m_Dir.File("clip.mp4.farm/frames"))) << "the join leaves no frames behind";

    fs::create_directory(m_Dir.File("seq"));
    const RunResult png = Farm(With(kClip, {"--shards", "4", "--wait", "-o", "seq/f_%04d.png"}));
    ASSERT_EQ(png.exitCode, 0) << png.out << png.err;
    const auto expected = PngFiles(reference / "seq");
    // Two empty folders would compare equal as well; the count makes sure that there are frames to
    // compare.
    ASSERT_EQ(expected.size(), 100u);
    EXPECT_TRUE(PngFiles(m_Dir.File("seq")) == expected) << "the sequence differs from one run's";
}

TEST_F(FarmSlurm, UnevenSplitsGiveTheBytesOfOneRun) {
    // 100 frames in 3 and in 7 pieces; at 30000/1001 fps, 120 frames in 7.
    const std::vector<std::string> ntsc = {"--size", "320x180", "--duration", "4", "--fps", "30000/1001"};
    // None of these splits comes out even: 100 frames leave 1 over in 3 pieces and 2 over in 7,
    // and 120 leave 1 over in 7. So pieces of different lengths have to meet without a gap or a
    // repeated frame.
    const fs::path reference = Reference::Get().Render("25fps", kClip);
    const fs::path ntscReference = Reference::Get().Render("ntsc", ntsc);
    struct Case {
        std::vector<std::string> clip;
        std::string shards;
        fs::path reference;
    };
    for (const Case& c : {Case{kClip, "3", reference}, Case{kClip, "7", reference}, Case{ntsc, "7", ntscReference}}) {
        // The reference folder's name and the piece count give 25fps-3.mp4, 25fps-7.mp4 and
        // ntsc-7.mp4, so the three runs in one folder do not share an output or its working files.
        const std::string name = c.reference.filename().string() + "-" + c.shards + ".mp4";
        const RunResult run = Farm(With(c.clip, {"--shards", c.shards, "--wait", "-o", name}));
        ASSERT_EQ(run.exitCode, 0) << name << run.out << run.err;
        EXPECT_TRUE(Bytes(m_Dir.File(name)) == Bytes(c.reference / "clip.mp4")) << name << " differs";
    }
}

// Slurm forgets a job some time after it ends (MinJobAge, here 2 s): a join held back
// until the pieces are forgotten, and for longer than lumivo-farm waits for a controller
// that does not answer (15 polls at most 5 s apart), is still followed to its end.
TEST_F(FarmSlurm, AJoinThatRunsLongAfterItsForgottenPiecesIsFollowedToItsEnd) {
    const fs::path reference = Reference::Get().Render("25fps", kClip);
    const ClusterSetting forgetSoon("MinJobAge", "2");
    const auto slurm = [&](const std::vector<std::string>& argv) {
        const RunResult run = RunProgram(argv, m_Dir.Path(), Cluster::Get().Environment());
        return run.out.substr(0, run.out.find_first_of(" \n"));
    };
    auto holder = std::async(std::launch::async, [&] {
        std::string join;
        const auto until = [](int seconds) { return std::chrono::steady_clock::now() + std::chrono::seconds(seconds); };
        for (auto deadline = until(60); join.empty() && std::chrono::steady_clock::now() < deadline;) {
            join = slurm({"squeue", "-h", "-n", "lumivo-join", "-o", "%i"});
            if (!join.empty())
                slurm({"scontrol", "hold", join});
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (join.empty()) return join;
        for (auto deadline = until(180); std::chrono::steady_clock::now() < deadline;) {
            if (slurm({"squeue", "-h", "-t", "all", "-n", "lumivo-piece", "-o", "%i"}).empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        std::this_thread::sleep_for(std::chrono::seconds(80));
        slurm({"scontrol", "release", join});
        return join;
    });
    const RunResult run = Farm(With(kClip, {"--shards", "2", "--wait", "-o", "clip.mp4"}));
    ASSERT_FALSE(holder.get().empty()) << "the join was never seen queued";
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Bytes(m_Dir.File("clip.mp4")) == Bytes(reference / "clip.mp4")) << "the joined MP4 differs";
}

TEST_F(FarmSlurm, AnUnwritablePieceIsNamedAndARerunWithSkipExistingCompletes) {
    const fs::path reference = Reference::Get().Render("25fps", kClip);
    // Frame 30 belongs to piece 1 of 4 (frames 25 to 49); a folder where its file goes
    // makes that piece fail and no other.
    fs::create_directories(m_Dir.File("clip.mp4.farm/frames/frame_0000030.png"));
    const std::vector<std::string> args = With(kClip, {"--shards", "4", "--wait", "-o", "clip.mp4"});
    const RunResult failed = Farm(args);
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    EXPECT_NE(failed.err.find("piece 1 of 4"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find(m_Dir.File("clip.mp4.farm/logs/piece-1.log")), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("frame_0000030.png: Is a directory"), std::string::npos) << failed.err;
    for (const char* other : {"piece 0 ", "piece 2 ", "piece 3 "})
        EXPECT_EQ(failed.err.find(other), std::string::npos) << other << failed.err;
    EXPECT_FALSE(fs::exists(m_Dir.File("clip.mp4")));
    EXPECT_TRUE(fs::exists(m_Dir.File("clip.mp4.farm/frames/frame_0000099.png"))) << "the other pieces' frames stay";

    fs::remove(m_Dir.File("clip.mp4.farm/frames/frame_0000030.png"));
    const RunResult resumed = Farm(With(args, {"--skip-existing", "--keep-work"}));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_TRUE(Bytes(m_Dir.File("clip.mp4")) == Bytes(reference / "clip.mp4")) << "the resumed MP4 differs";
    // Piece 1 found at least its frames 25 to 29 there (its encoders may have finished a
    // few after 30 too) and the others all of theirs.
    const std::string log = Bytes(m_Dir.File("clip.mp4.farm/logs/piece-1.log"));
    EXPECT_NE(log.find("25 frames, "), std::string::npos) << log;
    EXPECT_NE(log.find("were already there"), std::string::npos) << log;
}

// A process's command line; empty once it has gone (which it may do while being read).
std::string CommandLine(const fs::path& process) {
    std::string text;
    if (FILE* file = std::fopen((process / "cmdline").c_str(), "rb")) {
        char buffer[4096];
        // Read in a loop up to the end because files under /proc do not report their real size.
        // The arguments are separated by NUL bytes, which append with a length keeps and FindPiece
        // relies on.
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

// The lumivo-render process rendering this shard under the folder, once it runs.
pid_t FindPiece(const std::string& folder, const std::string& shard) {
    // With an error code, a /proc that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only the folders whose names are all digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = CommandLine(entry.path());
        // All three must hold. The folder sets this test's run apart from others. The length 8
        // keeps the NUL after "--shard", so option and value must be neighbouring arguments. The
        // rfind starts at the first NUL and searches backwards, so the program name itself must
        // contain "/lumivo-render"; a shell or launcher that only has it among its arguments does
        // not match.
        if (cmdline.find(folder) != std::string::npos &&
            cmdline.find(std::string("--shard\0", 8) + shard) != std::string::npos &&
            cmdline.rfind("/lumivo-render", cmdline.find('\0')) != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    // No process listed in /proc has the id 0, so it can stand for "not found".
    return 0;
}

TEST_F(FarmSlurm, AKilledPieceIsNamedAndARerunWithSkipExistingCompletes) {
    const fs::path reference = Reference::Get().Render("25fps", kClip);
    const std::vector<std::string> args = With(kClip, {"--shards", "2", "--wait", "-o", "seq/f_%04d.png"});
    fs::create_directory(m_Dir.File("seq"));
    // Farm blocks until the run ends, so it goes on another thread while this one looks for the
    // piece to kill.
    auto farm = std::async(std::launch::async, [&] { return Farm(args); });
    // A piece takes far longer to bring the engine up and render its 50 frames than
    // this takes to see it.
    pid_t victim = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The wait_for is both the 2 ms pause between looks and the way out when the farm ends before
    // the piece was seen.
    while (!victim && std::chrono::steady_clock::now() < deadline &&
           farm.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        victim = FindPiece(m_Dir.File("seq"), "1/2");
    // Must stop the test here: kill with the id 0 signals the caller's whole process group, which
    // would include the test program.
    ASSERT_NE(victim, 0) << "piece 1 was never seen running";
    kill(victim, SIGKILL);
    const RunResult failed = farm.get();
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    EXPECT_NE(failed.err.find("piece 1 of 2"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("killed by signal 9"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("logs/piece-1.log"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find("piece 0 "), std::string::npos) << failed.err;
    EXPECT_FALSE(fs::exists(m_Dir.File("seq/f_0000.png"))) << "nothing moves into the output before the join";

    const RunResult resumed = Farm(With(args, {"--skip-existing"}));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    const auto expected = PngFiles(reference / "seq");
    ASSERT_EQ(expected.size(), 100u);
    EXPECT_TRUE(PngFiles(m_Dir.File("seq")) == expected) << "the resumed sequence differs from one run's";
}

TEST_F(FarmSlurm, BadOptionsAndInputsAreRefusedBeforeAnythingRunsAndNodeFailuresNameEveryPiece) {
    const RunResult bad = Farm(With(kClip, {"--shards", "4", "--wait", "--frobnicate", "-o", "clip.mp4"}));
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("unknown option '--frobnicate'"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("job"), std::string::npos) << "nothing may be submitted: " << bad.out;
    EXPECT_FALSE(fs::exists(m_Dir.File("clip.mp4.farm")));

    // A picture that cannot be read is refused before anything is submitted.
    const RunResult missing =
        Farm(With(kClip, {"--shards", "2", "--wait", "--background", "no-such-picture.png", "-o", "clip.mp4"}));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no-such-picture.png"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out.find("job"), std::string::npos) << "nothing may be submitted: " << missing.out;

    // Frames no node can write (a folder in the way of each piece's first) fail every
    // piece; each is named.
    for (const char* first : {"frame_0000000.png", "frame_0000050.png"})
        fs::create_directories(m_Dir.Path() / "clip.mp4.farm/frames" / first);
    const RunResult failed = Farm(With(kClip, {"--shards", "2", "--wait", "-o", "clip.mp4"}));
    EXPECT_EQ(failed.exitCode, 1);
    for (const char* piece : {"piece 0 of 2", "piece 1 of 2", "Is a directory", "did not run"})
        EXPECT_NE(failed.err.find(piece), std::string::npos) << piece << "\n" << failed.err;
    EXPECT_FALSE(fs::exists(m_Dir.File("clip.mp4")));
}

// The message after "PROGRAM: error: " on the first line of stderr.
std::string ErrorLine(const RunResult& run, const std::string& program) {
    const std::string lead = program + ": error: ";
    // rfind from position 0 only asks whether the text starts with the lead. If not, the whole
    // stderr is returned behind a marker, so that a failed comparison shows what was printed.
    if (run.err.rfind(lead, 0) != 0) return "(no error line) " + run.err;
    // For "lumivo-farm: error: bad\n" the lead is 20 characters and the newline is at 23, which
    // leaves the 3 characters "bad". Without a newline the length is huge and substr stops at the
    // end of the text.
    return run.err.substr(lead.size(), run.err.find('\n') - lead.size());
}

TEST(FarmLocal, RenderOptionsAreReadAsLumivoRenderReadsThemBeforeAnythingRuns) {
    TempDir dir;
    // Each refused up front with lumivo-render's own one-line message.
    const std::vector<std::vector<std::string>> refused = {
        {"--size", "0x720", "-o", "a.mp4"},
        {"--count=-5", "-o", "a.mp4"},
        {"--frobnicate", "-o", "a.mp4"},
        {"--fps", "30/0", "-o", "a.mp4"},
        {"--quiet=yes", "-o", "a.mp4"},
        {"--size", "641x360", "-o", "a.mp4"},
        {"--texture", "a", "--texture", "b", "--texture", "c", "--texture", "d", "-o", "a.mp4"},
        {"-o", "a.mp4", "--texture"},
        // A value that looks like one of lumivo-farm's options is still the value.
        {"-o", "--wait"},
    };
    for (const auto& args : refused) {
        const RunResult render = RunTool(args, dir.Path());
        const RunResult farm = RunProgram(With({FarmPath(), "--local", "2"}, args), dir.Path());
        // The farm's own options go in front, so the case that ends in "--texture" still ends
        // there and its value stays missing.
        EXPECT_EQ(render.exitCode, 2) << args[0];
        EXPECT_EQ(farm.exitCode, 2) << args[0];
        // The program names differ, so only the text after them is compared. Checking against a
        // live run of lumivo-render keeps the wording out of this test.
        EXPECT_EQ(ErrorLine(farm, "lumivo-farm"), ErrorLine(render, "lumivo-render")) << args[0];
    }
    // The options lumivo-farm gives its pieces and its join itself.
    const RunResult shard = RunProgram({FarmPath(), "--local", "2", "--shard=0/2", "-o", "a.mp4"}, dir.Path());
    EXPECT_EQ(shard.exitCode, 2);
    EXPECT_EQ(ErrorLine(shard, "lumivo-farm"), "--shard is lumivo-farm's to give; it splits and joins the clip itself");
    // All the runs above shared this folder, so one check at the end covers every refused command
    // line.
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "nothing may be written for a refused command line";
}

// Every input is checked by lumivo-render itself before lumivo-render renders or
// lumivo-farm starts a piece: both refuse with the same line, and nothing is made.
TEST(FarmLocal, InputsAreCheckedBeforeAnythingStarts) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--background", "missing.mp4", "-o", "clip.mp4"}, {}, "background file not found: missing.mp4"},
        {{"--texture", "nope.png", "-o", "clip.mp4"}, {}, "texture not found: nope.png"},
        // /proc takes no new files, even from root.
        {{"-o", "/proc/clip.mp4"}, {}, "cannot write /proc/clip.mp4: the directory /proc does not take new files"},
        {{"-o", "/proc/f_%04d.png"}, {}, "cannot write /proc/f_%04d.png"},
        {{"-o", "clip.mp4"}, {"PATH=/nonexistent"}, "video output needs ffmpeg"},
    };
    for (const Case& c : cases) {
        const RunResult render = RunProgram(With({ToolPath()}, With(kClip, c.args)), dir.Path(), c.environment);
        const RunResult farm =
            RunProgram(With({FarmPath(), "--local", "2"}, With(kClip, c.args)), dir.Path(), c.environment);
        EXPECT_NE(render.exitCode, 0) << c.error;
        EXPECT_EQ(farm.exitCode, render.exitCode) << c.error;
        EXPECT_EQ(ErrorLine(render, "lumivo-render").rfind(c.error, 0), 0u) << render.err;
        EXPECT_EQ(ErrorLine(farm, "lumivo-render").rfind(c.error, 0), 0u) << farm.err;
        EXPECT_NE(farm.err.find("lumivo-farm: error: nothing was started"), std::string::npos) << farm.err;
        EXPECT_TRUE(fs::is_empty(dir.Path())) << c.error << ": nothing may be made";
    }
}

TEST(FarmLocal, AVideoBackgroundsSoundIsJoinedIntoTheSameBytes) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const RunResult made =
        RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001:duration=1.5",
                    "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                    "-c:a", "aac", "-shortest", "background.mp4"},
                   dir.Path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Neither this command nor the farm's gives a size, a duration or a rate; the ffprobe check
    // below expects the background's 30000/1001 in the result.
    const RunResult direct = RunTool({"--quiet", "--background", "background.mp4", "-o", "direct.mp4"}, dir.Path());
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    const RunResult farmed =
        RunProgram({FarmPath(), "--local", "3", "--background", "background.mp4", "-o", "farmed.mp4"}, dir.Path());
    ASSERT_EQ(farmed.exitCode, 0) << farmed.err;
    EXPECT_TRUE(Bytes(dir.File("farmed.mp4")) == Bytes(dir.File("direct.mp4"))) << "the joined clip differs";
    // Equal bytes would also hold if both clips had lost their sound, so the streams are looked at
    // as well. The option p=0 drops the section name, which makes the video line start with
    // "video,30000/1001".
    const RunResult streams = RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,r_frame_rate", "-of", "csv=p=0", "farmed.mp4"},
        dir.Path());
    EXPECT_NE(streams.out.find("video,30000/1001"), std::string::npos) << streams.out;
    EXPECT_NE(streams.out.find("audio"), std::string::npos) << streams.out;
}

TEST(FarmLocal, FourProcessesGiveTheBytesOfOneRunAndNameAFailedPiece) {
    const fs::path reference = Reference::Get().Render("25fps", kClip);
    TempDir dir;
    // Needs no cluster: --local takes the place of --shards and --wait, and no Slurm environment
    // is passed.
    const RunResult run = RunProgram(With({FarmPath()}, With(kClip, {"--local", "4", "-o", "clip.mp4"})), dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Bytes(dir.File("clip.mp4")) == Bytes(reference / "clip.mp4")) << "the joined MP4 differs";

    // Frame 80 is piece 3's of 4 (75 to 99).
    fs::create_directories(dir.File("again.mp4.farm/frames/frame_0000080.png"));
    // A new output name gives the run its own .farm folder, where only the blocked frame 80 stands
    // in the way.
    const RunResult failed =
        RunProgram(With({FarmPath()}, With(kClip, {"--local", "4", "-o", "again.mp4"})), dir.Path());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(
        failed.err.find("piece 3 of 4 failed (exit status 1); log: " + dir.File("again.mp4.farm/logs/piece-3.log")),
        std::string::npos)
        << failed.err;
    EXPECT_FALSE(fs::exists(dir.File("again.mp4")));
}

// A stopped Snow render resumed as Starfield: the work folder's frames were made with
// other settings, so every frame is rendered again and the clip is all Starfield.
TEST(FarmLocal, AResumeWithOtherSettingsRendersEveryFrameAgain) {
    TempDir dir;
    // Frame 80 is piece 2's of 3 (67 to 99): that piece fails, the others finish.
    fs::create_directories(dir.File("clip.mp4.farm/frames/frame_0000080.png"));
    const RunResult snow =
        RunProgram(With({FarmPath()}, With(kClip, {"--local", "3", "--preset", "Snow", "-o", "clip.mp4"})), dir.Path());
    ASSERT_EQ(snow.exitCode, 1) << snow.err;
    fs::remove(dir.File("clip.mp4.farm/frames/frame_0000080.png"));

    const std::vector<std::string> starfield = With(kClip, {"--preset", "Starfield", "-o", "clip.mp4"});
    const RunResult resumed =
        RunProgram(With({FarmPath(), "--local", "3", "--skip-existing", "--keep-work"}, starfield), dir.Path());
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("were made with other settings"), std::string::npos) << resumed.err;
    const RunResult direct = RunTool(With(kClip, {"--preset", "Starfield", "--quiet", "-o", "direct.mp4"}), dir.Path());
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    EXPECT_TRUE(Bytes(dir.File("clip.mp4")) == Bytes(dir.File("direct.mp4"))) << "the clip mixes two presets";
    const RunResult fingerprint = RunTool(With(starfield, {"--print-fingerprint"}), dir.Path());
    EXPECT_EQ(Bytes(dir.File("clip.mp4.farm/settings.txt")), fingerprint.out) << "the work folder records its settings";
}

// The processes running a program (its path ends so) in the folder or with it in their
// command line.
std::vector<pid_t> FindProcesses(const std::string& folder, const std::string& program) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = CommandLine(entry.path());
        const std::string first = cmdline.substr(0, cmdline.find('\0'));
        const bool here = fs::read_symlink(entry.path() / "cwd", error) == fs::path(folder) ||
                          cmdline.find(folder) != std::string::npos;
        if (here && first.size() >= program.size() &&
            first.compare(first.size() - program.size(), program.size(), program) == 0)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// INT or TERM to a --local farm: its pieces stop, it names the incomplete ones, and a
// rerun with --skip-existing completes the clip as one run would have written it.
TEST(FarmLocal, ASignalStopsEveryPieceAndARerunWithSkipExistingCompletes) {
    TempDir dir;
    const std::vector<std::string> clip = {"--size", "320x180", "--duration", "24", "--fps", "25", "-o", "clip.mp4"};
    const RunResult direct = RunTool(With(clip, {"--quiet", "-o", "direct.mp4"}), dir.Path());
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    for (const int signal : {SIGINT, SIGTERM}) {
        fs::remove_all(dir.File("clip.mp4.farm"));
        auto farm = std::async(std::launch::async, [&] {
            return RunProgram(With({FarmPath(), "--local", "3"}, clip), dir.Path());
        });
        // Signalled once the pieces are well under way: some frames written, far from all.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code error;
        auto written = [&] {
            long long count = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.File("clip.mp4.farm/frames"), error))
                ++count;
            return count;
        };
        while (written() < 30 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::vector<pid_t> farms = FindProcesses(dir.Path().string(), "/lumivo-farm");
        ASSERT_EQ(farms.size(), 1u);
        kill(farms[0], signal);
        const RunResult stopped = farm.get();
        EXPECT_EQ(stopped.exitCode, 128 + signal) << stopped.err;
        EXPECT_NE(stopped.err.find("lumivo-farm: interrupted: pieces "), std::string::npos) << stopped.err;
        EXPECT_NE(stopped.err.find("of 3 are incomplete"), std::string::npos) << stopped.err;
        EXPECT_TRUE(FindProcesses(dir.Path().string(), "/lumivo-render").empty()) << "pieces run on after the farm";
        EXPECT_LT(written(), 600) << "the pieces were not stopped";
        EXPECT_FALSE(fs::exists(dir.File("clip.mp4")));

        const RunResult resumed = RunProgram(With({FarmPath(), "--local", "3", "--skip-existing"}, clip), dir.Path());
        ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
        EXPECT_TRUE(Bytes(dir.File("clip.mp4")) == Bytes(dir.File("direct.mp4"))) << "the resumed clip differs";
        fs::remove(dir.File("clip.mp4"));
    }
}

TEST(FarmLocal, TheEncodersKnobsAreTheJoinsAsADirectRenders) {
    TempDir dir;
    const std::vector<std::string> clip = {"--size", "160x90", "--duration",       "1",
                                           "--fps",  "25",     "--codec",          "h265",
                                           "--crf",  "30",     "--encoder-preset", "fast"};
    const RunResult direct = RunTool(With(clip, {"--quiet", "-o", "direct.mp4"}), dir.Path());
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    const RunResult farmed =
        RunProgram(With({FarmPath(), "--local", "2"}, With(clip, {"-o", "farmed.mp4"})), dir.Path());
    ASSERT_EQ(farmed.exitCode, 0) << farmed.err;
    EXPECT_TRUE(Bytes(dir.File("farmed.mp4")) == Bytes(dir.File("direct.mp4"))) << "the joined clip differs";
    EXPECT_EQ(ProbeStream(dir.File("farmed.mp4"), "v:0")["codec_name"], "hevc");
}

// A rerun keeps the logs of the runs before it; a render that succeeded removes its work
// folder unless --keep-work; a Slurm submission that cannot start leaves nothing behind.
TEST(FarmLocal, LogsOfEveryAttemptStayAndTheWorkFolderGoesOnSuccess) {
    TempDir dir;
    const std::vector<std::string> clip = {"--size", "64x36", "--duration", "1", "--fps", "10", "-o", "clip.mp4"};
    const auto farm = [&](const std::vector<std::string>& args) {
        return RunProgram(With(With({FarmPath(), "--local", "2"}, args), clip), dir.Path());
    };
    // Frame 7 is piece 1's of 2 (5 to 9), which writes 5 and 6 first (and perhaps 8, on
    // another encoder thread).
    fs::create_directories(dir.File("clip.mp4.farm/frames/frame_0000007.png"));
    ASSERT_EQ(farm({}).exitCode, 1);
    fs::remove(dir.File("clip.mp4.farm/frames/frame_0000007.png"));
    const RunResult kept = farm({"--skip-existing", "--keep-work"});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_NE(Bytes(dir.File("clip.mp4.farm/logs/attempt-1/piece-1.log")).find("Is a directory"), std::string::npos);
    EXPECT_NE(Bytes(dir.File("clip.mp4.farm/logs/piece-1.log")).find("were already there"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.File("clip.mp4.farm/frames")));
    const RunResult removed = farm({});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(fs::exists(dir.File("clip.mp4.farm")));

    // The output's kind is named as such, not by the options the farm adds for its join.
    const RunResult png = RunProgram({FarmPath(), "--local", "2", "-o", "one.png"}, dir.Path());
    EXPECT_EQ(png.exitCode, 2);
    EXPECT_EQ(ErrorLine(png, "lumivo-farm"),
              "lumivo-farm renders a clip: give -o NAME.mp4, NAME.webm, NAME.mov or a PNG sequence NAME_%04d.png");
    const RunResult noCluster = RunProgram(With({FarmPath(), "--shards", "2"}, clip), dir.Path(),
                                           {"SLURM_CONF=" + dir.File("no-such/slurm.conf")});
    EXPECT_EQ(noCluster.exitCode, 1);
    EXPECT_EQ(ErrorLine(noCluster, "lumivo-farm"), "SLURM_CONF names " + dir.File("no-such/slurm.conf") +
                                                       ", which is not there: point it at the cluster's slurm.conf "
                                                       "(or give --local J)")
        << noCluster.err;
    EXPECT_FALSE(fs::exists(dir.File("clip.mp4.farm"))) << "an empty work folder was left";
}

} // namespace
} // namespace lumivo::cli::test
