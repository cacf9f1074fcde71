// The OBS source's render thread, driven as OBS's video thread drives it: the frames handed
// over are the engine's layer at each frame's time, whatever the worker count; a frame not yet
// finished is never waited for but counted; recipes, clocks and destruction arrive at any
// moment (the sanitizer builds run these too).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FrameProducer.h"
#include "ModulePaths.h"
#include "TransparentLayer.h"
#include "base/Utf8.h"

namespace lumivo::obs {
namespace {

constexpr int kWidth = 192, kHeight = 108;

const host::EngineLibrary& Library() {
    static const auto library = host::EngineLibrary::Open(LUMIVO_LIBRARY_PATH, host::EngineLibrary::Unload::Never);
    return *library;
}

std::wstring MediaImage(const std::wstring& name) {
    const auto found = host::FindInDirectory(LUMIVO_TEST_MEDIA_DIR, text::WideToUtf8Lossy(name));
    if (!found) throw std::runtime_error("no such image in the test media");
    return text::Utf8ToWideLossy(found->string());
}

Recipe SnowRecipe(int threads = 2) {
    Recipe recipe;
    recipe.engine.preset = 4;
    recipe.engine.width = kWidth;
    recipe.engine.height = kHeight;
    recipe.engine.aspect = {16, 9};
    recipe.engine.duration = 3.0;
    recipe.threads = threads;
    return recipe;
}

Clock ThirtyFps(uint64_t epoch = 1, double baseTime = 0.5) {
    Clock clock;
    clock.epoch = epoch;
    clock.baseTime = baseTime;
    clock.step = 1.0 / 30.0;
    clock.frameSeconds = 1.0 / 30.0;
    return clock;
}

// Frame `frame` itself, as OBS at the frame before it would next take it (the worker renders
// the frames after the one OBS draws); empty if it never comes.
std::vector<uint8_t> TakeExactly(FrameProducer& producer, const Clock& clock, int64_t frame) {
    std::vector<uint8_t> taken;
    producer.Advance(clock, frame - 1);
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const auto handed = producer.Take(clock.epoch, frame, [&](const uint8_t* pixels, int width, int height) {
            taken.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        });
        if (handed == frame) return taken;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

std::vector<uint8_t> Oracle(const Recipe& recipe, double time) {
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4), scratch;
    host::PreparedEngine prepared = host::BringUpEngine(Library(), recipe.engine, frame.data(), MediaImage);
    prepared.engine->SeekTo(time);
    host::RenderLayer(*prepared.engine, frame.data(), size_t(kWidth) * kHeight, scratch, host::LayerSpace::Linear);
    return frame;
}

TEST(ObsFrameProducer, HandsOverTheEnginesLayerAtEachFramesTimeForEveryThreadCount) {
    const Clock clock = ThirtyFps(1, 0.75);
    for (int threads : {1, 4}) {
        FrameProducer producer(Library(), MediaImage);
        producer.SetRecipe(SnowRecipe(threads));
        // Consecutive frames, then a jump forward.
        for (int64_t frame : {1, 2, 3, 40}) {
            EXPECT_EQ(TakeExactly(producer, clock, frame), Oracle(SnowRecipe(), clock.TimeOf(frame)))
                << "frame " << frame << ", " << threads << " threads";
        }
        // A new clock that goes back in the effect's time (a restart, a new speed).
        Clock back = ThirtyFps(2, 0.1);
        back.baseFrame = 41;
        EXPECT_EQ(TakeExactly(producer, back, 44), Oracle(SnowRecipe(), back.TimeOf(44))) << threads << " threads";
        EXPECT_TRUE(producer.Error().empty());
    }
}

TEST(ObsFrameProducer, ALateFrameIsNotWaitedForButCountedAndTheNewestFinishedOneIsHandedOver) {
    FrameProducer producer(Library(), MediaImage);
    producer.SetRecipe(SnowRecipe());
    const Clock clock = ThirtyFps();
    ASSERT_FALSE(TakeExactly(producer, clock, 5).empty());

    // Paused, the worker renders nothing more: frame 100 cannot be ready.
    producer.SetPaused(true);
    producer.Advance(clock, 100);
    const uint64_t lateBefore = producer.Stats().late;
    int handedWidth = 0;
    const auto handed = producer.Take(clock.epoch, 100, [&](const uint8_t*, int width, int) { handedWidth = width; });
    ASSERT_TRUE(handed.has_value());
    EXPECT_GE(*handed, 5);
    EXPECT_LT(*handed, 100);
    EXPECT_EQ(handedWidth, kWidth);
    // Drawn twice (preview and program) it is still one late frame.
    producer.Take(clock.epoch, 100, [](const uint8_t*, int, int) {});
    EXPECT_EQ(producer.Stats().late, lateBefore + 1);

    // A new epoch (a restart) shares nothing with the old one.
    const Clock restarted = ThirtyFps(2, 0.0);
    producer.Advance(restarted, 101);
    EXPECT_FALSE(producer.Take(restarted.epoch, 101, [](const uint8_t*, int, int) { FAIL(); }).has_value());
    producer.SetPaused(false);
    EXPECT_EQ(TakeExactly(producer, restarted, 103), Oracle(SnowRecipe(), restarted.TimeOf(103)));
}

TEST(ObsFrameProducer, AnEngineThatCannotBeBroughtUpIsReportedAndNothingIsHandedOver) {
    FrameProducer producer(Library(), MediaImage);
    Recipe recipe = SnowRecipe();
    recipe.engine.width = 20000; // beyond the device's limit
    producer.SetRecipe(recipe);
    producer.Advance(ThirtyFps(), 0);
    std::string error;
    for (int attempt = 0; attempt < 2000 && error.empty(); ++attempt) {
        error = producer.Error();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(error.find("engine initialisation failed"), std::string::npos) << error;
    EXPECT_FALSE(producer.Take(1, 0, [](const uint8_t*, int, int) { FAIL(); }).has_value());

    // Mended, it renders again.
    producer.SetRecipe(SnowRecipe());
    EXPECT_FALSE(TakeExactly(producer, ThirtyFps(), 3).empty());
    EXPECT_TRUE(producer.Error().empty());
}

TEST(ObsFrameProducer, RecipesClocksAndDestructionAtAnyMomentLeaveNothingBehind) {
    for (int round = 0; round < 6; ++round) {
        FrameProducer producer(Library(), MediaImage);
        for (int change = 0; change < 4; ++change) {
            Recipe recipe = SnowRecipe(1 + (round + change) % 4);
            recipe.engine.preset = (round + change) % 7;
            producer.SetRecipe(recipe);
            producer.Advance(ThirtyFps(uint64_t(change + 1)), change * 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
            producer.Take(uint64_t(change + 1), change * 10, [](const uint8_t*, int, int) {});
        }
        if (round % 2) producer.SetRecipe(std::nullopt);
        // Destroyed while a render may be in progress.
    }
}

} // namespace
} // namespace lumivo::obs
