// Described effects through the particle system: the frame shows each particle where
// and as the description says.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect/LumivoBase.h"

namespace lumivo {
namespace {

struct Picture {
    std::vector<uint8_t> Pixels;
    int Width, Height;
    const uint8_t* At(int x, int y) const { return &Pixels[(size_t(y) * Width + x) * 4]; }
};

Picture Render(LumivoBase& system, int width, int height, double t) {
    Picture p{std::vector<uint8_t>(size_t(width) * height * 4, 0), width, height};
    for (size_t i = 3; i < p.Pixels.size(); i += 4)
        p.Pixels[i] = 255;
    system.SetOutputFrame(p.Pixels.data(), width, height, 0);
    system.SeekTo(t);
    system.Render();
    return p;
}

bool Describe(LumivoBase& system, const std::string& text, std::string* message = nullptr) {
    std::string line;
    const bool ok = system.SetEffectDescription(text.data(), int32_t(text.size()), nullptr, &line) == 0;
    if (message) *message = line;
    EXPECT_TRUE(ok || message) << line;
    return ok;
}

TEST(DescribedRender, OneStillParticleIsDrawnAtItsOriginInItsColour) {
    LumivoBase system;
    system.SetAspectRatio(4, 3);
    ASSERT_TRUE(Describe(system, R"({"lumivo_effect": 1, "origin": [0.25, 0.75], "emitters": [{
        "bursts": [[0, 1]], "life": [10, 10], "speed": [0, 0], "size": 0.1, "color": "#ff0000"}]})"));
    const Picture p = Render(system, 160, 120, 1.0);
    const uint8_t* centre = p.At(40, 90); // the host's bytes: blue, green, red, alpha
    EXPECT_EQ(centre[2], 255);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(p.At(80, 60)[2], 0);
    // With an image, the image's texels are tinted by the colour.
    ASSERT_TRUE(Describe(system, R"({"lumivo_effect": 1, "origin": [0.25, 0.75], "emitters": [{
        "bursts": [[0, 1]], "life": [10, 10], "speed": [0, 0], "size": 0.1, "color": "#ff0000",
        "images": ["particle-2.PNG"]}]})"));
    const Picture q = Render(system, 160, 120, 1.0);
    EXPECT_GT(q.At(40, 90)[2], 200);
    EXPECT_EQ(q.At(40, 90)[1], 0);
    EXPECT_EQ(q.At(40, 90)[0], 0);
}

// Trails, stretch, sub-emitters, a floor, two blends and motion blur at once.
constexpr const char* kLook = R"({"lumivo_effect": 1, "seed": 5, "origin": [0.5, 0.7],
  "motion_blur": {"shutter_angle": 180, "samples": 4},
  "emitters": [
    {"rate": 60, "life": [0.6, 1.2], "speed": [0.3, 0.7], "spread": 70, "gravity": [0, -0.6],
     "floor": {"y": 0.95, "bounce": 0.6}, "size": 0.04, "color": [[0, "#ffffff"], [1, "#ff6020"]],
     "trail": {"length": 0.15, "count": 4}, "on_death": {"emitter": 1, "count": 4}},
    {"life": [0.3, 0.5], "speed": [0.1, 0.3], "spread": 360, "stretch": 0.1, "size": 0.02, "blend": "normal",
     "color": "#40a0ff", "images": ["particle-2.PNG"]}]})";

TEST(DescribedRender, FramesAreTheSameBytesInAnySeekOrderAndOnAnyNumberOfWorkers) {
    const std::vector<double> times = {0.9, 1.0, 1.0333, 2.5, 0.5, 3600.0, 1.0};
    std::vector<Picture> fresh;
    for (double t : times) {
        LumivoBase system;
        ASSERT_TRUE(Describe(system, kLook));
        fresh.push_back(Render(system, 96, 64, t));
    }
    EXPECT_NE(fresh[1].Pixels, fresh[2].Pixels);
    for (size_t workers : {1u, 2u, 7u}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, workers);
        LumivoBase system;
        ASSERT_TRUE(Describe(system, kLook));
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_EQ(Render(system, 96, 64, times[i]).Pixels, fresh[i].Pixels) << times[i] << " on " << workers;
    }
}

