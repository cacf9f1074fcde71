// Values a careless or hostile host may pass through the public interface, and the
// behaviour the header promises for each: empty and oversized frames, null names,
// texture and particle counts out of range, non-finite and negative times and
// durations, calls that must leave the engine as it was.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effect/LumivoBase.h"
#include "effect/SnapshotCache.h"
#include "engine/LumivoEngine.h"
#include "lumivo/ILumivoEngine.h"
#include "support/AddressSpace.h"

namespace {

using Limits32 = std::numeric_limits<int32_t>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kWidth = 64, kHeight = 48;
constexpr uint8_t kGuard = 0x5A;

struct EngineDeleter {
    void operator()(ILumivoEngine* e) const { ReleaseLumivoEngine(e); }
};
using Engine = std::unique_ptr<ILumivoEngine, EngineDeleter>;

Engine NewEngine() {
    Engine e(GetLumivoEngine());
    EXPECT_NE(e, nullptr);
    return e;
}

lumivo::LumivoBase& System(const Engine& e) { return *static_cast<lumivo::LumivoEngine*>(e.get())->System(); }

std::vector<uint8_t> Background(int width = kWidth, int height = kHeight) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37 + (i >> 8));
    return pixels;
}

// The frame the host gets back at time t, rendered into its own buffer.
std::vector<uint8_t> FrameAt(ILumivoEngine& e, double t, int width = kWidth, int height = kHeight) {
    std::vector<uint8_t> pixels = Background(width, height);
    e.SetOutputFrame(pixels.data(), width, height, 0);
    e.SeekTo(t);
    e.Render();
    return pixels;
}

std::vector<uint8_t> FreshFrameAt(double t) {
    Engine e = NewEngine();
    return FrameAt(*e, t);
}

// Renders into a small guard buffer attached under a size that has no frame.
bool RenderLeavesGuardAlone(ILumivoEngine& e, int32_t width, int32_t height) {
    std::vector<uint8_t> guard(64, kGuard);
    e.SetOutputFrame(guard.data(), width, height, Limits32::min());
    e.SeekTo(1.5);
    e.Render();
    const bool untouched = guard == std::vector<uint8_t>(64, kGuard);
    e.SetOutputFrame(nullptr, kWidth, kHeight, 0); // the guard goes away
    return untouched;
}

struct Size {
    int32_t Width, Height;
};

TEST(HostileFrames, EmptyOrNegativeSizesRenderNothingAndAllocateNothing) {
    Engine e = NewEngine();
    ASSERT_NE(FrameAt(*e, 1.0), Background()); // up and drawing at 64 x 48
    const Size sizes[] = {{0, kHeight},
                          {kWidth, 0},
                          {0, 0},
                          {-1, -1},
                          {-2, -2},
                          {Limits32::min(), kHeight},
                          {kWidth, Limits32::min()},
                          {Limits32::min(), Limits32::min()}};
    for (const Size& s : sizes) {
        EXPECT_TRUE(RenderLeavesGuardAlone(*e, s.Width, s.Height)) << s.Width << " x " << s.Height;
        // Neither a work area nor a resized back buffer was made for it.
        e->SetOutputFrame(nullptr, s.Width, s.Height, 0);
        e->Render();
        EXPECT_EQ(System(e).WorkPixels(), nullptr) << s.Width << " x " << s.Height;
        EXPECT_EQ(System(e).DeviceWidth(), kWidth);
        EXPECT_EQ(System(e).DeviceHeight(), kHeight);
    }
    EXPECT_EQ(FrameAt(*e, 1.5), FreshFrameAt(1.5));
}

TEST(HostileFrames, EmptyFrameAtBringUpFailsUntilAFrameArrives) {
    Engine e = NewEngine();
    for (const Size& s : {Size{0, 0}, Size{-5, kHeight}}) {
        e->SetOutputFrame(nullptr, s.Width, s.Height, 0);
        EXPECT_EQ(e->Initialize(), lumivo::E_INVALIDARG);
        e->SeekTo(2.0);
        e->Render();
        EXPECT_FALSE(System(e).IsInitialized());
    }
    std::vector<uint8_t> pixels = Background();
    e->SetOutputFrame(pixels.data(), kWidth, kHeight, 0);
    EXPECT_EQ(e->Initialize(), lumivo::S_OK);
    EXPECT_EQ(FrameAt(*e, 1.0), FreshFrameAt(1.0));
}

