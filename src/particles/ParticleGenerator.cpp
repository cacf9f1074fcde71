// Initial particle generation. The order of draws and the precision of every step
// are fixed: arithmetic in double, each stored value rounded to float once, so the
// array is the same on every machine.
#include "particles/ParticleGenerator.h"

#include "particles/RandomGenerator.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivo {
namespace {

// One tick in milliseconds as the float that the release delay accumulates.
constexpr float kTickMillisecondsFloat = 33.366f;

bool Coin(uint32_t& random) { return (StepRandom(random) & 1) != 0; }

float Rand01(uint32_t& random) { return static_cast<float>(StepRandom(random) / 32767.0); }

float Axis(const Float4& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void SetAxis(Float4& v, int axis, float value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }

// Scatters each axis up to spread percent of the canvas extent to either side of base.
// z is measured against the canvas width.
Float4 RandomPosition(uint32_t& random, const Float4& base, const Float4& spread, int32_t canvasWidth,
                      int32_t canvasHeight) {
    Float4 result{0.0f, 0.0f, 0.0f, 0.0f};
    for (int axis = 0; axis < 3; ++axis) {
        const bool odd = Coin(random);
        const double s = Axis(spread, axis) / 100.0;
        const double u = Rand01(random);
        const double extent = (axis == 1) ? canvasHeight : canvasWidth;
        const double b = Axis(base, axis);
        const double value = odd ? b - (u * s) * extent : (u * s) * extent + b;
        SetAxis(result, axis, static_cast<float>(value));
    }
    return result;
}

// Varies each axis's speed by up to variation percent either way; axes with a
// non-zero flip also draw their sign.
Float4 RandomVelocity(uint32_t& random, const Float4& base, const Float4& flip, const Float4& variation) {
    Float4 result{0.0f, 0.0f, 0.0f, 0.0f};
    for (int axis = 0; axis < 3; ++axis) {
        const bool odd = Coin(random);
        const double s = Axis(variation, axis) / 100.0;
        const double u = Rand01(random);
        const double b = Axis(base, axis);
        float value = static_cast<float>(odd ? (1.0 - u * s) * b : (u * s + 1.0) * b);
        if (Axis(flip, axis) != 0.0f && Coin(random)) value = value * -1.0f;
        SetAxis(result, axis, value);
    }
    return result;
}

// Enlarges value by up to percent.
float Vary(uint32_t& random, float value, float percent) {
    const double s = percent / 100.0;
    const double u = Rand01(random);
    return static_cast<float>((u * s + 1.0) * static_cast<double>(value));
}

// The release delay of particle i at a paced release: whole ticks, computed at once since a
// small share may put far more ticks than particles between releases.
float PacedDelay(uint32_t i, int32_t batchSize, double releaseShare) {
    const double perTick = static_cast<double>(batchSize < 1 ? 1 : batchSize) * releaseShare;
    return static_cast<float>(std::floor(static_cast<double>(i) / perTick) *
                              static_cast<double>(kTickMillisecondsFloat));
}

} // namespace

int32_t ChooseImage(const EmitterParams& emitter, int32_t r) {
    const double first = static_cast<double>(emitter.ImageChance[0]) * 100.0;
    switch (emitter.ImageCount) {
    case 1:
        return 0;
    case 2:
        return first > r ? 0 : 1;
    case 3: {
        if (first > r) return 0;
        const double firstTwo =
            (static_cast<double>(emitter.ImageChance[0]) + static_cast<double>(emitter.ImageChance[1])) * 100.0;
        return r < firstTwo ? 1 : 2;
    }
    default:
        return -1;
    }
}

namespace {

// Particles per piece of a parallel generation: a piece costs far more than its task.
constexpr uint32_t kPieceParticles = 2048;

// Every particle of an emitter takes the same number of draws (Part order: the first
// position, the velocity with one sign per flipped axis, the share, then for a chosen image
// its size, life and second position, and the delay jitter), so the generator's state at any
// particle is known without drawing the ones before it.
uint64_t DrawsPerParticle(const EmitterParams& emitter) {
    uint64_t draws = 6 + 6 + 1 + 1;
    for (int axis = 0; axis < 3; ++axis)
        if (Axis(emitter.VelocityFlip, axis) != 0.0f) ++draws;
    if (ChooseImage(emitter, 0) >= 0) draws += 8;
    return draws;
}

// Where the batch rule stands before a particle: its delay and the batch counter.
struct ReleaseState {
    float Delay = 0.0f;
    int32_t Counter = 0;
};

struct Generation {
    const EmitterParams& Emitter;
    int32_t CanvasWidth;
    int32_t CanvasHeight;
    int32_t BatchSize;
    double ReleaseShare;
    ParticleRecord* Records;

