// The render thread and its hand-over slots.
#include "FrameProducer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "TransparentLayer.h"

namespace lumivo::obs {
namespace {

// One to hand over, kAhead in the making or waiting, one being read by OBS's thread.
constexpr int kSlots = FrameProducer::kAhead + 2;

// The layer's per-pixel passes in rows of the arena's threads.
void ParallelRanges(size_t pixels, const std::function<void(size_t, size_t)>& work) {
    // Ranges of 16384 pixels or fewer, under nine rows at a width of 1920, are not split further,
    // so small pieces don't cost more to schedule than to fill. The loop runs in the calling
    // thread's arena, which Run sets up with the recipe's thread count.
    constexpr size_t kGrain = 16384;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, pixels, kGrain),
                      [&](const tbb::blocked_range<size_t>& range) { work(range.begin(), range.end()); });
}

} // namespace

FrameProducer::FrameProducer(const host::EngineLibrary& library, host::PresetImageResolver resolvePresetImage)
    : m_Library(library), m_ResolvePresetImage(std::move(resolvePresetImage)) {
    // All slots exist before the thread starts, and the vector never grows afterwards, so Slot
    // pointers stay valid outside the lock.
    for (int i = 0; i < kSlots; ++i)
        m_Slots.push_back(std::make_unique<Slot>());
    m_Thread = std::thread([this] { Run(); });
}

FrameProducer::~FrameProducer() {
    {
        // Set under the lock, so that the worker cannot miss it between testing HasWork and going
        // to sleep.
        std::lock_guard lock(m_Lock);
        m_Stop = true;
    }
    m_Wake.notify_all();
    // Waits for a render in progress, which still uses the slots and the engine.
    m_Thread.join();
}

// Runs on the caller's thread and only records the wish; Run sees the changed generation and
// rebuilds. Clearing the recipe counts as a change too, so the worker then lets go of the old
// engine.
void FrameProducer::SetRecipe(std::optional<Recipe> recipe) {
    {
        std::lock_guard lock(m_Lock);
        m_Recipe = std::move(recipe);
        ++m_Generation;
        // Slots of the old generation no longer match in Newest, so the frames around the current
        // one have to be rendered again.
        m_LastRendered = -1;
        m_Stats = {};
        m_Error.clear();
    }
    m_Wake.notify_all();
}

void FrameProducer::Advance(const Clock& clock, int64_t frame) {
    {
        std::lock_guard lock(m_Lock);
        // Frames made for the old epoch show the wrong times; forgetting them lets the worker
        // start again just ahead of the new frame.
        if (clock.epoch != m_Clock.epoch) m_LastRendered = -1;
        m_Clock = clock;
        m_Current = frame;
    }
    m_Wake.notify_all();
}

void FrameProducer::SetPaused(bool paused) {
    {
        std::lock_guard lock(m_Lock);
        m_Paused = paused;
    }
    m_Wake.notify_all();
}

ProducerStats FrameProducer::Stats() const {
    std::lock_guard lock(m_Lock);
    return m_Stats;
}

std::string FrameProducer::Error() const {
    std::lock_guard lock(m_Lock);
    return m_Error;
}

// The caller holds m_Lock. With frames 8, 9 and 11 ready, asking for 10 gives 9; null when nothing
// matches.
FrameProducer::Slot* FrameProducer::Newest(uint64_t epoch, int64_t frame) {
    Slot* best = nullptr;
    for (auto& slot : m_Slots) {
        if (!slot->ready || slot->generation != m_Generation || slot->epoch != epoch || slot->frame > frame) continue;
        if (!best || slot->frame > best->frame) best = slot.get();
    }
    return best;
}

// The wake matters when the worker found no free slot and waits for one to be given back.
void FrameProducer::Release(Slot& slot) {
    std::lock_guard lock(m_Lock);
    slot.inUse = false;
    m_Wake.notify_all();
}

// The order counts: stopping and rebuilding come before the pause and error tests, so a new recipe
// is built even while paused or after a failed one. With the current frame at 10, rendering goes
// on until frame 12 is done.
bool FrameProducer::HasWork() const {
    if (m_Stop) return true;
    if (m_Generation != m_BuiltGeneration) return true;
    // The last test is true only for a NaN step, which would give frames no usable time.
    if (m_Paused || !m_Recipe || !m_Error.empty() || m_Clock.step != m_Clock.step) return false;
    return m_LastRendered < m_Current + kAhead;
}

