// The plugin inside the real hosts: ffmpeg's frei0r filter and source, and melt. Each host's
// frames must be exactly what the plugin renders for that frame's time, at odd frame sizes.
#include "PluginHarness.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace lumivo::frei0r::test {
namespace {

// melt takes any size. ffmpeg 5's frei0r wrapper needs widths whose rows fill its buffers exactly:
// it aligns them to 32 pixels, or to 64 on processors with AVX-512. At other widths its source pads
// the rows it hands the plugin and its filter loses the frames' times (it re-copies such frames
// without their timestamps). Widths that are a multiple of 64 suit every processor; others go
// through pad and crop.
constexpr unsigned int kWidth = 322;
constexpr unsigned int kHeight = 241;
constexpr unsigned int kFfmpegWidth = 384;
constexpr int kFrames = 6;
// Nearest double to 1/6: the Fountain preset.
constexpr const char* kFountain = "0.16666667";

bool HaveProgram(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

class ScratchDir {
  public:
    ScratchDir() {
        char pattern[] = "/tmp/lumivo-frei0r-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Path = made ? made : "";
    }
    ~ScratchDir() {
        if (!m_Path.empty()) std::system(("rm -rf '" + m_Path + "'").c_str());
    }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

  private:
    std::string m_Path;
};

// Runs a shell command with the plugin directory on FREI0R_PATH; its output goes to a log that
// is returned for the failure message.
int RunHost(const std::string& command, const ScratchDir& dir, std::string& log) {
    const std::string logPath = dir / "log.txt";
    // A host that hangs fails its test instead of stalling the suite.
    const std::string full = "FREI0R_PATH='" + PluginDir() + "' timeout 300 " + command + " >'" + logPath + "' 2>&1";
    const int status = std::system(full.c_str());
    std::ifstream in(logPath);
    log = command + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
    return status;
}

std::vector<Frame> ReadFrames(const std::string& path, unsigned int width, unsigned int height) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<Frame> frames;
    const size_t pixels = static_cast<size_t>(width) * height;
    const size_t frameBytes = pixels * 4;
    for (size_t offset = 0; offset + frameBytes <= bytes.size(); offset += frameBytes) {
        Frame frame(pixels);
        std::memcpy(frame.data(), bytes.data() + offset, frameBytes);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// RGBA bytes <-> BGRA bytes: swap bytes 0 and 2 of every pixel.
Frame SwapRedBlue(const Frame& frame) {
    Frame out(frame.size());
    for (size_t i = 0; i < frame.size(); ++i) {
        const uint32_t p = frame[i];
        out[i] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    }
    return out;
}

std::string WriteProfile(const ScratchDir& dir, unsigned int height) {
    const std::string path = dir / "profile";
    std::ofstream(path) << "description=odd\nframe_rate_num=25\nframe_rate_den=1\nwidth=" << kWidth
                        << "\nheight=" << height
                        << "\nprogressive=1\nsample_aspect_num=1\nsample_aspect_den=1\ndisplay_aspect_num=" << kWidth
                        << "\ndisplay_aspect_den=" << height << "\ncolorspace=709\n";
    return path;
}

std::string Size(unsigned int width, unsigned int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Test video in BGRA from the start: a YUV test source would round the odd height away.
std::string TestVideo(unsigned int width, unsigned int height) {
    return "-v error -f lavfi -i testsrc2=size=" + Size(width, height) + ":rate=25,format=bgra -frames:v " +
           std::to_string(kFrames);
}

// Runs ffmpeg over the test video with `filters` and returns the raw BGRA frames.
std::vector<Frame> RunFfmpegFilter(const ScratchDir& dir, unsigned int width, unsigned int height,
                                   const std::string& filters, const std::string& name, std::string& log) {
    const std::string out = dir / name;
    if (RunHost("ffmpeg " + TestVideo(width, height) + " -vf '" + filters + "' -f rawvideo -pix_fmt bgra '" + out + "'",
                dir, log) != 0)
        return {};
    return ReadFrames(out, width, height);
}

// ffmpeg's frei0r filter passes pts * time_base * 1000.
double FfmpegFilterTime(int frame) { return frame * (1.0 / 25) * 1000; }

TEST(Frei0rInFfmpeg, FilterFramesAreThePluginsRenderAtTheFrameTimeInMilliseconds) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps.sh)";
    ScratchDir dir;
    std::string log;
    const std::vector<Frame> plain =
        RunFfmpegFilter(dir, kFfmpegWidth, kHeight, "settb=1/25,format=bgra", "plain.raw", log);
    ASSERT_EQ(plain.size(), static_cast<size_t>(kFrames)) << log;
    const std::vector<Frame> effect = RunFfmpegFilter(
        dir, kFfmpegWidth, kHeight,
        "settb=1/25,format=bgra,frei0r=filter_name=lumivo:filter_params=" + std::string(kFountain) + "|y", "effect.raw",
        log);
    ASSERT_EQ(effect.size(), plain.size()) << log;

    Instance reference(FilterPlugin(), kFfmpegWidth, kHeight);
    reference.Set(kPreset, 1.0 / 6.0).Set(kMilliseconds, 1.0);
    FrameDiff total;
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_TRUE(SameFrame(reference.Render(FfmpegFilterTime(i), &plain[i]), effect[i], kFfmpegWidth))
            << "frame " << i;
        const FrameDiff diff = Compare(plain[i], effect[i]);
        total.Changed += diff.Changed;
        total.Unchanged += diff.Unchanged;
    }
    EXPECT_GT(total.Changed, 0u) << "no particles in ffmpeg's output";
    EXPECT_GT(total.Unchanged, 0u) << "ffmpeg's frames were not kept outside the particles";
}

// The documented way to use any width under ffmpeg: pad to a multiple of 64, apply, crop back.
TEST(Frei0rInFfmpeg, PaddedAndCroppedFilterWorksAtAnyWidth) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps.sh)";
    ScratchDir dir;
    std::string log;
    const std::vector<Frame> plain = RunFfmpegFilter(dir, kWidth, kHeight, "settb=1/25,format=bgra", "plain.raw", log);
    ASSERT_EQ(plain.size(), static_cast<size_t>(kFrames)) << log;
    const std::vector<Frame> effect =
        RunFfmpegFilter(dir, kWidth, kHeight,
                        "settb=1/25,format=bgra,pad=ceil(iw/64)*64:ih,frei0r=lumivo:" + std::string(kFountain) +
                            "|y,crop=" + std::to_string(kWidth) + ":ih:0:0",
                        "effect.raw", log);
    ASSERT_EQ(effect.size(), plain.size()) << log;

    Instance reference(FilterPlugin(), kFfmpegWidth, kHeight);
    reference.Set(kPreset, 1.0 / 6.0).Set(kMilliseconds, 1.0);
    size_t changed = 0;
    for (int i = 0; i < kFrames; ++i) {
        // pad fills with opaque black.
        Frame padded = SolidFrame(kFfmpegWidth, kHeight, 0xFF000000u);
        for (unsigned int y = 0; y < kHeight; ++y)
            std::copy_n(plain[i].begin() + y * kWidth, kWidth, padded.begin() + y * kFfmpegWidth);
        const Frame rendered = reference.Render(FfmpegFilterTime(i), &padded);
        Frame cropped(static_cast<size_t>(kWidth) * kHeight);
        for (unsigned int y = 0; y < kHeight; ++y)
            std::copy_n(rendered.begin() + y * kFfmpegWidth, kWidth, cropped.begin() + y * kWidth);
        EXPECT_TRUE(SameFrame(cropped, effect[i], kWidth)) << "frame " << i;
        changed += Compare(plain[i], effect[i]).Changed;
    }
    EXPECT_GT(changed, 0u);
}