TEST(HostileFrames, SizesBeyondTheDeviceLimitFailBringUpAndRenderNothing) {
    const Size sizes[] = {{16385, 1}, {1, 16385}, {20000, 20000}, {Limits32::max(), Limits32::max()}};
    for (const Size& s : sizes) {
        Engine fresh = NewEngine();
        std::vector<uint8_t> guard(64, kGuard);
        fresh->SetOutputFrame(guard.data(), s.Width, s.Height, 0);
        EXPECT_EQ(fresh->Initialize(), lumivo::E_INVALIDARG) << s.Width << " x " << s.Height;
        fresh->Render();
        EXPECT_EQ(guard, std::vector<uint8_t>(64, kGuard));

        Engine running = NewEngine();
        ASSERT_NE(FrameAt(*running, 1.0), Background());
        EXPECT_TRUE(RenderLeavesGuardAlone(*running, s.Width, s.Height)) << s.Width << " x " << s.Height;
        EXPECT_EQ(System(running).DeviceWidth(), kWidth);
        EXPECT_EQ(FrameAt(*running, 1.5), FreshFrameAt(1.5));
    }
    // The limit itself is a frame like any other.
    Engine edge = NewEngine();
    std::vector<uint8_t> row = Background(16384, 2);
    edge->SetOutputFrame(row.data(), 16384, 2, 0);
    EXPECT_EQ(edge->Initialize(), lumivo::S_OK);
    edge->SeekTo(1.0);
    edge->Render();
    EXPECT_EQ(System(edge).DeviceWidth(), 16384);
}

// Calls whose values the header says are refused or ignored: afterwards the engine
// renders exactly what an engine that never got them renders.
TEST(HostileCalls, RefusedValuesLeaveTheEngineAsItWas) {
    const std::vector<uint8_t> reference = FreshFrameAt(1.0);
    struct Case {
        const char* Name;
        std::function<void(ILumivoEngine&)> Call;
    };
    const Case cases[] = {
        {"count above the cap",
         [](ILumivoEngine& e) {
             EffectSettings s;
             e.GetSettings(&s);
             s.ParticleCount = lumivo::kMaxParticleCount + 1;
             s.Size = 40.0f; // nothing of the record is half-applied
             s.PositionX = 0.1f;
             e.SetSettings(&s);
         }},
        {"largest count",
         [](ILumivoEngine& e) {
             EffectSettings s;
             e.GetSettings(&s);
             s.ParticleCount = Limits32::max();
             e.SetSettings(&s);
             e.Reset();
         }},
        {"zero aspect denominators",
         [](ILumivoEngine& e) {
             e.SetAspectRatio(16, 0);
             e.SetAspectRatio(0, 0);
         }},
        {"canvas wider than 32 bits",
         [](ILumivoEngine& e) {
             e.SetAspectRatio(Limits32::max(), 1);
             e.SetAspectRatio(Limits32::min(), 1);
         }},
        {"unknown effect types",
         [](ILumivoEngine& e) {
             e.SetEffectType(7);
             e.SetEffectType(-1);
             e.SetEffectType(Limits32::min());
         }},
        {"non-finite seeks",
         [](ILumivoEngine& e) {
             e.SeekTo(kNaN);
             e.SeekTo(kInf);
             e.SeekTo(-kInf);
         }},
        {"null pointers",
         [](ILumivoEngine& e) {
             e.SetSettings(nullptr);
             e.GetSettings(nullptr);
             int32_t x = 0;
             e.GetAspectRatio(&x, nullptr);
             e.GetAspectRatio(nullptr, nullptr);
         }},
    };
    for (const Case& c : cases) {
        Engine e = NewEngine();
        ASSERT_EQ(FrameAt(*e, 1.0), reference);
        EffectSettings before;
        e->GetSettings(&before);
        int32_t ax = 0, ay = 0;
        e->GetAspectRatio(&ax, &ay);
        c.Call(*e);
        EffectSettings after;
        e->GetSettings(&after);
        EXPECT_EQ(after.ParticleCount, before.ParticleCount) << c.Name;
        EXPECT_EQ(after.Size, before.Size) << c.Name;
        EXPECT_EQ(after.PositionX, before.PositionX) << c.Name;
        int32_t bx = 0, by = 0;
        e->GetAspectRatio(&bx, &by);
        EXPECT_EQ(bx, ax) << c.Name;
        EXPECT_EQ(by, ay) << c.Name;
        EXPECT_EQ(FrameAt(*e, 1.0), reference) << c.Name;
    }
}

