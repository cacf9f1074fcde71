// The described-effect model as a pure function of time: the same sprites in any seek
// order, with or without the states playback keeps, on any number of workers; a
// seamless loop repeats exactly; births fall between frames; a frame rate changes nothing.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "describe/DescribedEffect.h"
#include "describe/DescriptionReader.h"

namespace lumivo::describe {
namespace {

// Everything the model does at once: shapes, schedule curves, bursts, sub-emitters,
// forces, a floor and a kill line, trails, curves, stretch.
constexpr const char* kBusy = R"({ "lumivo_effect": 1, "seed": 11, "origin": [0.5, 0.6],
  "emitters": [
    { "shape": {"line": {"to": [0.3, 0]}}, "rate": [[0, 80], [3, 200], [5, 40]], "bursts": [[1.25, 50]],
      "life": [0.5, 2], "speed": [0.2, 0.6], "spread": 120, "gravity": [0, -0.8], "drag": 0.3, "wind": [0.1, 0],
      "turbulence": {"strength": 0.5, "scale": 0.3, "evolution": 0.4, "octaves": 2},
      "floor": {"y": 0.9, "bounce": 0.5, "friction": 0.1}, "size": [[0, 0.01], [1, 0.03]],
      "opacity": [[0, 0], [0.2, 1], [1, 0]], "color": [[0, "#ffffff"], [1, "#ff4000"]], "color_random": 0.3,
      "rotation": [0, 360], "spin": [-90, 90], "on_death": {"emitter": 1, "count": 3, "inherit_velocity": 0.2} },
    { "life": [0.2, 0.6], "speed": [0.05, 0.2], "spread": 360, "kill_below": 0.95, "stretch": 0.05,
      "attractors": [{"at": [0.5, 0.5], "strength": 0.5, "radius": 0.4}], "trail": {"length": 0.1, "count": 3} },
    { "shape": {"circle": {"radius": 0.1, "edge": true}}, "rate": 30, "max_particles": 20, "life": [1, 3],
      "speed": [0, 0.1], "size_random": 0.5 } ] })";

EffectDescription Read(const std::string& text) {
    EffectDescription d;
    std::string message;
    EXPECT_TRUE(ReadDescription(text, &d, &message)) << message;
    return d;
}

std::vector<uint8_t> Bytes(DescribedEffect& model, double t) {
    std::vector<DescribedSprite> sprites;
    std::vector<SpriteBatch> batches;
    model.Evaluate(t, &sprites, &batches);
    std::vector<uint8_t> out(sprites.size() * sizeof(DescribedSprite) + batches.size() * sizeof(SpriteBatch));
    if (!sprites.empty()) std::memcpy(out.data(), sprites.data(), sprites.size() * sizeof(DescribedSprite));
    if (!batches.empty())
        std::memcpy(out.data() + sprites.size() * sizeof(DescribedSprite), batches.data(),
                    batches.size() * sizeof(SpriteBatch));
    return out;
}

EffectLayout Layout(double duration = 0.0) {
    EffectLayout layout;
    layout.Aspect = 16.0f / 9.0f;
    layout.Duration = duration;
    return layout;
}