TEST(Frei0rInFfmpeg, SourceFramesAreThePluginsRenderOverTransparentBlack) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps.sh)";
    ScratchDir dir;
    std::string log;
    ASSERT_EQ(RunHost("ffmpeg -v error -f lavfi -i 'frei0r_src=size=" + Size(kFfmpegWidth, kHeight) +
                          ":framerate=25:filter_name=lumivo_source:filter_params=" + kFountain + "|y' -frames:v " +
                          std::to_string(kFrames) + " -f rawvideo -pix_fmt bgra '" + (dir / "source.raw") + "'",
                      dir, log),
              0)
        << log;
    const std::vector<Frame> frames = ReadFrames(dir / "source.raw", kFfmpegWidth, kHeight);
    ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
    Instance reference(SourcePlugin(), kFfmpegWidth, kHeight);
    reference.Set(kPreset, 1.0 / 6.0).Set(kMilliseconds, 1.0);
    size_t changed = 0;
    for (int i = 0; i < kFrames; ++i) {
        // The source gets whole milliseconds.
        EXPECT_TRUE(SameFrame(reference.Render(i * 40.0, nullptr), frames[i], kFfmpegWidth)) << "frame " << i;
        changed += Compare(SolidFrame(kFfmpegWidth, kHeight, 0u), frames[i]).Changed;
    }
    EXPECT_GT(changed, 0u);
}