using lumivo::test::AddressSpaceInUse;
using lumivo::test::kAddressSpaceCanBeLimited;

// A count within the cap whose records cannot be allocated: the call is refused whole.
// Run in a child process whose address space is capped at 256 MiB above what it uses,
// far below the largest count's records.
TEST(HostileCallsDeathTest, CountWhoseMemoryCannotBeHadLeavesTheEngineAsItWas) {
    if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "address space cannot be limited under this sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto refusedInChild = [] {
        // One malloc arena: each further thread's arena would reserve 64 MiB of address
        // space whenever it first allocates, which would make the cap's headroom a race.
        mallopt(M_ARENA_MAX, 1);
        const std::vector<uint8_t> reference = FreshFrameAt(1.0);
        Engine e = NewEngine();
        if (FrameAt(*e, 1.0) != reference) std::_Exit(2);
        EffectSettings before;
        e->GetSettings(&before);
        const uint64_t inUse = AddressSpaceInUse();
        const rlimit limit{inUse + (uint64_t{256} << 20), inUse + (uint64_t{256} << 20)};
        if (inUse == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
        EffectSettings s = before;
        s.ParticleCount = lumivo::kMaxParticleCount;
        s.Size = 40.0f;
        e->SetSettings(&s);
        EffectSettings after;
        e->GetSettings(&after);
        if (after.ParticleCount != before.ParticleCount || after.Size != before.Size) std::_Exit(4);
        std::_Exit(FrameAt(*e, 1.0) == reference ? 0 : 5);
    };
    EXPECT_EXIT(refusedInChild(), ::testing::ExitedWithCode(0), "");
}

EffectSettings WithNames(ILumivoEngine& e, int32_t textureCount, const wchar_t* name) {
    EffectSettings s;
    e.GetSettings(&s);
    s.TextureCount = textureCount;
    s.Texture0 = s.Texture1 = s.Texture2 = name;
    return s;
}

TEST(HostileSettings, NullTextureNamesActAsEmptyNames) {
    Engine withNull = NewEngine(), withEmpty = NewEngine();
    withNull->SetEffectType(2); // three images
    withEmpty->SetEffectType(2);
    const EffectSettings nulls = WithNames(*withNull, 3, nullptr);
    const EffectSettings empties = WithNames(*withEmpty, 3, L"");
    withNull->SetSettings(&nulls);
    withEmpty->SetSettings(&empties);
    EffectSettings back;
    withNull->GetSettings(&back);
    for (const wchar_t* name : {back.Texture0, back.Texture1, back.Texture2}) {
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::wcslen(name), 0u);
    }
    EXPECT_EQ(withNull->Initialize(), lumivo::S_OK);
    const std::vector<uint8_t> frame = FrameAt(*withNull, 1.0);
    EXPECT_NE(frame, Background()); // untextured squares are still drawn
    EXPECT_EQ(frame, FrameAt(*withEmpty, 1.0));
}

TEST(HostileSettings, TextureCountsOutsideOneToThreeAreKeptAndChooseNoImage) {
    // Particles of a fresh engine that choose no image have no size: nothing is drawn.
    for (int32_t count : {0, -1, 4, Limits32::max(), Limits32::min()}) {
        Engine e = NewEngine();
        const EffectSettings s = WithNames(*e, count, L"particle-2.bmp");
        e->SetSettings(&s);
        EffectSettings back;
        e->GetSettings(&back);
        EXPECT_EQ(back.TextureCount, count);
        EXPECT_EQ(e->Initialize(), lumivo::S_OK);
        EXPECT_EQ(FrameAt(*e, 1.0), Background()) << count;
        e->Reset();
        EXPECT_EQ(FrameAt(*e, 2.0), Background()) << count;
    }
}

