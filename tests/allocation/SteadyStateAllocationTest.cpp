// Frames allocate nothing once the engine has warmed up: the draw's scratch and the
// readback staging are kept from frame to frame. This executable replaces the global
// allocation functions with counting ones, which is why it stands apart from the others.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "effect/LumivoBase.h"

namespace {

std::atomic<bool> g_Counting{false};
std::atomic<long> g_Allocations{0};

void* Allocate(std::size_t size) {
    if (g_Counting.load(std::memory_order_relaxed)) g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (g_Counting.load(std::memory_order_relaxed)) g_Allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using lumivo::LumivoBase;

class Counted {
  public:
    Counted() {
        g_Allocations = 0;
        g_Counting = true;
    }
    ~Counted() { g_Counting = false; }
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
            const Counted counted;
            play();
            EXPECT_EQ(counted.Allocations(), 0) << "playback and forward jumps, preset " << preset;
        }
        {
            const Counted counted;
            for (double t : {9.5, 0.2, 7.0, 3.3, 9.7, 0.1, 5.1}) // four seeks backwards
                engine.Show(t);
            EXPECT_GT(counted.Allocations(), 0) << "restores, preset " << preset;
            EXPECT_LE(counted.Allocations(), 4 * kPerRestore) << "restores, preset " << preset;
        }
    }
}

TEST(SteadyStateAllocation, CountingSeesTheEnginesAllocations) {
    // The counter must see what the engine allocates, or the test above proves nothing.
    const Counted counted;
    Engine engine(1);
    ASSERT_TRUE(engine.ok);
    engine.Show(1.0);
    EXPECT_GT(counted.Allocations(), 0);
}

} // namespace
