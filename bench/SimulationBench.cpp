// Google Benchmark kernels of the simulation: a forward jump of n ticks over a
// preset's particles, fused (per instruction set) against one pass per tick, and
// whole-engine seeks. Run on one worker unless --benchmark_filter picks otherwise;
// counters give ns per record-tick.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <vector>

#include "BenchEngine.h"
#include "effect/TimeMapping.h"
#include "particles/ParticleGenerator.h"
#include "programs/ParticleAdvance.h"
#include "programs/ParticleUpdate.h"

namespace lumivo::bench {
namespace {

struct PresetArray {
    std::vector<ParticleRecord> Records;
    float Gravity = 0;
};

PresetArray MakeArray(int32_t preset) {
    LumivoBase system;
    system.SetEffectType(preset);
    PresetArray a;
    a.Records.resize(static_cast<size_t>(system.ParticleCount()));
    GenerateParticles(system.Emitter(), system.CanvasWidth(), system.CanvasHeight(), system.BatchSize(),
                      a.Records.data(), static_cast<uint32_t>(a.Records.size()));
    a.Gravity = system.Emitter().Gravity.y;
    return a;
}

void SetRecordTicks(benchmark::State& state, size_t records, int64_t ticks) {
    // Seconds per record-tick (printed with an SI prefix, n for nanoseconds).
    const double recordTicks = static_cast<double>(records) * static_cast<double>(ticks);
    state.counters["per_record_tick"] =
        benchmark::Counter(recordTicks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Fountain's 20000 particles jumped state.range(0) ticks from the generated state.
void Fused(benchmark::State& state, programs::KernelIsa isa) {
    if (!programs::IsaSupported(isa)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    const PresetArray a = MakeArray(1);
    std::vector<ParticleRecord> cur(a.Records.size()), prev(a.Records.size());
    const uint64_t ticks = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        AdvanceParticles(a.Records.data(), cur.data(), prev.data(), a.Records.size(), ticks, a.Gravity, isa);
        benchmark::DoNotOptimize(cur.data());
        benchmark::ClobberMemory();
    }
    SetRecordTicks(state, a.Records.size(), state.range(0));
}

void BM_FusedAvx2(benchmark::State& state) { Fused(state, programs::KernelIsa::Avx2); }
void BM_FusedPortable(benchmark::State& state) { Fused(state, programs::KernelIsa::Portable); }

// One pass over the array per tick with the plain rule.
void BM_PlainTickByTick(benchmark::State& state) {
    const PresetArray a = MakeArray(1);
    std::vector<ParticleRecord> cur(a.Records.size()), next(a.Records.size());
    for (auto _ : state) {
        cur = a.Records;
        for (int64_t t = 0; t < state.range(0); ++t) {
            UpdateParticles(cur.data(), next.data(), cur.size(), a.Gravity);
            cur.swap(next);
        }
        benchmark::DoNotOptimize(cur.data());
    }
    SetRecordTicks(state, a.Records.size(), state.range(0));
}

// A whole engine (device, dispatch, snapshot) seeking from tick 0 to a time.
void BM_EngineSeek(benchmark::State& state) {
    const int32_t preset = static_cast<int32_t>(state.range(0));
    const double seconds = static_cast<double>(state.range(1));
    BenchEngine engine(preset, {320, 240}, false);
    if (!engine.Ready()) {
        state.SkipWithError("engine did not initialise");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        engine.Engine().Reset();
        state.ResumeTiming();
        engine.Engine().SeekTo(seconds);
    }
}

// A seek backwards, as scrubbing makes: from 9.9 s to 5.1 s, which restores the snapshot
// of tick 150 into a new particle buffer and steps three ticks from there.
void BM_EngineSeekBack(benchmark::State& state) {
    BenchEngine engine(static_cast<int32_t>(state.range(0)), {320, 240}, false);
    if (!engine.Ready()) {
        state.SkipWithError("engine did not initialise");
        return;
    }
    engine.Engine().SeekTo(5.0); // stores the snapshot of tick 150
    for (auto _ : state) {
        state.PauseTiming();
        engine.Engine().SeekTo(9.9);
        state.ResumeTiming();
        engine.Engine().SeekTo(5.1);
    }
}

// The engine's forward jump of Fountain by state.range(0) ticks from tick 0, as a host's
// SeekTo sees it (dispatch, buffers, and the snapshot the timeline keeps at tick 300), on
// the fused path or, with state.range(1) = 1, the plain one.
void BM_EngineJump(benchmark::State& state) {
    BenchEngine engine(1, {320, 240}, state.range(1) != 0);
    if (!engine.Ready()) {
        state.SkipWithError("engine did not initialise");
        return;
    }
    const double seconds = (static_cast<double>(state.range(0)) + 0.5) * kTickSeconds;
    for (auto _ : state) {
        state.PauseTiming();
        engine.Engine().Reset();
        state.ResumeTiming();
        engine.Engine().SeekTo(seconds);
    }
    SetRecordTicks(state, static_cast<size_t>(engine.Engine().ParticleCount()), state.range(0));
}

// On a shared machine the fastest repetition is the steadiest figure: run with
// --benchmark_repetitions=N to get it as "_min".
double Fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_FusedAvx2)
    ->Arg(1)
    ->Arg(300)
    ->Arg(1798)
    ->Arg(107892)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_FusedPortable)
    ->Arg(1)
    ->Arg(300)
    ->Arg(107892)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PlainTickByTick)->Arg(1)->Arg(300)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_EngineJump)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({299, 0})
    ->Args({300, 0})
    ->Args({300, 1})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_EngineSeek)
    ->Args({1, 10})
    ->Args({1, 60})
    ->Args({1, 3600})
    ->Args({6, 3600})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_EngineSeekBack)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

// The figures are per worker: the device's dispatch runs on one.
const tbb::global_control g_OneWorker(tbb::global_control::max_allowed_parallelism, 1);

} // namespace
} // namespace lumivo::bench