TEST(HostileSettings, NegativeCountIsAnEmptyEffectUntilACountReturns) {
    Engine e = NewEngine();
    ASSERT_EQ(e->Initialize(), lumivo::S_OK);
    EffectSettings s;
    e->GetSettings(&s);
    for (int32_t count : {-1, Limits32::min()}) {
        s.ParticleCount = count;
        e->SetSettings(&s);
        EffectSettings back;
        e->GetSettings(&back);
        EXPECT_EQ(back.ParticleCount, 0);
        e->Reset();
        EXPECT_EQ(FrameAt(*e, 1.0), Background());
        EXPECT_EQ(System(e).DeviceParticleCount(), 0u);
    }
    s.ParticleCount = 100;
    e->SetSettings(&s);
    e->Reset();
    EXPECT_EQ(FrameAt(*e, 1.0), FreshFrameAt(1.0));
}

TEST(HostileTimes, NegativeTimesAreTimeZeroAndHugeOnesLoopExactly) {
    const std::vector<uint8_t> atZero = FreshFrameAt(0.0);
    for (double t : {-0.0, -0.01, -1.0, -1e300, -std::numeric_limits<double>::max(), -4.9e-324}) {
        Engine e = NewEngine();
        FrameAt(*e, 3.0);
        EXPECT_EQ(FrameAt(*e, t), atZero) << t;
    }
    for (double t : {1e300, std::numeric_limits<double>::max(), 1e10 + 0.25}) {
        Engine looping = NewEngine(), direct = NewEngine();
        looping->SetDuration(10.0);
        direct->SetDuration(10.0);
        EXPECT_EQ(FrameAt(*looping, t), FrameAt(*direct, std::fmod(t, 10.0))) << t;
    }
}

TEST(HostileTimes, EnormousTimesWithoutLoopingAllReachTheLastTick) {
    // Every time beyond the 32-bit tick range lands on its last tick, and the engine
    // comes back from there exactly.
    Engine e = NewEngine();
    const std::vector<uint8_t> last = FrameAt(*e, 1e300);
    for (double t : {std::numeric_limits<double>::max(), 1e12, 86400.0 * 365 * 10})
        EXPECT_EQ(FrameAt(*e, t), last) << t;
    EXPECT_EQ(FrameAt(*e, 1.0), FreshFrameAt(1.0));
}

TEST(HostileTimes, UnusableDurationsMeanNoLoopingAndNoFade) {
    Engine plain = NewEngine();
    const std::vector<uint8_t> reference = FrameAt(*plain, 12.0);
    for (double d : {-1.0, -kInf, kInf, kNaN}) {
        Engine e = NewEngine();
        e->SetDuration(d);
        const double back = e->GetDuration();
        EXPECT_TRUE(back == d || (std::isnan(back) && std::isnan(d))) << "kept as given: " << d;
        EXPECT_EQ(FrameAt(*e, 12.0), reference) << d;
    }
}

// A long playback with many particles: the stored snapshots stay within the budget,
// slot 0 stays, and seeking back to where slots were evicted gives the exact frames.
TEST(HostileMemory, SnapshotsStayWithinTheBudgetOnLongPlayback) {
    constexpr int32_t kCount = 200000; // 28.8 MB per snapshot: the budget holds nine
    const auto setUp = [](ILumivoEngine& e) {
        EffectSettings s;
        e.GetSettings(&s);
        s.ParticleCount = kCount;
        e.SetSettings(&s);
    };
    Engine e = NewEngine();
    setUp(*e);
    const double tick = 0.033366;
    size_t largest = 0;
    for (int slot = 1; slot <= 14; ++slot) {
        e->SeekTo((slot * 150 + 0.5) * tick);
        largest = std::max(largest, System(e).Snapshots().StoredBytes());
    }
    const lumivo::SnapshotCache& cache = System(e).Snapshots();
    EXPECT_LE(largest, lumivo::kSnapshotBudgetBytes);
    EXPECT_TRUE(cache.IsStored(0));
    int evicted = 0;
    for (int slot = 1; slot <= 14; ++slot)
        evicted += cache.IsStored(size_t(slot)) ? 0 : 1;
    EXPECT_GE(evicted, 4);

    // Back to a tick just after an evicted slot, then compare with a fresh engine.
    int back = 1;
    while (cache.IsStored(size_t(back)))
        ++back;
    const double t = (back * 150 + 20.5) * tick;
    Engine fresh = NewEngine();
    setUp(*fresh);
    EXPECT_EQ(FrameAt(*e, t), FrameAt(*fresh, t));
}

} // namespace