    // Particles first to end - 1, the generator's state `random` at particle `first`. The
    // state is the piece's own, not the thread's: a worker's thread-local storage is never
    // touched.
    void Range(uint32_t first, uint32_t end, uint32_t random, ReleaseState release) const {
        const bool paced = ReleaseShare != 1.0;
        float delay = release.Delay;
        int32_t counter = release.Counter;
        for (uint32_t i = first; i < end; ++i) {
            if (paced) delay = PacedDelay(i, BatchSize, ReleaseShare);
            ParticleRecord& p = Records[i];
            p.pos = RandomPosition(random, Emitter.ImagePosition[0], Emitter.PositionSpread, CanvasWidth, CanvasHeight);
            p.velo = RandomVelocity(random, Emitter.Velocity, Emitter.VelocityFlip, Emitter.VelocityVariation);
            const int32_t r = StepRandom(random) % 100; // drawn whatever the image count
            const int32_t k = ChooseImage(Emitter, r);
            if (k >= 0) {
                const float size = Vary(random, Emitter.ImageSize[k], Emitter.SizeVariation);
                p.ImageIndex = {static_cast<float>(k), 0.0f, 0.0f, 0.0f};
                p.particleAlpha = {Emitter.ImageAlpha[k], 0.0f, 0.0f, 0.0f};
                p.particleSize = {size, size, static_cast<float>(Emitter.ImageSizeMode[k]), 0.0f};
                p.life.z = Vary(random, Emitter.ImageLife[k], Emitter.LifeVariation);
                // Replaces the first position, whose draws have been made all the same.
                p.pos =
                    RandomPosition(random, Emitter.ImagePosition[k], Emitter.PositionSpread, CanvasWidth, CanvasHeight);
            }
            p.life.x = 0.0f;
            const float jitter = static_cast<float>(StepRandom(random) % 10);
            p.life.y = static_cast<float>(static_cast<double>(jitter) + static_cast<double>(delay));
            p.life.w = p.life.y;
            p.Initialpos = p.pos;
            p.Initialvelo = p.velo;
            p.Initiallife = p.life;
            AdvanceRelease(delay, counter);
        }
    }

    // Next batch one tick later. Comparing before decrementing keeps a batch size of
    // INT32_MIN from overflowing; the outcome is that of counter - 1 <= 0.
    void AdvanceRelease(float& delay, int32_t& counter) const {
        if (counter <= 1) {
            counter = BatchSize;
            delay = static_cast<float>(static_cast<double>(delay) + static_cast<double>(kTickMillisecondsFloat));
        } else {
            --counter;
        }
    }
};

} // namespace

void GenerateParticles(const EmitterParams& emitter, int32_t canvasWidth, int32_t canvasHeight, int32_t batchSize,
                       ParticleRecord* records, uint32_t count, double releaseShare) {
    const Generation generation{emitter, canvasWidth, canvasHeight, batchSize, releaseShare, records};
    const uint64_t draws = DrawsPerParticle(emitter);
    const uint32_t pieces = (count + kPieceParticles - 1) / kPieceParticles;
    // The batch rule's state at each piece's first particle, stepped through in order (one
    // float addition per batch, as the sequence makes them).
    std::vector<ReleaseState> starts(std::max<uint32_t>(pieces, 1));
    ReleaseState release{0.0f, batchSize};
    for (uint32_t i = 0; i < count; ++i) {
        if (i % kPieceParticles == 0) starts[i / kPieceParticles] = release;
        generation.AdvanceRelease(release.Delay, release.Counter);
    }
    const auto piece = [&](uint32_t index) {
        const uint32_t first = index * kPieceParticles;
        generation.Range(first, std::min(count, first + kPieceParticles), RandomStateAfter(1, first * draws),
                         starts[index]);
    };
    if (pieces > 1) {
        try {
            // Isolated as the device's parallel steps are: a waiting worker takes up none of
            // the host's outer work.
            tbb::this_task_arena::isolate([&] {
                tbb::parallel_for(
                    tbb::blocked_range<uint32_t>(0, pieces, 1),
                    [&](const tbb::blocked_range<uint32_t>& range) {
                        for (uint32_t index = range.begin(); index != range.end(); ++index)
                            piece(index);
                    },
                    tbb::simple_partitioner());
            });
        } catch (...) {
            for (uint32_t index = 0; index < pieces; ++index)
                piece(index);
        }
    } else if (pieces == 1) {
        piece(0);
    }
    // The caller's generator ends where one pass over every particle leaves it (seeded with 1
    // and drawn from in order).
    SetRandomState(RandomStateAfter(1, uint64_t{count} * draws));
}

} // namespace lumivo