struct MeltRun {
    std::string Log;
    std::vector<Frame> Frames;
    int Status = -1;
};

MeltRun RunMelt(const ScratchDir& dir, const std::string& producerAndFilters, const std::string& realTime,
                const std::string& name, unsigned int height = kHeight) {
    MeltRun run;
    const std::string out = dir / name;
    // melt now and then ends a short clip, loaded machine or not, without writing a frame (with
    // or without any filter); such a run is repeated. A run that writes frames is never repeated.
    for (int attempt = 0; attempt < 3 && run.Frames.empty(); ++attempt) {
        run.Status = RunHost("melt -quiet -profile '" + WriteProfile(dir, height) + "' " + producerAndFilters +
                                 " -consumer avformat:'" + out +
                                 "' f=rawvideo vcodec=rawvideo pix_fmt=rgba an=1 real_time=" + realTime + " </dev/null",
                             dir, run.Log);
        // melt writes RGBA; the plugin works in BGRA.
        for (const Frame& frame : ReadFrames(out, kWidth, height))
            run.Frames.push_back(SwapRedBlue(frame));
    }
    return run;
}

TEST(Frei0rInMelt, FilterOverColourProducerMatchesThePlugin) {
    if (!HaveProgram("melt")) GTEST_SKIP() << "melt is not installed (scripts/install-deps.sh)";
    ScratchDir dir;
    // out=5: frames 0 to 5. Parameters by name and by index.
    const std::string graph =
        "color:0x336699ff out=" + std::to_string(kFrames - 1) + " -filter frei0r.lumivo preset=" + kFountain + " 3=0.1";
    const MeltRun run = RunMelt(dir, graph, "-1", "filter.raw");
    ASSERT_EQ(run.Status, 0) << run.Log;
    ASSERT_EQ(run.Frames.size(), static_cast<size_t>(kFrames)) << run.Log;

    const Frame colour = SolidFrame(kWidth, kHeight, 0xFF336699u);
    Instance reference(FilterPlugin(), kWidth, kHeight);
    reference.Set(kPreset, 1.0 / 6.0).Set(kCount, 0.1);
    size_t changed = 0;
    for (int i = 0; i < kFrames; ++i) {
        // MLT passes the frame position over the frame rate, in seconds.
        EXPECT_TRUE(SameFrame(reference.Render(i / 25.0, &colour), run.Frames[i], kWidth)) << "frame " << i;
        changed += Compare(colour, run.Frames[i]).Changed;
    }
    EXPECT_GT(changed, 0u);
}

