// The encoder's knobs: each codec in each container that holds it, through the real
// ffmpeg, and the combinations that cannot work refused before anything starts.
#include <gtest/gtest.h>

#include <filesystem>

#include "RefusedOptions.h"
#include "TestSupport.h"

namespace lumivo::cli {
namespace {

// Several rows give no --codec, and their messages show that the extension picks one: h264 for
// .mp4 and prores for .mov. The accepted values follow from that codec, so "slow" is refused for
// .webm, which wants a number, and --crf is refused outright for .mov.
TEST(EncoderOptions, RefusesKnobsTheOutputCannotTake) {
    test::ExpectRefused({
        {{"--codec", "vp9", "-o", "a.mp4"}, "MP4 does not hold vp9; give h264, h265, av1"},
        {{"--codec", "prores", "-o", "a.webm"}, "WebM does not hold prores"},
        {{"--codec", "mpeg2", "-o", "a.mp4"}, "must be h264, h265, vp9, av1 or prores"},
        {{"--codec", "h264", "--background", "transparent", "-o", "a.mov"}, "h264 has no transparency"},
        {{"--codec", "av1", "--background", "none", "-o", "a.webm"}, "av1 has no transparency"},
        {{"--crf", "52", "-o", "a.mp4"}, "--crf for h264 must be from 0 to 51"},
        {{"--crf", "64", "-o", "a.webm"}, "--crf"},
        {{"--crf", "10", "-o", "a.mov"}, "--crf does not apply to prores"},
        {{"--encoder-preset", "turbo", "-o", "a.mp4"}, "one of ultrafast"},
        {{"--encoder-preset", "slow", "-o", "a.webm"}, "a speed from 0 (slowest, best) to 8"},
        {{"--encoder-preset", "9", "--codec", "av1", "-o", "a.mp4"}, "to 8"},
        {{"--encoder-preset", "hq", "-o", "a.mov"}, "does not apply to prores"},
        {{"--crf", "20", "-o", "f_%04d.png"}, "are for video output"},
    });
}

TEST(EncoderOptions, EveryCodecIsWrittenInEveryContainerThatHoldsIt) {
    if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    test::TempDir dir;
    // At 10 fps, 0.3 s makes exactly three frames, which is the "3" the probe expects below;
    // change one and the other must follow.
    const std::vector<std::string> clip = {"--size", "64x36", "--fps", "10", "--duration", "0.3", "--quiet"};
    struct Case {
        // codec is the spelling given to --codec, while probed is the name ffprobe reports, so
        // h265 and HEVC both come back as hevc.
        std::string codec, file, probed;
    };
    const std::vector<Case> cases = {
        {"h264", "a.mp4", "h264"}, {"h265", "b.mp4", "hevc"}, {"av1", "c.mp4", "av1"},   {"vp9", "d.webm", "vp9"},
        {"av1", "e.webm", "av1"},  {"h264", "f.mov", "h264"}, {"HEVC", "g.mov", "hevc"}, {"prores", "h.mov", "prores"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = clip;
        args.insert(args.end(), {"--codec", c.codec, "-o", c.file});
        const test::RunResult run = test::RunTool(args, dir.Path());
        ASSERT_EQ(run.exitCode, 0) << c.file << run.err;
        const auto stream = test::ProbeStream(dir.File(c.file), "v:0");
        // at() throws on a missing key, so a field the probe did not report is turned into an
        // empty string and fails as an ordinary mismatch that names the file.
        EXPECT_EQ(stream.count("codec_name") ? stream.at("codec_name") : "", c.probed) << c.file;
        EXPECT_EQ(stream.count("nb_read_frames") ? stream.at("nb_read_frames") : "", "3") << c.file;
    }
    // Quality and speed reach the encoder: each changes the file, a lower --crf makes it larger.
    auto size = [&](const std::vector<std::string>& knobs, const std::string& name) {
        std::vector<std::string> args = clip;
        args.insert(args.end(), knobs.begin(), knobs.end());
        args.insert(args.end(), {"-o", name});
        const test::RunResult run = test::RunTool(args, dir.Path());
        // An ASSERT cannot be used here because the lambda returns a value, so a failed run is
        // recorded and the code goes on to file_size, which throws if there is no file.
        EXPECT_EQ(run.exitCode, 0) << name << run.err;
        return std::filesystem::file_size(dir.File(name));
    };
    EXPECT_GT(size({"--crf", "5"}, "fine.mp4"), size({"--crf", "45"}, "coarse.mp4"));
    EXPECT_GT(size({"--crf", "5"}, "fine.webm"), size({"--crf", "60"}, "coarse.webm"));
    // Only the file matters here, not its size. It is compared with a.mp4, which the h264 case of
    // the loop wrote from the same clip without a preset, so that case has to stay and run first.
    size({"--encoder-preset", "ultrafast"}, "fast.mp4");
    EXPECT_NE(test::ReadText(dir.File("fast.mp4")), test::ReadText(dir.File("a.mp4")));
}

} // namespace
} // namespace lumivo::cli
