// The OBS source's render thread: one engine, brought up and driven off OBS's video thread,
// rendering the frames just ahead of the one OBS is drawing into a few slots. OBS's thread only
// ever takes a finished frame (or none): it never waits for a render, so a late frame is
// dropped, counted, and the newest finished one stays on screen. Seeks are exact, so skipping
// ahead after a late frame costs no more than the next frame would.
//
// Free of OBS's API, so that its threading can be tested (and sanitised) without OBS.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EngineSetUp.h"

namespace lumivo::obs {

// Which effect time each of OBS's frames shows: frame n is at baseTime + (n - baseFrame) * step
// (step = speed / frame rate). A new epoch whenever that line is redrawn (a restart, a change
// of speed), so that frames of the old line are never shown on the new one.
struct Clock {
    uint64_t epoch = 0;
    int64_t baseFrame = 0;
    double baseTime = 0.0;
    double step = 0.0;
    double frameSeconds = 1.0 / 60.0; // real time between OBS's frames

    double TimeOf(int64_t frame) const { return baseTime + static_cast<double>(frame - baseFrame) * step; }
};

// What the engine is to be: the effect, and how many threads (this one included) may render it.
struct Recipe {
    host::EngineRecipe engine;
    int threads = 1;
};

struct ProducerStats {
    uint64_t rendered = 0;  // frames finished
    uint64_t late = 0;      // OBS frames that found their own frame unfinished
    double lastCost = 0.0;  // seconds the last frame took to render
    double meanCost = 0.0;  // over the frames since the recipe was last set
    double worstCost = 0.0; // likewise
};

class FrameProducer {
  public:
    // How many frames the worker may finish ahead of the one OBS draws.
    static constexpr int kAhead = 2;

    FrameProducer(const host::EngineLibrary& library, host::PresetImageResolver resolvePresetImage);
    // Stops the thread after the render in progress and releases the engine.
    ~FrameProducer();
    FrameProducer(const FrameProducer&) = delete;
    FrameProducer& operator=(const FrameProducer&) = delete;

    // A new effect: the engine is rebuilt on the worker, frames of the old one are dropped.
    // Nothing renders until the first recipe, nor while none is set.
    void SetRecipe(std::optional<Recipe> recipe);
    // The clock and the OBS frame about to be drawn; the worker renders the frames after it.
    void Advance(const Clock& clock, int64_t frame);
    // While paused (the source shows nowhere), nothing renders.
    void SetPaused(bool paused);

    // The newest finished frame at or before `frame` of `epoch`, handed to `use` (BGRA,
    // straight alpha in linear light, width x height) without blocking on a render in progress.
    // Returns the frame handed over, or nothing (and `use` is not called) when there is none.
    // Counts a late frame, once, when the one handed over is not `frame` itself and the engine
    // has rendered before. `use` must not call back into this object.
    template <typename Use> std::optional<int64_t> Take(uint64_t epoch, int64_t frame, Use&& use);

    ProducerStats Stats() const;
    // Why the engine could not be brought up for the current recipe; empty when it could.
    std::string Error() const;

  private:
    struct Slot {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        uint64_t generation = 0; // of the recipe
        uint64_t epoch = 0;
        int64_t frame = -1;
        bool ready = false;
        bool inUse = false; // being read by Take
    };

    void Run();
    bool HasWork() const; // under m_Lock
    Slot* FreeSlot();     // under m_Lock
    Slot* Newest(uint64_t epoch, int64_t frame);
    void Rebuild(const std::optional<Recipe>& recipe); // without the lock
    void Release(Slot& slot);

    const host::EngineLibrary& m_Library;
    const host::PresetImageResolver m_ResolvePresetImage;

    mutable std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Stop = false;
    bool m_Paused = false;
    std::optional<Recipe> m_Recipe;
    uint64_t m_Generation = 0; // counts SetRecipe calls
    Clock m_Clock;
    int64_t m_Current = 0;       // the OBS frame being drawn
    int64_t m_LastRendered = -1; // of m_Clock.epoch
    int64_t m_LastCounted = -1;  // the last frame Take counted as late
    std::vector<std::unique_ptr<Slot>> m_Slots;
    ProducerStats m_Stats;
    std::string m_Error;

    // The worker's own, touched only by it.
    uint64_t m_BuiltGeneration = 0;
    host::PreparedEngine m_Engine;
    int m_Threads = 1;
    int m_Width = 0, m_Height = 0;
    std::vector<uint8_t> m_Scratch;

    std::thread m_Thread; // last: started once everything above exists
};

template <typename Use> std::optional<int64_t> FrameProducer::Take(uint64_t epoch, int64_t frame, Use&& use) {
    Slot* slot = nullptr;
    {
        std::lock_guard lock(m_Lock);
        slot = Newest(epoch, frame);
        if ((!slot || slot->frame != frame) && m_LastCounted != frame && m_Stats.rendered > 0) {
            ++m_Stats.late;
            m_LastCounted = frame;
        }
        if (!slot) return std::nullopt;
        slot->inUse = true;
    }
    const int64_t handed = slot->frame;
    use(slot->pixels.data(), slot->width, slot->height);
    Release(*slot);
    return handed;
}

} // namespace lumivo::obs
