// A video background sets the clip: its size, exact frame rate, length and sound, unless the
// command line says otherwise; and what ffprobe's report of a file is read to mean.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "TestSupport.h"
#include "VideoProbe.h"

namespace lumivo::cli::test {
namespace {

// Checks the reading of probe reports on literal text, then the tool itself on generated clips.
// The tests that render make a source with ffmpeg, run the tool with it as the background, and
// judge the written file by its probed stream facts or, for colour, by decoded pixels. The fixture
// gives each of its tests a fresh directory and clip, while the colour test builds its own sources
// because it needs known pixels and chosen tags.
TEST(VideoProbe, ReadsTheVideoStreamAndTheFirstSoundOfTheReport) {
    // The first video stream is an attached picture, such as cover art, and must be passed over
    // although it has a size and a rate. The second leaves its frame count and duration as N/A, so
    // the length can only come from the FORMAT section.
    const std::string report = "[STREAM]\ncodec_name=mjpeg\ncodec_type=video\nwidth=600\nheight=600\n"
                               "r_frame_rate=90000/1\nDISPOSITION:attached_pic=1\n[/STREAM]\n"
                               "[STREAM]\ncodec_name=h264\ncodec_type=video\nwidth=720\nheight=576\n"
                               "sample_aspect_ratio=16:15\nr_frame_rate=25/1\navg_frame_rate=25/1\nnb_frames=N/A\n"
                               "duration=N/A\n[/STREAM]\n"
                               "[STREAM]\ncodec_name=mp3\ncodec_type=audio\n[/STREAM]\n"
                               "[FORMAT]\nduration=4.000000\n[/FORMAT]\n";
    const auto info = ParseProbeOutput(report);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size.width, 768); // square pixels: 720 * 16 / 15
    EXPECT_EQ(info->size.height, 576);
    EXPECT_EQ(info->rate, (FrameRate{25, 1}));
    EXPECT_DOUBLE_EQ(info->seconds, 4.0); // no frame count: the container's duration
    EXPECT_EQ(info->audioCodec, "mp3");

    // 60 frames at 30000/1001 last 2.002 s, while the stream claims 2.1, so the two sources of the
    // length can be told apart.
    const auto counted = ParseProbeOutput("[STREAM]\ncodec_type=video\nwidth=320\nheight=240\n"
                                          "r_frame_rate=30000/1001\nnb_frames=60\nduration=2.1\n[/STREAM]\n");
    ASSERT_TRUE(counted);
    EXPECT_DOUBLE_EQ(counted->seconds, 60 * 1001 / 30000.0); // the frames, not the rounded duration
    EXPECT_EQ(counted->audioCodec, "");
    // Without a video stream there is no result at all, even when the report has sound.
    EXPECT_FALSE(ParseProbeOutput("[STREAM]\ncodec_type=audio\ncodec_name=aac\n[/STREAM]\n"));
    EXPECT_FALSE(ParseProbeOutput(""));
}

// The facts of a video output's picture that a background sets.
void ExpectVideo(const std::string& path, const std::string& width, const std::string& height, const std::string& rate,
                 const std::string& frames) {
    // Not const, because operator[] is used: a missing fact reads as an empty string and fails its
    // comparison instead of throwing.
    auto video = ProbeStream(path, "v:0");
    EXPECT_EQ(video["width"], width) << path;
    EXPECT_EQ(video["height"], height) << path;
    EXPECT_EQ(video["r_frame_rate"], rate) << path;
    // This is the number of frames ffprobe decoded, not the count that the container states.
    EXPECT_EQ(video["nb_read_frames"], frames) << path;
}

class VideoBackground : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so no test sees an empty m_Clip.
    void SetUp() override {
        if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
        m_Clip = MakeTestClip(m_Dir, "clip.mp4", "320x240", "30000/1001", 1.0, true);
    }
    TempDir m_Dir;
    std::string m_Clip;
};