TEST(Frei0rInMelt, SourceProducerMatchesThePlugin) {
    if (!HaveProgram("melt")) GTEST_SKIP() << "melt is not installed (scripts/install-deps.sh)";
    ScratchDir dir;
    const MeltRun run = RunMelt(dir, "frei0r.lumivo_source out=" + std::to_string(kFrames - 1) + " preset=" + kFountain,
                                "-1", "source.raw");
    ASSERT_EQ(run.Status, 0) << run.Log;
    ASSERT_EQ(run.Frames.size(), static_cast<size_t>(kFrames)) << run.Log;
    Instance reference(SourcePlugin(), kWidth, kHeight);
    reference.Set(kPreset, 1.0 / 6.0);
    for (int i = 0; i < kFrames; ++i)
        EXPECT_TRUE(SameFrame(reference.Render(i / 25.0, nullptr), run.Frames[i], kWidth)) << "frame " << i;
}

// The emitter path by name, as an MLT project carries it (keys separated by ';', so that the
// property is one word).
TEST(Frei0rInMelt, PathPropertyMovesTheEmitterAsInThePlugin) {
    if (!HaveProgram("melt")) GTEST_SKIP() << "melt is not installed (scripts/install-deps.sh)";
    ScratchDir dir;
    const std::string path = "0:0.2,0.9;0.2:0.8,0.3";
    const std::string graph = "color:0x336699ff out=" + std::to_string(kFrames - 1) +
                              " -filter frei0r.lumivo preset=" + kFountain + " path='" + path + "' path_smooth=1";
    const MeltRun run = RunMelt(dir, graph, "-1", "path.raw");
    ASSERT_EQ(run.Status, 0) << run.Log;
    ASSERT_EQ(run.Frames.size(), static_cast<size_t>(kFrames)) << run.Log;
    const Frame colour = SolidFrame(kWidth, kHeight, 0xFF336699u);
    Instance reference(FilterPlugin(), kWidth, kHeight), still(FilterPlugin(), kWidth, kHeight);
    reference.Set(kPreset, 1.0 / 6.0).Set(kPath, path.c_str()).Set(kPathSmooth, 1.0);
    still.Set(kPreset, 1.0 / 6.0);
    for (int i = 0; i < kFrames; ++i)
        EXPECT_TRUE(SameFrame(reference.Render(i / 25.0, &colour), run.Frames[i], kWidth)) << "frame " << i;
    EXPECT_FALSE(SameFrame(still.Render((kFrames - 1) / 25.0, &colour), run.Frames.back(), kWidth));
}

// The "threads" property slices frames: refused with a line in the log, never an effect per band.
TEST(Frei0rInMelt, SlicedRenderingIsRefusedWithALogLine) {
    // melt slices only heights that split evenly.
    constexpr unsigned int kSlicedHeight = 240;
    if (!HaveProgram("melt")) GTEST_SKIP() << "melt is not installed (scripts/install-deps.sh)";
    ScratchDir dir;
    const MeltRun run = RunMelt(dir,
                                "color:0x336699ff out=" + std::to_string(kFrames - 1) +
                                    " -filter frei0r.lumivo threads=2 preset=" + kFountain,
                                "-1", "sliced.raw", kSlicedHeight);
    ASSERT_EQ(run.Status, 0) << run.Log;
    ASSERT_EQ(run.Frames.size(), static_cast<size_t>(kFrames)) << run.Log;
    EXPECT_NE(run.Log.find("refused"), std::string::npos) << run.Log;
    // The band that drew before the slicing showed is in frame 0 only.
    const Frame colour = SolidFrame(kWidth, kSlicedHeight, 0xFF336699u);
    for (int i = 1; i < kFrames; ++i)
        EXPECT_TRUE(SameFrame(colour, run.Frames[i], kWidth)) << "frame " << i;
}

