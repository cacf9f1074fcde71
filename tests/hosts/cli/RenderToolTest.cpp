// lumivo-render run as a program: how it drives an engine library, what it writes and
// how it fails. The stand-in library shows the calls; the real one shows the pictures.
#include <gtest/gtest.h>

#include <cstdio>

#include <sched.h>

#include <filesystem>
#include <sstream>

#include "TestSupport.h"

namespace lumivo::cli::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

TEST(RenderTool, DrivesTheEngineInHostOrderChangingOnlyWhatWasGiven) {
    TempDir dir;
    const std::string log = dir.File("calls.log");
    const RunResult run = RunTool({"--library", FakeEnginePath(), "--preset", "snow", "--count", "42", "--position",
                                   "0.25,0.75", "--aspect", "4:3", "--size", "320x180", "--duration", "3", "--end",
                                   "0.1", "--quiet", "-o", "seq_%02d.png"},
                                  dir.Path(), {"LUMIVO_FAKE_LOG=" + log});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The stand-in's preset has size 20 and the image particle-2.bmp, which the media
    // directory beside the tool holds: both pass through unchanged.
    const std::vector<std::string> expected = {"SetEffectType 4",
                                               "SetAspectRatio 4 3",
                                               "GetSettings",
                                               "SetSettings 42 20.000 0.250 0.750 1 particle-2.bmp||",
                                               "SetDuration 3.000",
                                               "SetOutputFrame 1 320 180 0",
                                               "Initialize",
                                               "SeekTo 0.0000",
                                               "Render",
                                               "SeekTo 0.0333",
                                               "Render",
                                               "SeekTo 0.0667",
                                               "Render"};
    EXPECT_EQ(Lines(ReadText(log)), expected);
    for (const char* name : {"seq_00.png", "seq_01.png", "seq_02.png"}) {
        const RgbaImage frame = LoadPng(dir.File(name));
        EXPECT_EQ(frame.width, 320) << name;
        EXPECT_EQ(frame.height, 180) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("seq_03.png")));
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST(RenderTool, HandsTexturesOverAndCountsThem) {
    TempDir dir;
    const std::string log = dir.File("calls.log");
    WritePng(dir.File("mine.png"), Frame(FrameSize{2, 2}));
    const RunResult run = RunTool({"--library", FakeEnginePath(), "--preset", "burst", "--texture", "mine.png",
                                   "--texture", "SNOW.png", "--time", "1", "--size", "64x64", "-o", "one.png"},
                                  dir.Path(), {"LUMIVO_FAKE_LOG=" + log});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A file in the current directory and a name from the media beside the tool are
    // both found by the engine's own search, so they go in as given.
    EXPECT_NE(ReadText(log).find("SetSettings 1006 20.000 0.500 0.250 2 mine.png|SNOW.png|\n"), std::string::npos)
        << ReadText(log);
}

