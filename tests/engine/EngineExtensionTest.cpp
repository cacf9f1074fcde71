// Our extension as hosts meet it: GetLumivoEngineExt answers only for live engines of
// this library, a host that never asks (or clears its path) gets the bytes it always
// got, and a path changes frames as a moving emitter should, also through dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/LumivoEngine.h"
#include "lumivo/ILumivoEngineExt.h"

namespace {

using Frame = std::vector<unsigned char>;

constexpr int kWidth = 160, kHeight = 90;

uint64_t Fnv1a(uint64_t hash, const Frame& bytes) {
    for (unsigned char b : bytes) {
        hash ^= b;
        hash *= 1099511628211ull;
    }
    return hash;
}

// A host's frame with a pattern in it, so that blending over it shows.
void Fill(Frame& frame) {
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i * 7 + (i / (kWidth * 4)) * 13);
}

// Particles without images (a name no media search finds): plain squares, so that the
// frames depend on the simulation and the draw alone, not on the media files.
void Prepare(ILumivoEngine* engine, int32_t preset, Frame& frame) {
    engine->SetEffectType(preset);
    engine->SetAspectRatio(16, 9);
    EffectSettings settings;
    engine->GetSettings(&settings);
    settings.Texture0 = settings.Texture1 = settings.Texture2 = L"no-such-sprite.png";
    engine->SetSettings(&settings);
    engine->SetDuration(10.0);
    engine->SetOutputFrame(frame.data(), kWidth, kHeight, 0);
}

// Frames at four times (the last a backward seek), hashed together.
uint64_t FramesHash(ILumivoEngine* engine, Frame& frame) {
    uint64_t hash = 1469598103934665603ull;
    for (double t : {1.3, 4.0, 9.8, 2.0}) {
        Fill(frame);
        engine->SeekTo(t);
        engine->Render();
        hash = Fnv1a(hash, frame);
    }
    return hash;
}

// What these frames were before the extension existed (the library of the commit before
// it, through the public interface only).
const uint64_t kFramesBeforeTheExtension[7] = {
    0xe4bc43042d20f28bull, 0x804d441a07f10418ull, 0x4a6085ef1ee206caull, 0xf209ec920db7a2e8ull,
    0x3763ef69dc1c2ec3ull, 0xb60953e3100237c5ull, 0x15b959e093653656ull,
};

TEST(EngineExtension, HostsThatNeverAskOrClearTheirPathGetTheBytesOfBefore) {
    for (int32_t preset = 0; preset < 7; ++preset) {
        Frame frame(size_t(kWidth) * kHeight * 4);
        lumivo::LumivoEngine never;
        Prepare(&never, preset, frame);
        EXPECT_EQ(FramesHash(&never, frame), kFramesBeforeTheExtension[preset]) << "preset " << preset;

        lumivo::LumivoEngine cleared;
        Prepare(&cleared, preset, frame);
        ILumivoEngineExt* ext = GetLumivoEngineExt(&cleared);
        ASSERT_NE(ext, nullptr);
        const LumivoPathKey keys[2] = {{0.0, 0.1f, 0.1f}, {3.0, 0.9f, 0.5f}};
        ASSERT_EQ(ext->SetEmitterPath(keys, 2, lumivo::PATH_SMOOTH), 0);
        Fill(frame);
        cleared.SeekTo(5.0);
        ASSERT_EQ(ext->SetEmitterPath(nullptr, 0, lumivo::PATH_LINEAR), 0);
        EXPECT_EQ(FramesHash(&cleared, frame), kFramesBeforeTheExtension[preset]) << "preset " << preset;

        // A description shown for a while and cleared: the preset comes back as it always was.
        lumivo::LumivoEngine described;
        Prepare(&described, preset, frame);
        ILumivoEngineExt* ext2 = GetLumivoEngineExt(&described);
        const char text[] = R"({"lumivo_effect": 1, "emitters": [{"rate": 50, "size": 0.05}]})";
        ASSERT_EQ(ext2->SetEffectDescription(text, int32_t(sizeof text - 1), nullptr, nullptr, 0), 0);
        Fill(frame);
        described.SeekTo(5.0);
        described.Render();
        ASSERT_EQ(ext2->SetEffectDescription(nullptr, 0, nullptr, nullptr, 0), 0);
        EXPECT_EQ(FramesHash(&described, frame), kFramesBeforeTheExtension[preset]) << "preset " << preset;
    }
}