// Several render threads: melt keeps one plugin instance per thread, so each instance sees
// scattered frames. The source feeds the filter here because melt's colour producer itself
// gives different pixels now and then when several threads share it.
TEST(Frei0rInMelt, SourceAndFilterOnSeveralThreadsMatchThePlugin) {
    if (!HaveProgram("melt")) GTEST_SKIP() << "melt is not installed (scripts/install-deps.sh)";
    ScratchDir dir;
    constexpr int kThreadedFrames = 12;
    const MeltRun run = RunMelt(dir,
                                "frei0r.lumivo_source out=" + std::to_string(kThreadedFrames - 1) +
                                    " preset=0.33333333 -filter frei0r.lumivo preset=" + kFountain,
                                "-3", "threaded.raw");
    ASSERT_EQ(run.Status, 0) << run.Log;
    ASSERT_EQ(run.Frames.size(), static_cast<size_t>(kThreadedFrames)) << run.Log;
    Instance source(SourcePlugin(), kWidth, kHeight);
    Instance filter(FilterPlugin(), kWidth, kHeight);
    source.Set(kPreset, 2.0 / 6.0);
    filter.Set(kPreset, 1.0 / 6.0);
    for (int i = 0; i < kThreadedFrames; ++i) {
        const Frame generated = source.Render(i / 25.0, nullptr);
        EXPECT_TRUE(SameFrame(filter.Render(i / 25.0, &generated), run.Frames[i], kWidth)) << "frame " << i;
    }
}

} // namespace
} // namespace lumivo::frei0r::test

namespace lumivo::frei0r::test {
namespace {

// A particles track composited over video by ffmpeg's overlay: the source's layer shows, as
// its straight alpha says (before, additive presets gave alpha 0 and nothing showed).
TEST(Frei0rInFfmpeg, SourceLayerShowsThroughTheOverlayFilter) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps.sh)";
    ScratchDir dir;
    std::string log;
    const std::string video = "testsrc2=size=" + Size(kFfmpegWidth, kHeight) + ":rate=25,format=bgra";
    const std::string frames = " -frames:v " + std::to_string(kFrames) + " -f rawvideo -pix_fmt bgra ";
    ASSERT_EQ(RunHost("ffmpeg -v error -f lavfi -i " + video + frames + "'" + (dir / "under.raw") + "'", dir, log), 0)
        << log;
    ASSERT_EQ(RunHost("ffmpeg -v error -f lavfi -i " + video +
                          " -f lavfi -i 'frei0r_src=size=" + Size(kFfmpegWidth, kHeight) +
                          ":framerate=25:filter_name=lumivo_source:filter_params=" + kFountain +
                          "|y' -filter_complex '[0][1]overlay=format=rgb,format=bgra'" + frames + "'" +
                          (dir / "over.raw") + "'",
                      dir, log),
              0)
        << log;
    const std::vector<Frame> under = ReadFrames(dir / "under.raw", kFfmpegWidth, kHeight);
    const std::vector<Frame> over = ReadFrames(dir / "over.raw", kFfmpegWidth, kHeight);
    ASSERT_EQ(under.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(over.size(), static_cast<size_t>(kFrames));
    Instance source(SourcePlugin(), kFfmpegWidth, kHeight);
    source.Set(kPreset, 1.0 / 6.0).Set(kMilliseconds, 1.0);
    size_t shown = 0;
    int worst = 0;
    for (int i = 0; i < kFrames; ++i) {
        const Frame layer = source.Render(i * 40.0, nullptr);
        shown += Compare(under[i], over[i]).Changed;
        for (size_t p = 0; p < layer.size(); ++p) {
            const int a = static_cast<int>(layer[p] >> 24);
            for (int c = 0; c < 3; ++c) {
                const int l = static_cast<int>((layer[p] >> (8 * c)) & 0xFFu);
                const int b = static_cast<int>((under[i][p] >> (8 * c)) & 0xFFu);
                const int o = static_cast<int>((over[i][p] >> (8 * c)) & 0xFFu);
                worst = std::max(worst, std::abs((l * a + b * (255 - a) + 127) / 255 - o));
            }
        }
    }
    EXPECT_GT(shown, static_cast<size_t>(kFrames) * 50) << "the particles do not show";
    EXPECT_LE(worst, 2) << "ffmpeg's overlay is straight-alpha over, up to its rounding";
}

} // namespace
} // namespace lumivo::frei0r::test