TEST(RenderTool, ReportsAFailedInitialisationWithItsCode) {
    TempDir dir;
    const RunResult run = RunTool({"--library", FakeEnginePath(), "--time", "1", "-o", "frame.png"}, dir.Path(),
                                  {"LUMIVO_FAKE_INIT_RESULT=80040907"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("error: engine initialisation failed (0x80040907)"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("frame.png")));
}

TEST(RenderTool, RefusesBadArgumentsWithOneLineNamingTheProblem) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    std::filesystem::create_directory(dir.File("shots"));
    const std::vector<Case> cases = {
        {{"--preset", "Fireworks", "--time", "1", "-o", "a.png"}, "Fireworks"},
        {{"--size", "12x", "--time", "1", "-o", "a.png"}, "--size"},
        {{"--frobnicate", "--time", "1", "-o", "a.png"}, "--frobnicate"},
        {{"--background", "no-such-picture.jpg", "--time", "1", "-o", "a.png"}, "no-such-picture.jpg"},
        {{"--background", "shots", "--time", "1", "-o", "a.png"}, "shots: is a directory"},
        {{"--texture", "no-such-texture.png", "--time", "1", "-o", "a.png"}, "no-such-texture.png"},
        {{"--time", "1", "-o", "no-such-dir/a.png"}, "no-such-dir"},
        {{"--library", "/no/such/liblumivo.so", "--time", "1", "-o", "a.png"}, "/no/such/liblumivo.so"},
    };
    for (const Case& c : cases) {
        const RunResult run = RunTool(c.args, dir.Path());
        EXPECT_NE(run.exitCode, 0) << c.mentions;
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_FALSE(lines.empty()) << c.mentions;
        EXPECT_EQ(lines[0].rfind("lumivo-render: error: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.mentions), std::string::npos) << lines[0];
        EXPECT_FALSE(std::filesystem::exists(dir.File("a.png")));
    }
}

TEST(RenderTool, HelpListsTheEffectsAndExamples) {
    TempDir dir;
    const RunResult run = RunTool({"--help"}, dir.Path());
    EXPECT_EQ(run.exitCode, 0);
    // The effects, the size limits of images and pictures, and examples.
    for (const char* text : {"Plain", "Fountain", "Jet", "Bubbles", "Snow", "Starfield", "Burst", "at most 8192x8192",
                             "at most 16384 pixels a side, 64 megapixels", "Examples:"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// From here on the real engine library beside the tool renders.

TEST(RenderToolWithEngine, FrameAtATimeShowsParticlesOverAnUntouchedBackground) {
    TempDir dir;
    const std::vector<std::string> common = {"--preset", "Fountain",     "--time",  "2",      "--size",
                                             "320x180",  "--background", "#203040", "--quiet"};
    std::vector<std::string> withParticles = common;
    withParticles.insert(withParticles.end(), {"-o", "fountain.png"});
    std::vector<std::string> without = common;
    without.insert(without.end(), {"--count", "0", "-o", "empty.png"});
    const RunResult a = RunTool(withParticles, dir.Path());
    const RunResult b = RunTool(without, dir.Path());
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;

    const RgbaImage empty = LoadPng(dir.File("empty.png"));
    EXPECT_EQ(empty.width, 320);
    EXPECT_EQ(empty.height, 180);
    EXPECT_EQ(CountDiffering(empty, 0x20, 0x30, 0x40), 0) << "no particles, yet the background changed";

    const RgbaImage frame = LoadPng(dir.File("fountain.png"));
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 180);
    const long long changed = CountDiffering(frame, 0x20, 0x30, 0x40);
    const long long total = 320LL * 180;
    EXPECT_GT(changed, total / 100) << "hardly any particles drawn";
    EXPECT_LT(changed, total * 9 / 10) << "the background is gone";
}

// A frame is the same bytes whichever range of frames it is rendered in: two frames of a
// high rate share a tick, and the fade at the end of the duration follows every seek.
TEST(RenderToolWithEngine, AFrameIsTheSameWhateverRangeItIsRenderedIn) {
    TempDir dir;
    for (const int fps : {24, 25, 30, 50, 60}) {
        for (const bool path : {false, true}) {
            std::vector<std::string> common = {"--preset", "Fountain",          "--size", "160x90",
                                               "--fps",    std::to_string(fps), "-d",     "2",
                                               "--quiet",  "--background",      "#203040"};
            if (path) common.insert(common.end(), {"--path", "0:0.2,0.8 1:0.5,0.3 2:0.8,0.8", "--path-smooth"});
            const int last = 2 * fps - 1, fadeStart = last - fps / 2;
            // The whole fade in one run, then each of a few frames alone and in a range that
            // starts at an odd frame.
            auto render = [&](int first, int end, const std::string& folder) {
                std::filesystem::create_directories(dir.File(folder));
                std::vector<std::string> args = common;
                args.insert(args.end(), {"--frames", std::to_string(first) + ":" + std::to_string(end), "-o",
                                         folder + "/f_%04d.png"});
                const RunResult run = RunTool(args, dir.Path());
                ASSERT_EQ(run.exitCode, 0) << run.err;
            };
            const std::string tag = std::to_string(fps) + (path ? "p" : "");
            render(fadeStart - 3, last, "all" + tag);
            render(fadeStart + 1, last, "odd" + tag);
            for (const int frame : {fadeStart + 2, fadeStart + 3, last - 1}) {
                const std::string folder = "one" + tag + "_" + std::to_string(frame);
                render(frame, frame, folder);
                char name[32];
                std::snprintf(name, sizeof(name), "/f_%04d.png", frame);
                const std::string alone = ReadText(dir.File(folder + name));
                EXPECT_FALSE(alone.empty());
                EXPECT_EQ(alone, ReadText(dir.File("all" + tag + name))) << fps << " fps, frame " << frame;
                EXPECT_EQ(alone, ReadText(dir.File("odd" + tag + name))) << fps << " fps, frame " << frame;
            }
        }
    }
}

// The head start runs the effect's time ahead of the clip's: frame t of --preroll P is the frame
// at t + P, also within a loop; the first frame is then no longer the empty start.
TEST(RenderToolWithEngine, APrerollRunsTheEffectAheadOfTheClip) {
    TempDir dir;
    const std::vector<std::string> common = {"--preset", "Snow",         "--size", "160x90",
                                             "--quiet",  "--background", "black"};
    auto frame = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-o", name});
        const RunResult run = RunTool(args, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadText(dir.File(name));
    };
    EXPECT_EQ(frame("ahead.png", {"--preroll", "6", "--time", "0.5", "-d", "0"}),
              frame("later.png", {"--time", "6.5", "-d", "0"}));
    EXPECT_EQ(frame("loop-ahead.png", {"--preroll", "6", "--time", "0.5", "-d", "4"}),
              frame("loop.png", {"--time", "2.5", "-d", "4"}));
    EXPECT_NE(frame("start-ahead.png", {"--preroll", "6", "--time", "0", "-d", "0"}),
              frame("start.png", {"--time", "0", "-d", "0"}));
}

TEST(RenderToolWithEngine, VideosHaveTheRequestedFramesSizeAndRate) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        std::string file;
        std::string codec;
        std::string size;
        std::string fps;
        std::string duration;
        std::string frames;
    };
    const std::vector<Case> cases = {
        {"clip.mp4", "h264", "320x180", "24", "1.5", "36"},
        {"clip.webm", "vp9", "160x120", "15", "1", "15"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const RunResult run = RunTool(
            {"--preset", "Snow", "--size", c.size, "--fps", c.fps, "--duration", c.duration, "--quiet", "-o", c.file},
            dir.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const RunResult probe = RunProgram(
            {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "default=noprint_wrappers=1", c.file},
            dir.Path());
        ASSERT_EQ(probe.exitCode, 0) << probe.err;
        const std::string width = c.size.substr(0, c.size.find('x'));
        const std::string height = c.size.substr(c.size.find('x') + 1);
        for (const std::string& line : {"codec_name=" + c.codec, "width=" + width, "height=" + height,
                                        "r_frame_rate=" + c.fps + "/1", "nb_read_frames=" + c.frames})
            EXPECT_NE(probe.out.find(line + "\n"), std::string::npos) << c.file << " lacks " << line << ":\n"
                                                                      << probe.out;
    }
}

// Restricts this process, and the programs it starts, to its first allowed processor
// while it lives.
class OneProcessor {
  public:
    OneProcessor() {
        CPU_ZERO(&m_All);
        m_Held = sched_getaffinity(0, sizeof m_All, &m_All) == 0 && CPU_COUNT(&m_All) > 1;
        if (!m_Held) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &m_All)) {
                CPU_SET(cpu, &one);
                break;
            }
        m_Held = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor() {
        if (m_Held) sched_setaffinity(0, sizeof m_All, &m_All);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;
    bool Held() const { return m_Held; }

  private:
    cpu_set_t m_All;
    bool m_Held = false;
};

// A farm's join runs on whatever node and allocation it gets: the encoders must write the
// same file whatever processors they may use, or a joined clip differs from a direct render.
TEST(RenderToolWithEngine, AVideoIsTheSameFileWhateverProcessorsTheEncoderMayUse) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    for (const std::string kind : {"mp4", "webm"}) {
        const std::vector<std::string> args = {"--preset", "Fountain",   "--size", "320x180", "--fps",
                                               "25",       "--duration", "1",      "--quiet"};
        auto render = [&](const std::string& name) {
            std::vector<std::string> all = args;
            all.insert(all.end(), {"-o", name});
            const RunResult run = RunTool(all, dir.Path());
            EXPECT_EQ(run.exitCode, 0) << run.err;
        };
        render("all." + kind);
        {
            const OneProcessor one;
            if (!one.Held()) GTEST_SKIP() << "needs two processors to compare with one";
            render("one." + kind);
        }
        const std::string all = ReadText(dir.File("all." + kind));
        EXPECT_FALSE(all.empty()) << kind;
        EXPECT_TRUE(all == ReadText(dir.File("one." + kind))) << kind << " differs on one processor";
    }
}

// Every image a preset names must come from the media beside the tool, also when the
// current directory is elsewhere. For each image slot the frame is compared with one
// where that slot's file is replaced by an undecodable one: had the real image not been
// found either, the two frames would be identical.
TEST(RenderToolWithEngine, EveryPresetFindsAllItsImagesFromAnotherDirectory) {
    struct Case {
        std::string preset;
        std::string time;
        std::vector<std::string> images;
    };
    const std::vector<Case> cases = {
        {"Fountain", "2", {"particle-2.bmp"}},
        {"Jet", "2", {"Jet2.png", "Jet_Smoke2.png", "Gurgle01.png"}},
        {"Bubbles", "2", {"Gurgle.png"}},
        {"Snow", "3", {"SNOW.png"}},
        {"Starfield", "2", {"SNOW.png", "particle-2.PNG"}},
        {"Burst", "0.5", {"particle-2.bmp", "explosion.png", "darkspot.png"}},
    };
    TempDir dir;
    // A black square in place of each image in turn must change the frame.
    const std::string broken = dir.File("black.png");
    WritePng(broken, Frame(FrameSize{2, 2}));
    for (const Case& c : cases) {
        const std::vector<std::string> common = {"--preset", c.preset,       "--time", c.time,   "--size",
                                                 "320x180",  "--background", "black",  "--quiet"};
        std::vector<std::string> args = common;
        args.insert(args.end(), {"-o", c.preset + ".png"});
        const RunResult run = RunTool(args, dir.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
        const RgbaImage reference = LoadPng(dir.File(c.preset + ".png"));
        ASSERT_GT(CountDiffering(reference, 0, 0, 0), 0) << c.preset << " drew nothing";

        for (size_t slot = 0; slot < c.images.size(); ++slot) {
            std::vector<std::string> replaced = common;
            for (size_t k = 0; k < c.images.size(); ++k)
                replaced.insert(replaced.end(), {"--texture", k == slot ? broken : c.images[k]});
            const std::string name = c.preset + "-without-" + std::to_string(slot) + ".png";
            replaced.insert(replaced.end(), {"-o", name});
            const RunResult other = RunTool(replaced, dir.Path());
            ASSERT_EQ(other.exitCode, 0) << other.err;
            EXPECT_NE(LoadPng(dir.File(name)).rgba, reference.rgba)
                << c.preset << ": " << c.images[slot] << " makes no difference, so it was not found";
        }
    }
}

TEST(RenderToolWithEngine, ContactSheetOfAllPresetsShowsEveryEffectInARowOfItsOwn) {
    TempDir dir;
    const RunResult run = RunTool({"--preset", "all", "--contact-sheet", "sheet.png", "--cell", "96x54", "--columns",
                                   "3", "--duration", "3", "--background", "#000000", "--quiet"},
                                  dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const RgbaImage sheet = LoadPng(dir.File("sheet.png"));
    ASSERT_GE(sheet.width, 3 * 96);
    auto pixel = [&](int x, int y) { return &sheet.rgba[(static_cast<size_t>(y) * sheet.width + x) * 4]; };
    auto isBlack = [](const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; };

    // Only the cells have the black background: the scanlines with black pixels form one
    // band per effect, and in each band something besides the background was drawn.
    std::vector<long long> drawnPerBand;
    std::vector<int> bandHeights;
    bool inBand = false;
    for (int y = 0; y < sheet.height; ++y) {
        long long black = 0;
        long long drawn = 0;
        for (int x = 0; x < sheet.width; ++x)
            black += isBlack(pixel(x, y)) ? 1 : 0;
        if (black > 0) {
            // Between the first and last black pixel of the line lie only cells and gaps.
            int first = 0;
            while (!isBlack(pixel(first, y)))
                ++first;
            int last = sheet.width - 1;
            while (!isBlack(pixel(last, y)))
                --last;
            for (int x = first; x <= last; ++x) {
                const uint8_t* p = pixel(x, y);
                const bool sheetColour = p[0] == 20 && p[1] == 20 && p[2] == 22;
                drawn += !isBlack(p) && !sheetColour ? 1 : 0;
            }
            if (!inBand) {
                drawnPerBand.push_back(0);
                bandHeights.push_back(0);
            }
            drawnPerBand.back() += drawn;
            ++bandHeights.back();
        }
        inBand = black > 0;
    }
    ASSERT_EQ(drawnPerBand.size(), 7u) << "expected one row of cells per effect";
    for (size_t row = 0; row < drawnPerBand.size(); ++row) {
        EXPECT_EQ(bandHeights[row], 54) << "row " << row;
        EXPECT_GT(drawnPerBand[row], 0) << "row " << row << " shows no particles";
    }
}

} // namespace
} // namespace lumivo::cli::test