TEST(DescribedEffect, AnySeekOrderAndPlaybackGiveTheSameSprites) {
    const EffectDescription d = Read(kBusy);
    std::vector<double> times;
    for (int f = 0; f <= 150; ++f)
        times.push_back(f / 30.0);
    times.push_back(3600.0);
    times.push_back(1.25); // the burst's own time
    std::vector<std::vector<uint8_t>> fresh;
    for (double t : times) {
        DescribedEffect model(d, Layout());
        fresh.push_back(Bytes(model, t));
    }
    EXPECT_GT(fresh[90].size(), 100 * sizeof(DescribedSprite));
    // Playback forwards (the kept states), then shuffled seeks on one model.
    DescribedEffect playback(d, Layout());
    for (size_t i = 0; i < times.size(); ++i)
        ASSERT_EQ(Bytes(playback, times[i]), fresh[i]) << "playback at " << times[i];
    std::vector<size_t> order(times.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    DescribedEffect seeking(d, Layout());
    for (size_t i : order)
        ASSERT_EQ(Bytes(seeking, times[i]), fresh[i]) << "seek to " << times[i];
}

TEST(DescribedEffect, WorkerCountsGiveTheSameSprites) {
    const EffectDescription d = Read(kBusy);
    std::vector<std::vector<uint8_t>> runs;
    for (size_t workers : {1u, 2u, 7u}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, workers);
        DescribedEffect model(d, Layout());
        std::vector<uint8_t> all;
        for (double t : {0.5, 2.0, 2.1, 4.0, 1.0}) {
            const std::vector<uint8_t> b = Bytes(model, t);
            all.insert(all.end(), b.begin(), b.end());
        }
        runs.push_back(all);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

TEST(DescribedEffect, SeamlessLoopRepeatsFromTheFirstCycle) {
    std::string text = kBusy;
    text.replace(text.find("\"seed\": 11,"), 11, "\"seed\": 11, \"loop\": \"seamless\",");
    const EffectDescription d = Read(text);
    const double duration = 4.0;
    DescribedEffect model(d, Layout(duration));
    DescribedEffect later(d, Layout(duration));
    for (double t : {0.0, 0.01, 0.5, 1.25, 2.0, 3.99}) {
        const std::vector<uint8_t> first = Bytes(model, t);
        EXPECT_EQ(first, Bytes(later, t + duration)) << t;
        EXPECT_EQ(first, Bytes(later, t + 7 * duration)) << t;
        if (t == 0.0) {
            EXPECT_GT(first.size(), 50 * sizeof(DescribedSprite)) << "particles born before 0 show at 0";
        }
    }
}

// A point emitter crossing the picture in 0.5 s at 300 births per second with no speed:
// the particles lie evenly along its way, not in clumps at the frames.
TEST(DescribedEffect, BirthsBetweenFramesLieEvenlyAlongAMovingEmitter) {
    const EffectDescription d = Read(R"({"lumivo_effect": 1, "emitters": [{"rate": 300, "life": [5, 5],
        "speed": [0, 0], "size": 0.01}]})");
    EffectLayout layout = Layout();
    layout.Path = {PathKey{0.0, 0.1f, 0.5f}, PathKey{0.5, 0.9f, 0.5f}};
    DescribedEffect model(d, layout);
    std::vector<DescribedSprite> sprites;
    std::vector<SpriteBatch> batches;
    for (double t = 0.0; t < 0.55; t += 1.0 / 30.0) // played at 30 fps first
        model.Evaluate(t, &sprites, &batches);
    model.Evaluate(0.5, &sprites, &batches);
    ASSERT_EQ(sprites.size(), 150u);
    std::vector<float> xs;
    for (const DescribedSprite& s : sprites)
        xs.push_back(s.Center.x);
    std::sort(xs.begin(), xs.end());
    const float expected = (0.8f * layout.Aspect) / 150.0f;
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i] - xs[i - 1], expected, expected * 0.01f) << i;
}

// The same time after playback at 24, 30 or 60 frames a second: the same sprites.
TEST(DescribedEffect, MotionDoesNotDependOnTheFrameRate) {
    const EffectDescription d = Read(kBusy);
    std::vector<std::vector<uint8_t>> at2;
    for (int fps : {24, 30, 60}) {
        DescribedEffect model(d, Layout());
        for (int f = 0; f < 2 * fps; ++f)
            Bytes(model, double(f) / fps);
        at2.push_back(Bytes(model, 2.0));
    }
    EXPECT_EQ(at2[0], at2[1]);
    EXPECT_EQ(at2[0], at2[2]);
}

// A smaller count keeps a subset of the same particles, drawn where they were.
TEST(DescribedEffect, ScaledCountKeepsTheSameParticles) {
    const EffectDescription d = Read(R"({"lumivo_effect": 1, "emitters": [{"rate": 200, "bursts": [[0.5, 40]],
        "life": [1, 2], "speed": [0.1, 0.5], "spread": 360}]})");
    EffectLayout half = Layout();
    half.CountScale = 0.5;
    DescribedEffect full(d, Layout()), scaled(d, half);
    std::vector<DescribedSprite> a, b;
    std::vector<SpriteBatch> batches;
    full.Evaluate(1.5, &a, &batches);
    scaled.Evaluate(1.5, &b, &batches);
    EXPECT_GT(b.size(), a.size() * 35 / 100);
    EXPECT_LT(b.size(), a.size() * 65 / 100);
    for (const DescribedSprite& s : b)
        EXPECT_TRUE(std::any_of(a.begin(), a.end(),
                                [&](const DescribedSprite& o) { return std::memcmp(&o, &s, sizeof s) == 0; }));
}