// 1 s at 30000/1001 is 30 frames; every output takes the clip's size, exact rate, frame
// count and sound (copied into MP4 and MOV, encoded to Opus for WebM).
TEST_F(VideoBackground, SetsSizeExactRateLengthAndSoundOfEveryVideoOutput) {
    // The codecs expected in each container. The clip's own sound is AAC, so "aac" fits a copy and
    // "opus" needs an encode.
    struct Case {
        std::string file, codec, audio;
    };
    for (const Case& c :
         {Case{"out.mp4", "h264", "aac"}, Case{"out.webm", "vp9", "opus"}, Case{"out.mov", "prores", "aac"}}) {
        SCOPED_TRACE(c.file);
        const RunResult run =
            RunTool({"--preset", "Snow", "--background", m_Clip, "--quiet", "-o", c.file}, m_Dir.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The output is as long as the clip, so there is no frozen tail to announce.
        EXPECT_EQ(run.err.find("note"), std::string::npos) << run.err;
        EXPECT_EQ(ProbeStream(m_Dir.File(c.file), "v:0")["codec_name"], c.codec);
        ExpectVideo(m_Dir.File(c.file), "320", "240", "30000/1001", "30");
        EXPECT_EQ(ProbeStream(m_Dir.File(c.file), "a:0")["codec_name"], c.audio);
    }
}

// The command line wins: another size (the picture covers it), rate and span; an --end past
// the video says that its last frame stays, and the sound stops where the video does.
TEST_F(VideoBackground, SizeRateAndSpanGivenOverrideItAndAFrozenTailIsAnnounced) {
    // From 0.2 to 0.8 s at 25 frames a second makes 15 frames.
    RunResult run = RunTool({"--background", m_Clip, "--size", "160x90", "--fps", "25", "--start", "0.2", "--end",
                             "0.8", "--quiet", "-o", "part.mp4"},
                            m_Dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectVideo(m_Dir.File("part.mp4"), "160", "90", "25/1", "15");
    // AAC is stored in blocks of 1024 samples, about 21 ms at 48 kHz, so the duration cannot be
    // expected to match exactly.
    EXPECT_NEAR(std::stod(ProbeStream(m_Dir.File("part.mp4"), "a:0")["duration"]), 0.6, 0.05);

    // Runs without --quiet, since the note on stderr is what is checked. No --fps is given either,
    // so the clip's rate holds: 2 s at 30000/1001 is 59.94, which comes out as 60 frames.
    run = RunTool({"--background", m_Clip, "--end", "2", "-o", "long.mp4"}, m_Dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("note: the background " + m_Clip + " ends at 1s; until --end 2s its last frame stays"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ProbeStream(m_Dir.File("long.mp4"), "v:0")["nb_read_frames"], "60");
    EXPECT_NEAR(std::stod(ProbeStream(m_Dir.File("long.mp4"), "a:0")["duration"]), 1.0, 0.05);
}

TEST_F(VideoBackground, ASilentOddSizedClipGivesASilentEvenSizedVideo) {
    // Both sides are odd and come out one pixel smaller, 161x121 as 160x120. The rate "12" is
    // probed as "12/1", and one second of it is 12 frames.
    const std::string odd = MakeTestClip(m_Dir, "odd.mkv", "161x121", "12", 1.0, false);
    const RunResult run = RunTool({"--background", odd, "--quiet", "-o", "odd.mp4"}, m_Dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectVideo(m_Dir.File("odd.mp4"), "160", "120", "12/1", "12");
    // The stream selector matches nothing in a file without sound, so ffprobe prints no facts.
    EXPECT_TRUE(ProbeStream(m_Dir.File("odd.mp4"), "a:0").empty());
}

// Colour bars through a video background and back out: an untagged clip is read as
// players read it (BT.709 from 720 lines, BT.601 below), a tagged one by its tags, and
// every output is tagged with what it is, so the bars keep their colours.
TEST(VideoBackgroundColour, ColourBarsKeepTheirColoursTaggedOrNotInEveryContainer) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    // Red, green, blue, one colour for each of eight equal vertical bars.
    const std::vector<std::array<uint8_t, 3>> bars = {{255, 23, 0},   {0, 200, 40},   {20, 40, 230},  {128, 128, 128},
                                                      {240, 240, 30}, {200, 30, 200}, {30, 200, 200}, {90, 60, 30}};
    // The matrix is what the pixels are really converted with; the tags are what the file is told
    // about it. The untagged sources pass no tags, so the tool has to choose the matrix by the
    // picture's height.
    struct Source {
        std::string name, size, matrix;
        std::vector<std::string> tags;
    };
    const std::vector<Source> sources = {
        {"hd-untagged.mp4", "1280x720", "bt709", {}},
        {"sd-untagged.mp4", "640x480", "bt601", {}},
        {"hd-tagged.mp4",
         "1280x720",
         "bt709",
         {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"}},
        {"sd-tagged.mp4",
         "640x480",
         "bt601",
         {"-colorspace", "smpte170m", "-color_primaries", "smpte170m", "-color_trc", "smpte170m"}},
    };
    for (const Source& source : sources) {
        // stoi stops at the 'x', so "1280x720" gives 1280 for the width.
        const int width = std::stoi(source.size), height = std::stoi(source.size.substr(source.size.find('x') + 1));
        Frame picture(FrameSize{width, height});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // At width 1280 a bar is 160 pixels wide. The last column gives 1279 * 8 / 1280 =
                // 7, so the index stays within the eight bars.
                const auto& bar = bars[static_cast<size_t>(x * 8 / width)];
                uint8_t* pixel = picture.Pixel(x, y);
                // Frame pixels are written blue first, while the table is red first, hence the
                // swapped indices.
                pixel[0] = bar[2], pixel[1] = bar[1], pixel[2] = bar[0], pixel[3] = 255;
            }
        WritePng(dir.File("bars.png"), picture);
        // The still is looped and cut at three frames. With -crf 0 x264 encodes 8-bit video
        // losslessly, so the source adds only the rounding of the colour conversion and the halved
        // chroma resolution to the error measured below.
        std::vector<std::string> make = {"ffmpeg",
                                         "-v",
                                         "error",
                                         "-y",
                                         "-loop",
                                         "1",
                                         "-i",
                                         "bars.png",
                                         "-frames:v",
                                         "3",
                                         "-r",
                                         "10",
                                         "-vf",
                                         "scale=flags=accurate_rnd+full_chroma_int:out_color_matrix=" + source.matrix +
                                             ":out_range=tv,format=yuv420p",
                                         "-c:v",
                                         "libx264",
                                         "-crf",
                                         "0"};
        // The tags are output options, so they must come before the output's name.
        make.insert(make.end(), source.tags.begin(), source.tags.end());
        make.push_back(source.name);
        const RunResult made = RunProgram(make, dir.Path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
        for (const char* container : {"mp4", "mov", "webm"}) {
            // The container is appended to the whole source name, as in "sd-tagged.mp4.webm", so
            // no output overwrites a source or another output.
            const std::string out = source.name + "." + container;
            const RunResult run =
                RunTool({"--background", source.name, "--count", "0", "--quiet", "-o", out}, dir.Path());
            ASSERT_EQ(run.exitCode, 0) << out << run.err;
            // BT.709 is expected for the BT.601 sources too, so their colours have to be converted
            // and not just relabelled.
            EXPECT_EQ(ProbeStream(dir.File(out), "v:0")["color_space"], "bt709") << out << " is not tagged";
            const RunResult shown = RunProgram({"ffmpeg", "-v", "error", "-y", "-i", out, "-frames:v", "1", "-vf",
                                                "scale=flags=accurate_rnd+full_chroma_int,format=rgb24", "shown.png"},
                                               dir.Path());
            ASSERT_EQ(shown.exitCode, 0) << shown.err;
            const RgbaImage image = LoadPng(dir.File("shown.png"));
            // Fatal, because the pixels are indexed by the source's width below; the empty image
            // of a failed decode stops here.
            ASSERT_EQ(image.width, width) << out;
            int worst = 0;
            for (size_t b = 0; b < bars.size(); ++b) {
                // The middle of each bar: at width 1280 the first is sampled at 80 and the last at
                // 1200. Near an edge, the shared chroma of neighbouring pixels would mix two bars.
                const int x = static_cast<int>((2 * b + 1) * width / 16);
                const uint8_t* pixel = &image.rgba[(static_cast<size_t>(height / 2) * width + x) * 4];
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(pixel[c] - bars[b][c]));
            }
            // Two levels out of 255 leave room for rounding in the conversions and for the lossy
            // encode. Reading BT.601 as BT.709 or the reverse shifts saturated bars by far more.
            EXPECT_LE(worst, 2) << out << ": a bar is " << worst << " levels off";
        }
    }
}

} // namespace
} // namespace lumivo::cli::test