// A seamless look with the host's duration: every frame of the first cycle comes back
// byte for byte one and two cycles later, in whatever order the frames are asked for.
TEST(DescribedRender, SeamlessLoopsRepeatFrameForFrame) {
    std::string look = kLook;
    look.replace(look.find("\"seed\": 5,"), 10, "\"seed\": 5, \"loop\": \"seamless\",");
    LumivoBase first, later;
    for (LumivoBase* s : {&first, &later}) {
        ASSERT_TRUE(Describe(*s, look));
        s->SetDuration(3.0);
    }
    for (double t : {0.0, 1.0 / 30.0, 0.5, 2.9, 1.25}) {
        const Picture a = Render(first, 96, 64, t);
        EXPECT_EQ(Render(later, 96, 64, t + 6.0).Pixels, a.Pixels) << t;
        EXPECT_EQ(Render(later, 96, 64, t + 3.0).Pixels, a.Pixels) << t;
    }
}

TEST(DescribedRender, ADescriptionTakesEffectAtTheNextSeek) {
    LumivoBase system;
    ASSERT_TRUE(Describe(system, kLook)); // with motion blur, which Render evaluates
    std::vector<uint8_t> frame(96 * 64 * 4, 77);
    system.SetOutputFrame(frame.data(), 96, 64, 0);
    EXPECT_EQ(system.Render(), 0);
    EXPECT_EQ(frame, std::vector<uint8_t>(96 * 64 * 4, 77)) << "nothing drawn before the seek";
    LumivoBase fresh;
    ASSERT_TRUE(Describe(fresh, kLook));
    EXPECT_EQ(Render(system, 96, 64, 1.5).Pixels, Render(fresh, 96, 64, 1.5).Pixels);
}

TEST(DescribedRender, MotionBlurAveragesOverTheShutterInLinearLight) {
    const std::string still = R"({"lumivo_effect": 1, "motion_blur": {"shutter_angle": 360, "samples": 8},
        "emitters": [{"bursts": [[0, 1]], "life": [10, 10], "speed": [0, 0], "size": 0.2, "color": "#80c0ff"}]})";
    std::string unblurred = still;
    unblurred.replace(unblurred.find("\"motion_blur\""), 52, "");
    LumivoBase a, b;
    ASSERT_TRUE(Describe(a, still));
    ASSERT_TRUE(Describe(b, unblurred));
    // What does not move is the same with and without blur: the average of equal frames.
    EXPECT_EQ(Render(a, 64, 48, 1.0).Pixels, Render(b, 64, 48, 1.0).Pixels);
    // A moving particle is smeared along its way: more pixels change, each less.
    std::string moving = still;
    moving.replace(moving.find("\"speed\": [0, 0]"), 15, "\"speed\": [3, 3], \"direction\": 0");
    std::string sharp = moving;
    sharp.replace(sharp.find("\"motion_blur\""), 52, "");
    LumivoBase c, d;
    ASSERT_TRUE(Describe(c, moving));
    ASSERT_TRUE(Describe(d, sharp));
    const Picture blurred = Render(c, 64, 48, 0.05), plain = Render(d, 64, 48, 0.05);
    size_t litBlurred = 0, litPlain = 0;
    for (size_t i = 0; i < blurred.Pixels.size(); i += 4) {
        litBlurred += blurred.Pixels[i] > 0;
        litPlain += plain.Pixels[i] > 0;
    }
    EXPECT_GT(litBlurred, litPlain + litPlain / 4);
    // Halving the frame rate doubles the shutter: a longer smear. And a backward seek gives
    // the frame of a fresh engine.
    ASSERT_EQ(c.SetFrameRate(15, 1), 0);
    const Picture slow = Render(c, 64, 48, 0.05);
    EXPECT_NE(slow.Pixels, blurred.Pixels);
    Render(c, 64, 48, 0.5);
    EXPECT_EQ(Render(c, 64, 48, 0.05).Pixels, slow.Pixels);
}

} // namespace
} // namespace lumivo
