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

const std::vector<std::string> kClip = {"--size", "320x180", "--duration", "4", "--fps", "25"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string Bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The PNG files of a folder by name, with their bytes.
std::map<std::string, std::string> PngFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            files[entry.path().filename().string()] = Bytes(entry.path());
    return files;
}

// One lumivo-render run of each clip the tests farm out, made once.
class Reference {
  public:
    static Reference& Get() {
        static Reference reference;
        return reference;
    }
    const fs::path& Folder() const { return m_Dir.Path(); }

    // The video or sequence of one run with these clip options; cached by name.
    fs::path Render(const std::string& name, const std::vector<std::string>& clip) {
        const fs::path folder = m_Dir.Path() / name;
        if (!fs::exists(folder)) {
            fs::create_directories(folder);
            const RunResult mp4 = RunTool(With(clip, {"-o", "clip.mp4"}), folder);
            const RunResult png =
                RunTool(With(clip, {"-o", "seq/f_%04d.png"}), (fs::create_directory(folder / "seq"), folder));
            EXPECT_EQ(mp4.exitCode, 0) << mp4.err;
            EXPECT_EQ(png.exitCode, 0) << png.err;
        }
        return folder;
    }

  private:
    TempDir m_Dir;
};

std::string FarmPath() { return (fs::path(ToolPath()).parent_path() / "lumivo-farm").string(); }

class Cluster {
  public:
    Cluster() {
        const RunResult started = RunProgram({"bash", Script(), "start", m_Dir.File("slurm")}, m_Dir.Path());
        if (started.exitCode != 0) {
            m_Error = started.err;
            return;
        }
        m_Conf = m_Dir.File("slurm/slurm.conf");
    }
    ~Cluster() {
        if (!m_Conf.empty()) RunProgram({"bash", Script(), "stop", m_Dir.File("slurm")}, m_Dir.Path());
    }
    static Cluster& Get() {
        static Cluster cluster;
        return cluster;
    }
    const std::string& Error() const { return m_Error; }
    const std::string& Conf() const { return m_Conf; }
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
        const std::string lead = "\n" + m_Key + "=";
        const size_t at = text.find(lead), start = at + lead.size(), end = text.find('\n', start);
        if (at == std::string::npos || end == std::string::npos) {
            ADD_FAILURE() << m_Key << " is not in " << Cluster::Get().Conf();
            return {};
        }
        before = text.substr(start, end - start);
        text.replace(start, end - start, value);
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
        if (!HaveProgram("slurmctld") || !HaveProgram("munged"))
            GTEST_SKIP() << "Slurm is not installed: bash scripts/install-deps.sh farm";
        ASSERT_TRUE(Cluster::Get().Error().empty()) << Cluster::Get().Error();
    }
    RunResult Farm(const std::vector<std::string>& args) {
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
    EXPECT_TRUE(Bytes(m_Dir.File("clip.mp4")) == Bytes(reference / "clip.mp4")) << "the joined MP4 differs";
    EXPECT_FALSE(fs::exists(m_Dir.File("clip.mp4.farm/frames"))) << "the join leaves no frames behind";

    fs::create_directory(m_Dir.File("seq"));
    const RunResult png = Farm(With(kClip, {"--shards", "4", "--wait", "-o", "seq/f_%04d.png"}));
    ASSERT_EQ(png.exitCode, 0) << png.out << png.err;
    const auto expected = PngFiles(reference / "seq");
    ASSERT_EQ(expected.size(), 100u);
    EXPECT_TRUE(PngFiles(m_Dir.File("seq")) == expected) << "the sequence differs from one run's";
}

