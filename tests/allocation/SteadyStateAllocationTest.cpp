// Frames allocate nothing once the engine has warmed up: the draw's scratch and the
// readback staging are kept from frame to frame. This executable replaces the global
// allocation functions with counting ones, which is why it stands apart from the others.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "effect/LumivoBase.h"

namespace {

std::atomic<bool> g_Counting{false};
std::atomic<long> g_Allocations{0};
// Bytes held through these functions at any moment, counted always.
std::atomic<long long> g_LiveBytes{0};

void* Counted(void* p) {
    if (!p) throw std::bad_alloc();
    g_LiveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void* Allocate(std::size_t size) {
    if (g_Counting.load(std::memory_order_relaxed)) g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return Counted(std::malloc(size ? size : 1));
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (g_Counting.load(std::memory_order_relaxed)) g_Allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(alignment);
    return Counted(std::aligned_alloc(a, (size + a - 1) / a * a));
}

void Free(void* p) noexcept {
    if (!p) return;
    g_LiveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
// The library also allocates without exceptions; every form must pair with the frees below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }

namespace {

using lumivo::LumivoBase;

class CountedAllocations {
  public:
    CountedAllocations() {
        g_Allocations = 0;
        g_Counting = true;
    }
    ~CountedAllocations() { g_Counting = false; }
    long Allocations() const { return g_Allocations.load(); }
};

struct Engine {
    explicit Engine(int32_t preset) : frame(size_t(320) * 240 * 4, 0x40) {
        system.SetEffectType(preset);
        system.SetDuration(12.0);
        system.SetOutputFrame(frame.data(), 320, 240, 0);
        ok = system.Initialize() == 0;
    }
    void Show(double t) {
        system.SeekTo(t);
        system.Render();
    }
    LumivoBase system;
    std::vector<uint8_t> frame;
    bool ok = false;
};

TEST(SteadyStateAllocation, FramesAllocateNothingAndRestoresOnlyTheirNewBuffer) {
    // A backward seek puts a stored snapshot into a new particle buffer with its two
    // views, and a seek that ends on a snapshot tick stores a new snapshot: those
    // allocate, a bounded few objects each. Nothing else a frame does may.
    constexpr long kPerRestore = 8;
    for (int32_t preset : {1, 2, 6}) { // Fountain, Jet, Burst: textured, both blends, many squares
        Engine engine(preset);
        ASSERT_TRUE(engine.ok) << preset;
        // Ticks 4..147 hold no snapshot tick; the jumps land on none either.
        const auto play = [&] {
            for (int frame = 4; frame < 148; ++frame)
                engine.Show(frame / 30.0);
            for (double t : {5.5, 7.0, 9.9})
                engine.Show(t);
        };
        play(); // brings every buffer to its size
        engine.Show(0.1);
        {
            const CountedAllocations counted;
            play();
            EXPECT_EQ(counted.Allocations(), 0) << "playback and forward jumps, preset " << preset;
        }
        {
            const CountedAllocations counted;
            for (double t : {9.5, 0.2, 7.0, 3.3, 9.7, 0.1, 5.1}) // four seeks backwards
                engine.Show(t);
            EXPECT_GT(counted.Allocations(), 0) << "restores, preset " << preset;
            EXPECT_LE(counted.Allocations(), 4 * kPerRestore) << "restores, preset " << preset;
        }
    }
}

TEST(SteadyStateAllocation, CountingSeesTheEnginesAllocations) {
    // The counter must see what the engine allocates, or the test above proves nothing.
    const CountedAllocations counted;
    Engine engine(1);
    ASSERT_TRUE(engine.ok);
    engine.Show(1.0);
    EXPECT_GT(counted.Allocations(), 0);
}

long long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// An engine takes its draw's working memory with it: a host thread that rendered
// Fountain at 1920x1080 holds no more heap after the engine is gone than before it
// came (the draw's triangle lists alone are several MiB there). The scheduler and the
// process-wide tables are brought up by an earlier engine on another thread.
TEST(SteadyStateAllocation, ReleasedEngineLeavesNothingOnTheHostThread) {
    std::thread([] { Engine warm(1); }).join();
    long long heldBefore = 0, heldDuring = 0, heldAfter = 0, rssBefore = 0, rssDuring = 0, rssAfter = 0;
    std::thread([&] {
        heldBefore = g_LiveBytes.load();
        rssBefore = ResidentKiB();
        {
            LumivoBase system;
            std::vector<uint8_t> frame(size_t(1920) * 1080 * 4, 0x40);
            system.SetEffectType(1);
            system.SetAspectRatio(16, 9);
            system.SetOutputFrame(frame.data(), 1920, 1080, 0);
            ASSERT_EQ(system.Initialize(), 0);
            for (double t : {9.9, 10.0})
                system.SeekTo(t), system.Render();
            heldDuring = g_LiveBytes.load();
            rssDuring = ResidentKiB();
        }
        heldAfter = g_LiveBytes.load();
        // Freed memory the allocator keeps for the thread is not the engine's.
        malloc_trim(0);
        rssAfter = ResidentKiB();
    }).join();
    std::printf("heap held: %lld KiB before, %lld KiB with the engine, %lld KiB after; resident: %lld, %lld, %lld KiB "
                "(after a trim of the allocator's free memory)\n",
                heldBefore / 1024, heldDuring / 1024, heldAfter / 1024, rssBefore, rssDuring, rssAfter);
    EXPECT_GT(heldDuring - heldBefore, 8ll << 20); // the counter sees the engine
    EXPECT_LE(heldAfter - heldBefore, 64ll << 10);
}

} // namespace