// A floor holds particles above it, a kill line ends them there, and each death there
// releases its sub-emitter's particles where it happened.
TEST(DescribedEffect, FloorsKillLinesAndDeathsActWhereTheySay) {
    const EffectDescription d = Read(R"({"lumivo_effect": 1, "origin": [0.3, 0.2], "emitters": [
        {"rate": 100, "life": [3, 3], "speed": [0.2, 0.4], "spread": 90, "gravity": [0, -2],
         "floor": {"y": 0.8, "bounce": 0.5}, "size": 0.01},
        {"offset": [0.4, 0], "rate": 100, "life": [3, 3], "speed": [0, 0.1], "spread": 90, "gravity": [0, -2],
         "kill_below": 0.7, "size": 0.01, "on_death": {"emitter": 2, "count": 2, "inherit_velocity": 0}},
        {"life": [0.2, 0.2], "speed": [0, 0], "size": 0.01}]})");
    DescribedEffect model(d, Layout());
    std::vector<DescribedSprite> sprites;
    std::vector<SpriteBatch> batches;
    model.Evaluate(2.5, &sprites, &batches);
    ASSERT_EQ(batches.size(), 3u);
    ASSERT_GT(batches[0].Count, 100u);
    for (uint32_t i = 0; i < batches[0].Count; ++i)
        EXPECT_GE(sprites[batches[0].First + i].Center.y, 0.2f - 1e-3f); // the floor at 0.8 from the top
    for (uint32_t i = 0; i < batches[1].Count; ++i)
        EXPECT_GE(sprites[batches[1].First + i].Center.y, 0.3f); // nothing below the kill line
    // Children stand still where their parents crossed the line (within a tick's fall).
    ASSERT_GT(batches[2].Count, 10u);
    for (uint32_t i = 0; i < batches[2].Count; ++i) {
        EXPECT_LT(sprites[batches[2].First + i].Center.y, 0.3f);
        EXPECT_GT(sprites[batches[2].First + i].Center.y, 0.27f);
    }
    EXPECT_EQ(batches[2].Count % 2, 0u); // two for each death
}

// An image shape emits from its opaque pixels only, the image centred on the emitter.
TEST(DescribedEffect, ImageShapesEmitFromTheirPixels) {
    EffectDescription d = Read(R"({"lumivo_effect": 1, "origin": [0.5, 0.5], "emitters": [{"rate": 500,
        "shape": {"image": {"file": "mask.png", "size": [0.4, 0.2]}}, "life": [2, 2], "speed": [0, 0]}]})");
    d.Emitters[0].EmitShape.Points = {{0.125f, 0.25f}, {0.875f, 0.75f}}; // as the engine reads them from the file
    DescribedEffect model(d, Layout());
    std::vector<DescribedSprite> sprites;
    std::vector<SpriteBatch> batches;
    model.Evaluate(1.0, &sprites, &batches);
    ASSERT_GT(sprites.size(), 400u);
    const float cx = 0.5f * Layout().Aspect, cy = 0.5f;
    size_t first = 0;
    for (const DescribedSprite& s : sprites) {
        const bool a = std::fabs(s.Center.x - (cx - 0.15f)) < 1e-5f && std::fabs(s.Center.y - (cy + 0.05f)) < 1e-5f;
        const bool b = std::fabs(s.Center.x - (cx + 0.15f)) < 1e-5f && std::fabs(s.Center.y - (cy - 0.05f)) < 1e-5f;
        EXPECT_TRUE(a || b) << s.Center.x << ", " << s.Center.y;
        first += a;
    }
    EXPECT_GT(first, sprites.size() / 3);
    EXPECT_LT(first, sprites.size() * 2 / 3);
}

} // namespace
} // namespace lumivo::describe
