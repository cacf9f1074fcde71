// A long seek with and without an emitter path. The path's keys span the whole hour, so
// that around 3600 s the emitter is still moving and the respawns of the last particle
// lives take offsets of many different ticks.
#include "PathSeekBench.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "BenchEngine.h"
#include "particles/Presets.h"

namespace lumivo::bench {
namespace {

constexpr int32_t kPathKeys = 50;
constexpr double kFarSeconds = 3600.0;

std::vector<LumivoPathKey> HourLongPath() {
    std::vector<LumivoPathKey> keys;
    for (int32_t i = 0; i < kPathKeys; ++i) {
        const double t = (kFarSeconds + 100.0) * i / (kPathKeys - 1);
        keys.push_back({t, 0.5f + 0.35f * std::sin(0.9f * i), 0.5f + 0.3f * std::cos(1.3f * i)});
    }
    return keys;
}

} // namespace

PathSeekFigures MeasurePathSeek(int32_t preset, int32_t workers, int32_t repetitions) {
    const std::vector<LumivoPathKey> keys = HourLongPath();
    PathSeekFigures f;
    f.Preset = PresetName(preset);
    f.Workers = workers;
    f.Keys = kPathKeys;
    f.WithoutMs = f.WithMs = 1e30;
    for (int32_t r = 0; r < repetitions; ++r) {
        {
            BenchEngine plainEmitter(preset, {320, 240}, false);
            f.WithoutMs = std::min(f.WithoutMs, plainEmitter.TimedSeek(kFarSeconds));
        }
        BenchEngine onPath(preset, {320, 240}, false);
        // The path is set up once, as a host does before it plays or seeks: the seek to 0
        // hands it to the simulation; only the long seek after it is timed.
        onPath.Engine().SetEmitterPath(keys.data(), kPathKeys, PATH_SMOOTH);
        onPath.Engine().SeekTo(0.0);
        f.WithMs = std::min(f.WithMs, onPath.TimedSeek(kFarSeconds));
    }
    return f;
}

} // namespace lumivo::bench