// Fountain at 1.3 s with twice its particles: at its own pace the frame is that of its own
// count (the extra particles wait their turn for 20 s); paced at 2 it is denser. A pace of 1
// is the specified release, and a share out of range changes nothing.
TEST(EngineExtension, ReleasePaceMakesAScaledCountShowFromTheStart) {
    const auto frameAt = [](int32_t count, double pace, int32_t expected) {
        Frame frame(size_t(kWidth) * kHeight * 4);
        lumivo::LumivoEngine engine;
        Prepare(&engine, 1, frame);
        EffectSettings settings;
        engine.GetSettings(&settings);
        settings.ParticleCount = count;
        engine.SetSettings(&settings);
        ILumivoEngineExt* ext = GetLumivoEngineExt(&engine);
        EXPECT_EQ(ext->SetReleasePace(pace), expected);
        Fill(frame);
        engine.SeekTo(1.3);
        engine.Render();
        return frame;
    };
    const Frame own = frameAt(20000, 1.0, 0);
    EXPECT_EQ(frameAt(40000, 1.0, 0), own);
    EXPECT_NE(frameAt(40000, 2.0, 0), own);
    for (double refused : {0.0, -1.0, 1e6, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(frameAt(40000, refused, lumivo::E_INVALIDARG), own) << refused;
}

TEST(EngineExtension, OnlyLiveEnginesOfThisLibraryHaveOne) {
    EXPECT_EQ(GetLumivoEngineExt(nullptr), nullptr);
    ILumivoEngine* a = GetLumivoEngine();
    ILumivoEngine* b = GetLumivoEngine();
    ILumivoEngineExt* ext = GetLumivoEngineExt(a);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(GetLumivoEngineExt(a), ext);
    EXPECT_NE(GetLumivoEngineExt(b), ext);
    EXPECT_EQ(ext->GetVersion(), 2);
    // An engine the host made itself is not ours; its bytes are never read.
    struct Foreign : ILumivoEngine {
        void SetOutputFrame(unsigned char*, int32_t, int32_t, int32_t) override {}
        void SetEffectType(int32_t) override {}
        void SetSettings(const EffectSettings*) override {}
        void GetSettings(EffectSettings*) override {}
        void SetAspectRatio(int32_t, int32_t) override {}
        void SetDuration(double) override {}
        double GetDuration() override { return 0.0; }
        LumivoResult Initialize() override { return 0; }
        void SeekTo(double) override {}
        void Render() override {}
        void GetAspectRatio(int32_t*, int32_t*) override {}
        void Reset() override {}
    } foreign;
    EXPECT_EQ(GetLumivoEngineExt(&foreign), nullptr);
    EXPECT_EQ(ReleaseLumivoEngine(a), 0);
    EXPECT_EQ(GetLumivoEngineExt(a), nullptr) << "a released engine has none";
    EXPECT_EQ(ReleaseLumivoEngine(b), 0);
}

// The frame of a moving emitter is not the frame of an emitter standing where the path
// is now: the particles born earlier stay behind along the path.
TEST(EngineExtension, APathDiffersFromTheEmitterStandingAtItsCurrentPoint) {
    Frame moving(size_t(kWidth) * kHeight * 4), standing(moving.size());
    lumivo::LumivoEngine a, b;
    Prepare(&a, 1, moving);
    Prepare(&b, 1, standing);
    const LumivoPathKey keys[2] = {{0.0, 0.2f, 0.9f}, {4.0, 0.8f, 0.9f}};
    ASSERT_EQ(GetLumivoEngineExt(&a)->SetEmitterPath(keys, 2, lumivo::PATH_LINEAR), 0);
    EffectSettings settings;
    b.GetSettings(&settings);
    settings.PositionX = 0.65f; // where the path is at 3 s
    settings.PositionY = 0.9f;
    b.SetSettings(&settings);
    Fill(moving);
    Fill(standing);
    a.SeekTo(3.0);
    a.Render();
    b.SeekTo(3.0);
    b.Render();
    EXPECT_NE(moving, standing);
}

// The installed way: dlopen, dlsym of the third export, a path, a frame that it changes.
TEST(EngineExtension, HostFindsTheExtensionThroughDlopen) {
    void* library = dlopen(LUMIVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto get = reinterpret_cast<ILumivoEngine* (*)()>(dlsym(library, "GetLumivoEngine"));
    auto release = reinterpret_cast<int32_t (*)(ILumivoEngine*)>(dlsym(library, "ReleaseLumivoEngine"));
    auto getExt = reinterpret_cast<ILumivoEngineExt* (*)(ILumivoEngine*)>(dlsym(library, "GetLumivoEngineExt"));
    ASSERT_TRUE(get && release && getExt);
    Frame withPath(size_t(kWidth) * kHeight * 4), without(withPath.size());
    ILumivoEngine* a = get();
    ILumivoEngine* b = get();
    Prepare(a, 2, withPath);
    Prepare(b, 2, without);
    ILumivoEngineExt* ext = getExt(a);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(getExt(nullptr), nullptr);
    const LumivoPathKey unsorted[2] = {{1.0, 0.2f, 0.5f}, {0.0, 0.8f, 0.5f}};
    EXPECT_EQ(ext->SetEmitterPath(unsorted, 2, lumivo::PATH_LINEAR), lumivo::E_INVALIDARG);
    const LumivoPathKey keys[3] = {{0.0, 0.2f, 0.5f}, {1.0, 0.8f, 0.3f}, {2.0, 0.5f, 0.8f}};
    EXPECT_EQ(ext->SetEmitterPath(keys, 3, lumivo::PATH_SMOOTH), 0);
    Fill(withPath);
    Fill(without);
    a->SeekTo(2.5);
    a->Render();
    b->SeekTo(2.5);
    b->Render();
    EXPECT_NE(withPath, without);
    EXPECT_EQ(release(a), 0);
    EXPECT_EQ(release(b), 0);
    dlclose(library);
}

} // namespace