TEST_F(FarmSlurm, UnevenSplitsGiveTheBytesOfOneRun) {
    // 100 frames in 3 and in 7 pieces; at 30000/1001 fps, 120 frames in 7.
    const std::vector<std::string> ntsc = {"--size", "320x180", "--duration", "4", "--fps", "30000/1001"};
    const fs::path reference = Reference::Get().Render("25fps", kClip);
    const fs::path ntscReference = Reference::Get().Render("ntsc", ntsc);
    struct Case {
        std::vector<std::string> clip;
        std::string shards;
        fs::path reference;
    };
    for (const Case& c : {Case{kClip, "3", reference}, Case{kClip, "7", reference}, Case{ntsc, "7", ntscReference}}) {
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
    const RunResult resumed = Farm(With(args, {"--skip-existing"}));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_TRUE(Bytes(m_Dir.File("clip.mp4")) == Bytes(reference / "clip.mp4")) << "the resumed MP4 differs";
    // Piece 1 found 5 of its 25 frames there (25 to 29) and the others all of theirs.
    EXPECT_NE(Bytes(m_Dir.File("clip.mp4.farm/logs/piece-1.log")).find("25 frames, 5 were already there"),
              std::string::npos);
}

// A process's command line; empty once it has gone (which it may do while being read).
std::string CommandLine(const fs::path& process) {
    std::string text;
    if (FILE* file = std::fopen((process / "cmdline").c_str(), "rb")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

// The lumivo-render process rendering this shard under the folder, once it runs.
pid_t FindPiece(const std::string& folder, const std::string& shard) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = CommandLine(entry.path());
        if (cmdline.find(folder) != std::string::npos &&
            cmdline.find(std::string("--shard\0", 8) + shard) != std::string::npos &&
            cmdline.rfind("/lumivo-render", cmdline.find('\0')) != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

TEST_F(FarmSlurm, AKilledPieceIsNamedAndARerunWithSkipExistingCompletes) {
    const fs::path reference = Reference::Get().Render("25fps", kClip);
    const std::vector<std::string> args = With(kClip, {"--shards", "2", "--wait", "-o", "seq/f_%04d.png"});
    fs::create_directory(m_Dir.File("seq"));
    auto farm = std::async(std::launch::async, [&] { return Farm(args); });
    // A piece takes far longer to bring the engine up and render its 50 frames than
    // this takes to see it.
    pid_t victim = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!victim && std::chrono::steady_clock::now() < deadline &&
           farm.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        victim = FindPiece(m_Dir.File("seq"), "1/2");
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

TEST_F(FarmSlurm, BadOptionsAreRefusedBeforeAnythingRunsAndNodeFailuresNameEveryPiece) {
    const RunResult bad = Farm(With(kClip, {"--shards", "4", "--wait", "--frobnicate", "-o", "clip.mp4"}));
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("unknown option '--frobnicate'"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("job"), std::string::npos) << "nothing may be submitted: " << bad.out;
    EXPECT_FALSE(fs::exists(m_Dir.File("clip.mp4.farm")));

    // A picture no node can read fails every piece; each is named.
    const RunResult missing =
        Farm(With(kClip, {"--shards", "2", "--wait", "--background", "no-such-picture.png", "-o", "clip.mp4"}));
    EXPECT_EQ(missing.exitCode, 1);
    for (const char* piece : {"piece 0 of 2", "piece 1 of 2", "no-such-picture.png", "did not run"})
        EXPECT_NE(missing.err.find(piece), std::string::npos) << piece << "\n" << missing.err;
    EXPECT_FALSE(fs::exists(m_Dir.File("clip.mp4")));
}

// The message after "PROGRAM: error: " on the first line of stderr.
std::string ErrorLine(const RunResult& run, const std::string& program) {
    const std::string lead = program + ": error: ";
    if (run.err.rfind(lead, 0) != 0) return "(no error line) " + run.err;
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
        EXPECT_EQ(render.exitCode, 2) << args[0];
        EXPECT_EQ(farm.exitCode, 2) << args[0];
        EXPECT_EQ(ErrorLine(farm, "lumivo-farm"), ErrorLine(render, "lumivo-render")) << args[0];
    }
    // The options lumivo-farm gives its pieces and its join itself.
    const RunResult shard = RunProgram({FarmPath(), "--local", "2", "--shard=0/2", "-o", "a.mp4"}, dir.Path());
    EXPECT_EQ(shard.exitCode, 2);
    EXPECT_EQ(ErrorLine(shard, "lumivo-farm"), "--shard is lumivo-farm's to give; it splits and joins the clip itself");
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "nothing may be written for a refused command line";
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
    const RunResult direct = RunTool({"--quiet", "--background", "background.mp4", "-o", "direct.mp4"}, dir.Path());
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    const RunResult farmed =
        RunProgram({FarmPath(), "--local", "3", "--background", "background.mp4", "-o", "farmed.mp4"}, dir.Path());
    ASSERT_EQ(farmed.exitCode, 0) << farmed.err;
    EXPECT_TRUE(Bytes(dir.File("farmed.mp4")) == Bytes(dir.File("direct.mp4"))) << "the joined clip differs";
    const RunResult streams = RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,r_frame_rate", "-of", "csv=p=0", "farmed.mp4"},
        dir.Path());
    EXPECT_NE(streams.out.find("video,30000/1001"), std::string::npos) << streams.out;
    EXPECT_NE(streams.out.find("audio"), std::string::npos) << streams.out;
}

TEST(FarmLocal, FourProcessesGiveTheBytesOfOneRunAndNameAFailedPiece) {
    const fs::path reference = Reference::Get().Render("25fps", kClip);
    TempDir dir;
    const RunResult run = RunProgram(With({FarmPath()}, With(kClip, {"--local", "4", "-o", "clip.mp4"})), dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Bytes(dir.File("clip.mp4")) == Bytes(reference / "clip.mp4")) << "the joined MP4 differs";

    // Frame 80 is piece 3's of 4 (75 to 99).
    fs::create_directories(dir.File("again.mp4.farm/frames/frame_0000080.png"));
    const RunResult failed =
        RunProgram(With({FarmPath()}, With(kClip, {"--local", "4", "-o", "again.mp4"})), dir.Path());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(
        failed.err.find("piece 3 of 4 failed (exit status 1); log: " + dir.File("again.mp4.farm/logs/piece-3.log")),
        std::string::npos)
        << failed.err;
    EXPECT_FALSE(fs::exists(dir.File("again.mp4")));
}

} // namespace
} // namespace lumivo::cli::test
