// Pieces of a clip: the shard blocks, the piece options' checks, and lumivo-render run
// on pieces (which frames it renders, how it names them, what a rerun or a join does).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "ClipPieces.h"
#include "Errors.h"
#include "Options.h"
#include "ParseOptions.h"
#include "RefusedOptions.h"
#include "TestSupport.h"

namespace lumivo::cli {
namespace {

// The counts include an empty range and more shards than frames, where some blocks have to be
// empty.
TEST(ClipPieces, ShardsCoverTheRangeInOrderWithBlocksWithinOneFrame) {
    for (const long long frames : {0LL, 1LL, 2LL, 7LL, 100LL, 101LL, 120LL}) {
        for (const long long count : {1LL, 3LL, 4LL, 7LL, 150LL}) {
            for (const long long offset : {0LL, 13LL}) {
                // The last frame is inclusive, so an empty range ends one before its start: 13 to
                // 12 for no frames at offset 13.
                const FrameRange range{offset, offset + frames - 1};
                long long next = range.first;
                // These starting values let the first block pass: previous is larger than a block
                // can be, and smallest and largest are replaced by the first real count.
                long long smallest = frames, largest = 0, previous = frames + 1;
                for (long long i = 0; i < count; ++i) {
                    const FrameRange block = ShardOf(range, Shard{i, count});
                    EXPECT_EQ(block.first, next) << frames << " frames, shard " << i << "/" << count;
                    EXPECT_LE(block.Count(), previous) << "the longer blocks come first";
                    // The next block must start right here, which rules out gaps and overlaps.
                    // Seven frames in three shards give 0-2, 3-4 and 5-6; an empty block leaves
                    // next where it was.
                    next = block.first + block.Count();
                    smallest = std::min(smallest, block.Count());
                    largest = std::max(largest, block.Count());
                    previous = block.Count();
                }
                // With the starts checked in the loop, this end check proves that the blocks
                // together cover the range exactly.
                EXPECT_EQ(next, range.first + frames) << frames << " frames in " << count;
                EXPECT_LE(largest - smallest, 1) << frames << " frames in " << count;
            }
        }
    }
}

TEST(ClipPieces, TheShardSplitsTheFramesRangeWhenBothAreGiven) {
    const RenderOptions options =
        ParseOptions({"--duration", "4", "--fps", "25", "--frames", "10:19", "--shard", "2/3", "-o", "f_%04d.png"});
    // The clip has 4 x 25 = 100 frames, but the shard divides the ten frames 10 to 19 into 10-13,
    // 14-16 and 17-19. Shards count from zero, so 2/3 is the last of these.
    const FrameRange range = PieceRange(options.pieces, 100);
    EXPECT_EQ(range.first, 17);
    EXPECT_EQ(range.last, 19);
}

TEST(ClipPieces, RefusesPieceOptionsThatDoNotFit) {
    // Each case pairs a command line with a piece of text expected in its refusal. Ranges include
    // their last frame, so 0:240 asks for one frame too many in a clip whose frames are 0 to 239.
    const std::vector<test::RefusedCase> cases = {
        {{"--frames", "5", "-o", "f_%04d.png"}, "FIRST:LAST"},
        {{"--frames", "9:3", "-o", "f_%04d.png"}, "FIRST <= LAST"},
        {{"--frames", "-1:3", "-o", "f_%04d.png"}, "--frames"},
        {{"--frames", "0:240", "-o", "f_%04d.png"}, "frames are 0 to 239"},
        {{"--shard", "4/4", "-o", "f_%04d.png"}, "0 <= I < N"},
        {{"--shard", "0/0", "-o", "f_%04d.png"}, "--shard"},
        {{"--shard", "a/b", "-o", "f_%04d.png"}, "--shard"},
        {{"--shard", "0/2", "--time", "1", "-o", "a.png"}, "clip output"},
        {{"--start-number", "-3", "-o", "f_%04d.png"}, "--start-number"},
        {{"--start-number", "3", "-o", "a.mp4"}, "numbers the files of a PNG sequence"},
        {{"--skip-existing", "-o", "a.mp4"}, "a video is written whole"},
        {{"--skip-existing=yes", "-o", "f_%04d.png"}, "takes no value"},
        {{"--encode-frames", "f.png", "-o", "a.mp4"}, "with %d"},
        {{"--encode-frames", "f_%04d.png", "--time", "1", "-o", "a.png"}, "clip output"},
        {{"--encode-frames", "f_%04d.png", "-o", "a.mp4", "--contact-sheet", "s.png"}, "no contact sheet"},
    };
    test::ExpectRefused(cases);
}

// Takes the first list by value, so the caller's settings stay unchanged and can be reused for the
// next run.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Returns the times as the text that follows the seven characters of the prefix, in call order.
// Since each rendered frame shows up as a seek, the list tells which frames a run rendered and
// which it skipped.
std::vector<std::string> Seeks(const std::string& log) {
    std::vector<std::string> seeks;
    std::istringstream stream(log);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("SeekTo ", 0) == 0) seeks.push_back(line.substr(7));
    return seeks;
}

TEST(ClipPiecesTool, RendersOnlyItsFramesNamedByTheirPlaceInTheClipAndResumes) {
    test::TempDir dir;
    const std::string log = dir.File("calls.log");
    // These options stay the same for the render, the rerun and the joins. The start number 100
    // shifts the file names, so frame 4 of the clip is f_0104.png.
    const std::vector<std::string> common = {"--library", test::FakeEnginePath(), "--size", "64x36",   "--fps",
                                             "10",        "--duration",           "1",      "--quiet", "--start-number",
                                             "100"};
    auto args = [&](std::vector<std::string> more) {
        std::vector<std::string> all = common;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    test::RunResult run =
        test::RunTool(args({"--shard", "1/3", "-o", "f_%04d.png"}), dir.Path(), {"LUMIVO_FAKE_LOG=" + log});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Ten frames in three pieces: 0-3, 4-6, 7-9.
    EXPECT_EQ(Seeks(test::ReadText(log)), (std::vector<std::string>{"0.4000", "0.5000", "0.6000"}));
    // The shard's first frame is the clip's frame 4, so its file is 100 + 4 and not 100. Separate
    // pieces can therefore share a folder without their names colliding.
    for (const char* name : {"f_0104.png", "f_0105.png", "f_0106.png"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.File(name))) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.File("f_0103.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("f_0107.png")));

    // A rerun of the whole clip renders only what is not there yet.
    std::filesystem::remove(dir.File("f_0105.png"));
    // Without this the seeks of the first run could be counted as the rerun's.
    std::filesystem::remove(log);
    run = test::RunTool(args({"--skip-existing", "-o", "f_%04d.png"}), dir.Path(), {"LUMIVO_FAKE_LOG=" + log});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 0.4 and 0.6 are absent because their files survived from the shard; 0.5 is back because
    // f_0105.png was removed.
    EXPECT_EQ(Seeks(test::ReadText(log)), (std::vector<std::string>{"0.0000", "0.1000", "0.2000", "0.3000", "0.5000",
                                                                    "0.7000", "0.8000", "0.9000"}));

    // The join into a sequence moves the files under the output's names.
    run = test::RunTool(args({"--encode-frames", "f_%04d.png", "-o", "out/g_%03d.png"}), dir.Path());
    // The same join succeeds once the folder exists, which also shows that the refused attempt
    // left the source frames in place.
    EXPECT_NE(run.exitCode, 0) << "the output's folder does not exist";
    std::filesystem::create_directory(dir.File("out"));
    run = test::RunTool(args({"--encode-frames", "f_%04d.png", "-o", "out/g_%03d.png"}), dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The start number applies to the names read and the names written alike, so f_0100.png
    // becomes g_100.png.
    for (int i = 100; i < 110; ++i) {
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("out/g_" + std::to_string(i) + ".png"))) << i;
        EXPECT_FALSE(std::filesystem::exists(dir.File("f_0" + std::to_string(i) + ".png"))) << i;
    }
}

// A frame carries the fingerprint of everything that decided its pixels; --skip-existing
// keeps only frames with the render's own, whatever changed since.
TEST(ClipPiecesTool, SkipExistingRendersAgainEveryFrameMadeWithOtherSettingsOrFiles) {
    test::TempDir dir;
    const std::string log = dir.File("calls.log");
    const std::string picture = std::string(LUMIVO_TEST_IMAGES) + "/gray.png";
    const std::string other = std::string(LUMIVO_TEST_IMAGES) + "/rgba.png";
    // There is no --quiet here: the message about frames made again is read from run.err further
    // down.
    const std::vector<std::string> common = {
        "--library", test::FakeEnginePath(), "--size",   "64x36", "--fps",     "10", "--duration",
        "1",         "--background",         "back.png", "-o",    "f_%02d.png"};
    auto render = [&](std::vector<std::string> more) {
        std::vector<std::string> all = common;
        all.insert(all.end(), more.begin(), more.end());
        // Each count must cover one run alone. Removing a log that does not exist yet is no error,
        // so the first call works too.
        std::filesystem::remove(log);
        const test::RunResult run = test::RunTool(all, dir.Path(), {"LUMIVO_FAKE_LOG=" + log});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return std::make_pair(Seeks(test::ReadText(log)).size(), run);
    };
    // Pictures are swapped under a fixed name, so the command line stays identical and only the
    // file's contents can reveal the change.
    auto copy = [&](const std::string& from, const std::string& to) {
        std::filesystem::copy_file(from, dir.File(to), std::filesystem::copy_options::overwrite_existing);
    };
    copy(picture, "back.png");
    copy(picture, "tex.png");
    const std::vector<std::string> settings = {"--texture", "tex.png", "--count", "500"};
    ASSERT_EQ(render(settings).first, 10u);
    // Proves that matching frames are kept; otherwise a tool that renders everything each time
    // would pass the cases below.
    EXPECT_EQ(render(With(settings, {"--skip-existing"})).first, 0u) << "the same settings keep every frame";

    struct Change {
        const char* what;
        std::vector<std::string> settings;
        std::function<void()> files;
    };
    // Each entry changes one thing: the first an option with the files untouched, the others a
    // file with the options untouched. The copies happen when files() is called, not when the
    // table is built.
    const std::vector<Change> changes = {
        {"an option", {"--texture", "tex.png", "--count", "600"}, [] {}},
        {"the background's contents", settings, [&] { copy(other, "back.png"); }},
        {"a texture's contents", settings, [&] { copy(other, "tex.png"); }},
    };
    for (const Change& change : changes) {
        // The previous round may have left a swapped picture behind, so both are put back before
        // the new frames are made.
        copy(picture, "back.png");
        copy(picture, "tex.png");
        // Only frames 0 to 4 are made afresh; 5 to 9 remain from earlier. In the background's
        // round the next run thus meets five frames with the old picture and five made with count
        // 600, and must replace all ten.
        ASSERT_EQ(render(With(settings, {"--frames", "0:4"})).first, 5u) << change.what;
        change.files();
        const auto [rendered, run] = render(With(change.settings, {"--skip-existing"}));
        EXPECT_EQ(rendered, 10u) << change.what << " changed, yet old frames were kept";
        EXPECT_NE(run.err.find("f_00.png was made with other settings; rendering it again"), std::string::npos)
            << change.what << ": " << run.err;
    }
    // A frame without a fingerprint (one written before frames carried it) counts as made
    // otherwise; the files are as the last change left them.
    const test::RunResult plain = test::RunTool({"--size", "64x36", "--time", "0", "-o", "plain.png"}, dir.Path());
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The rename replaces the f_03.png that the last round rendered.
    std::filesystem::rename(dir.File("plain.png"), dir.File("f_03.png"));
    // The pictures and settings still match those of the last round, so the other nine frames are
    // kept and just the replaced one is rendered.
    EXPECT_EQ(render(With(settings, {"--skip-existing"})).first, 1u);
}

TEST(ClipPiecesTool, AJoinRefusesMissingOrMismatchedFramesAndWritesNothing) {
    test::TempDir dir;
    const std::vector<std::string> render = {"--library", test::FakeEnginePath(), "--size", "64x36",   "--fps",
                                             "10",        "--duration",           "1",      "--quiet", "-o",
                                             "f_%02d.png"};
    ASSERT_EQ(test::RunTool(render, dir.Path()).exitCode, 0);
    // Frame 7 stays missing for the rest of the test; the ranges joined below are chosen around
    // it.
    std::filesystem::remove(dir.File("f_07.png"));
    test::RunResult run = test::RunTool(
        {"--size", "64x36", "--fps", "10", "--duration", "1", "--encode-frames", "f_%02d.png", "-o", "clip.mp4"},
        dir.Path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("1 of the 10 frames to join are missing, the first f_07.png"), std::string::npos) << run.err;
    // The gap has to be found before any output is begun, so not even a partial video may remain.
    EXPECT_FALSE(std::filesystem::exists(dir.File("clip.mp4")));

    // Frames 0 to 6 stop short of the gap, so this join succeeds: only frames within the requested
    // range must exist. It leaves f_08.png and f_09.png for the next step.
    run = test::RunTool({"--size", "64x36", "--fps", "10", "--duration", "1", "--frames", "0:6", "--encode-frames",
                         "f_%02d.png", "-o", "clip_%02d.png"},
                        dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("clip_06.png")));

    // Both frames of 8:9 exist, so the join gets past the check for missing files and fails on the
    // height, 36 against 38.
    run = test::RunTool({"--size", "64x38", "--fps", "10", "--duration", "1", "--frames", "8:9", "--encode-frames",
                         "f_%02d.png", "-o", "clip.mp4"},
                        dir.Path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("f_08.png is 64x36, but the clip is 64x38"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("clip.mp4")));
}

} // namespace
} // namespace lumivo::cli
