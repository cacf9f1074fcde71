// Frames as the host gets them back: untouched where no particle is, composited where
// squares are, the same bytes every time and at any size.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cstring>
#include <vector>

#include "effect/LumivoBase.h"
#include "effect/TimeMapping.h"

namespace {

using lumivo::LumivoBase;

// Renders particles over a known background and compares the result with that background byte by
// byte. RenderAt is the usual path: it hands the system a pixel buffer, seeks, renders, and counts
// the pixels that differ from a copy taken before. Tests then look at the count, at single
// channels or at the whole buffer. The buffer has to be set before Render, since Render takes no
// arguments and writes to the frame set last.
std::vector<uint8_t> Background(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            // The channels change with x and y and wrap at 256, so a row written at the wrong
            // offset shows up as a difference.
            p[0] = uint8_t(x * 7);
            p[1] = uint8_t(y * 3);
            p[2] = uint8_t(x + y);
            // Alpha runs from 200 to 231 and is never 0, so an alpha zeroed by a square can be
            // told from the background.
            p[3] = uint8_t(200 + (x & 31));
        }
    return pixels;
}

struct Frame {
    std::vector<uint8_t> pixels;
    size_t changed = 0;
};

// The system gets a raw pointer into frame.pixels, so using the same system again needs a new
// SetOutputFrame first, which the next RenderAt call provides.
Frame RenderAt(LumivoBase& system, int width, int height, double t) {
    Frame frame{Background(width, height)};
    const std::vector<uint8_t> before = frame.pixels;
    system.SetOutputFrame(frame.pixels.data(), width, height, 0);
    system.SeekTo(t);
    system.Render();
    // Counts pixels, not bytes: a difference in any of the four channels adds one.
    for (size_t i = 0; i < before.size(); i += 4)
        if (std::memcmp(&before[i], &frame.pixels[i], 4) != 0) ++frame.changed;
    return frame;
}

TEST(Render, FrameWithoutLiveParticlesComesBackIdentical) {
    LumivoBase system;
    system.SetEffectType(1);
    const Frame frame = RenderAt(system, 64, 48, 0.0); // tick 0: every particle still waits
    EXPECT_EQ(frame.changed, 0u);
}

TEST(Render, ParticlesChangeTheFrameAndOnlyWhereTheyAre) {
    LumivoBase system;
    system.SetEffectType(0);
    const Frame frame = RenderAt(system, 160, 120, 1.0);
    EXPECT_GT(frame.changed, 0u);
    EXPECT_LT(frame.changed, 160u * 120u / 2);
}

TEST(Render, RowsStayPackedAtAnOddWidth) {
    LumivoBase system;
    system.SetEffectType(1);
    // A row is 801 x 4 = 3204 bytes. At tick 0 nothing is drawn, so row padding carried into the
    // host's buffer would be the thing that breaks equality.
    const Frame frame = RenderAt(system, 801, 20, 0.0);
    EXPECT_EQ(frame.pixels, Background(801, 20));
}

TEST(Render, AdditiveSquaresZeroTheAlphaTheyCover) {
    LumivoBase system;
    system.SetEffectType(1); // Fountain, additive
    const std::vector<uint8_t> before = Background(200, 150);
    const Frame frame = RenderAt(system, 200, 150, 1.5);
    ASSERT_GT(frame.changed, 0u);
    // Only the three colour bytes select a pixel here; one whose alpha alone changed is passed
    // over. Additive blending can only brighten, so no colour may fall below the background.
    for (size_t i = 0; i < before.size(); i += 4)
        if (std::memcmp(&before[i], &frame.pixels[i], 3) != 0) {
            EXPECT_EQ(frame.pixels[i + 3], 0);
            for (int c = 0; c < 3; ++c)
                EXPECT_GE(frame.pixels[i + c], before[i + c]);
        }
}

TEST(Render, WithoutPixelsTheHostSeesNothingAndTheWorkAreaGetsTheFrame) {
    LumivoBase system;
    system.SetEffectType(0);
    system.SetOutputFrame(nullptr, 100, 80, 0);
    system.SeekTo(1.0);
    system.Render();
    const uint8_t* work = system.WorkPixels();
    ASSERT_NE(work, nullptr);
    size_t covered = 0;
    for (size_t i = 0; i < size_t(100) * 80 * 4; ++i)
        covered += work[i] != 0;
    EXPECT_GT(covered, 0u);
}

TEST(Render, SameFrameSameBytesAcrossRunsAndWorkerCounts) {
    std::vector<uint8_t> reference;
    // The limit lasts for one loop pass. The first run with one worker sets the reference, and the
    // later runs, each on a new system, have to match it.
    for (int workers : {1, 3, 8}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, workers);
        for (int run = 0; run < 2; ++run) {
            LumivoBase system;
            system.SetEffectType(6);
            const Frame frame = RenderAt(system, 320, 240, 0.4);
            if (reference.empty()) reference = frame.pixels;
            EXPECT_EQ(frame.pixels, reference) << workers << " workers";
        }
    }
}

TEST(Render, ExportAtAnotherSizeAfterPreviewStillDrawsParticles) {
    LumivoBase system;
    system.SetEffectType(0);
    const Frame preview = RenderAt(system, 160, 120, 1.0);
    ASSERT_GT(preview.changed, 0u);
    // The time is the same as for the preview, so the seek stays in the same tick. The particles
    // have to survive the change of device size without being stepped again.
    const Frame exported = RenderAt(system, 320, 240, 1.0);
    EXPECT_GT(exported.changed, preview.changed);
    EXPECT_EQ(system.DeviceWidth(), 320);
    // An engine that never saw the preview size gives the same bytes, so the earlier size leaves
    // no trace.
    LumivoBase fresh;
    fresh.SetEffectType(0);
    EXPECT_EQ(RenderAt(fresh, 320, 240, 1.0).pixels, exported.pixels);
}

TEST(Render, UnusableFrameSizesRenderNothing) {
    LumivoBase system;
    system.SetEffectType(0);
    for (auto [w, h] : {std::pair{0, 100}, std::pair{100, -3}}) {
        system.SetOutputFrame(nullptr, w, h, 0);
        system.SeekTo(1.0);
        system.Render();
    }
    // The buffer holds 16 bytes while a row of this frame would take 80000, so Render must refuse
    // the width before it writes.
    std::vector<uint8_t> big(16, 7);
    system.SetOutputFrame(big.data(), 20000, 1, 0);
    system.Render();
    EXPECT_EQ(big, std::vector<uint8_t>(16, 7));
}

TEST(Render, FadeFactorZeroLeavesNormalBlendColoursAlone) {
    LumivoBase system;
    system.SetEffectType(0);
    system.SetDuration(1.0);
    const Frame frame = RenderAt(system, 160, 120, 1.0); // end of the duration: fade 0
    EXPECT_EQ(system.FadeFactor(), 0.0f);
    // Only colours are compared; this test makes no promise about alpha.
    const std::vector<uint8_t> before = Background(160, 120);
    for (size_t i = 0; i < before.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(frame.pixels[i + c], before[i + c]);
}

} // namespace