// Prefers a slot whose content can no longer be shown, then the one with the lowest frame; null
// when every slot is kept or in use.
FrameProducer::Slot* FrameProducer::FreeSlot() {
    // Kept: the newest finished frame at or before the current one (OBS may still draw it),
    // the frames after it, and one being read.
    const Slot* keep = Newest(m_Clock.epoch, m_Current);
    Slot* oldest = nullptr;
    for (auto& slot : m_Slots) {
        if (slot->inUse || slot.get() == keep) continue;
        const bool stale =
            !slot->ready || slot->generation != m_Generation || slot->epoch != m_Clock.epoch || slot->frame < m_Current;
        if (stale) return slot.get();
        if (!oldest || slot->frame < oldest->frame) oldest = slot.get();
    }
    return oldest;
}

// Runs unlocked because a bring-up may take long. The old engine goes first, so two never exist
// side by side, and a failure leaves none.
void FrameProducer::Rebuild(const std::optional<Recipe>& recipe) {
    m_Engine = {};
    if (!recipe) return;
    std::string error;
    try {
        m_Engine = host::BringUpEngine(m_Library, recipe->engine, nullptr, m_ResolvePresetImage);
        m_Threads = std::clamp(recipe->threads, 1, 4);
        m_Width = recipe->engine.width;
        m_Height = recipe->engine.height;
    } catch (const std::exception& failure) {
        m_Engine = {};
        error = failure.what();
    }
    std::lock_guard lock(m_Lock);
    // A recipe set during the bring-up has already cleared the error; the old recipe's failure
    // must not be blamed on it.
    if (!error.empty() && m_Generation == m_BuiltGeneration) m_Error = error;
}

void FrameProducer::Run() {
    std::unique_ptr<tbb::task_arena> arena;
    int arenaThreads = 0;
    std::unique_lock lock(m_Lock);
    for (;;) {
        m_Wake.wait(lock, [this] { return HasWork(); });
        if (m_Stop) break;

        if (m_Generation != m_BuiltGeneration) {
            // Noted before unlocking, so that a SetRecipe during the bring-up makes the
            // generations differ again and triggers another rebuild.
            m_BuiltGeneration = m_Generation;
            const std::optional<Recipe> recipe = m_Recipe;
            lock.unlock();
            Rebuild(recipe);
            lock.lock();
            continue;
        }

        Slot* slot = FreeSlot();
        if (!slot || !m_Engine.engine) {
            // Every slot is ahead or being read: wait for OBS to move on.
            m_Wake.wait(lock);
            continue;
        }
        // Far enough ahead that the frame is finished when OBS reaches it.
        const int64_t lead = 1 + static_cast<int64_t>(m_Stats.lastCost / std::max(m_Clock.frameSeconds, 1e-6));
        const int64_t frame = std::max(m_LastRendered + 1, m_Current + std::min<int64_t>(lead, kAhead));
        const Clock clock = m_Clock;
        const uint64_t generation = m_Generation;
        // Not ready hides the slot from Take while its pixels are overwritten without the lock.
        slot->ready = false;
        slot->inUse = true;
        lock.unlock();

        if (!arena || arenaThreads != m_Threads) {
            // This thread takes one of the arena's slots: the arena's size is the whole count.
            arena = std::make_unique<tbb::task_arena>(m_Threads, 1);
            arenaThreads = m_Threads;
        }
        const auto start = std::chrono::steady_clock::now();
        const size_t pixels = static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height);
        slot->pixels.resize(pixels * 4);
        ILumivoEngine& engine = *m_Engine.engine;
        arena->execute([&] {
            engine.SetOutputFrame(slot->pixels.data(), m_Width, m_Height, 0);
            engine.SeekTo(clock.TimeOf(frame));
            host::RenderLayer(engine, slot->pixels.data(), pixels, m_Scratch, host::LayerSpace::Linear,
                              host::ChannelOrder::Bgra, ParallelRanges);
        });
        const double cost = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        lock.lock();
        slot->inUse = false;
        // The recipe or the clock changed during the render: the slot stays unready, hence
        // reusable at once, and the statistics don't count it.
        if (generation != m_Generation || clock.epoch != m_Clock.epoch) continue;
        slot->width = m_Width;
        slot->height = m_Height;
        slot->generation = generation;
        slot->epoch = clock.epoch;
        slot->frame = frame;
        slot->ready = true;
        m_LastRendered = frame;
        ++m_Stats.rendered;
        m_Stats.lastCost = cost;
        m_Stats.worstCost = std::max(m_Stats.worstCost, cost);
        // Running mean without a stored sum: costs of 10 and 20 ms give 10, then 10 + (20 - 10) /
        // 2 = 15.
        m_Stats.meanCost += (cost - m_Stats.meanCost) / static_cast<double>(m_Stats.rendered);
    }
    lock.unlock();
    // The engine is released on the thread that used it, before the destructor's join returns.
    m_Engine = {};
}

} // namespace lumivo::obs
