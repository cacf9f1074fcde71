// Initial particle generation. The order of draws and the precision of every step
// are fixed: arithmetic in double, each stored value rounded to float once, so the
// array is the same on every machine.
#include "particles/ParticleGenerator.h"

#include "particles/RandomGenerator.h"

#include <cmath>

namespace lumivo {
namespace {

// One tick in milliseconds as the float that the release delay accumulates.
constexpr float kTickMillisecondsFloat = 33.366f;

bool Coin() { return (NextRandom() & 1) != 0; }

float Rand01() { return static_cast<float>(NextRandom() / 32767.0); }

float Axis(const Float4& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void SetAxis(Float4& v, int axis, float value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }

// Scatters each axis up to spread percent of the canvas extent to either side of base.
// z is measured against the canvas width.
Float4 RandomPosition(const Float4& base, const Float4& spread, int32_t canvasWidth, int32_t canvasHeight) {
    Float4 result{0.0f, 0.0f, 0.0f, 0.0f};
    for (int axis = 0; axis < 3; ++axis) {
        const bool odd = Coin();
        const double s = Axis(spread, axis) / 100.0;
        const double u = Rand01();
        const double extent = (axis == 1) ? canvasHeight : canvasWidth;
        const double b = Axis(base, axis);
        const double value = odd ? b - (u * s) * extent : (u * s) * extent + b;
        SetAxis(result, axis, static_cast<float>(value));
    }
    return result;
}

// Varies each axis's speed by up to variation percent either way; axes with a
// non-zero flip also draw their sign.
Float4 RandomVelocity(const Float4& base, const Float4& flip, const Float4& variation) {
    Float4 result{0.0f, 0.0f, 0.0f, 0.0f};
    for (int axis = 0; axis < 3; ++axis) {
        const bool odd = Coin();
        const double s = Axis(variation, axis) / 100.0;
        const double u = Rand01();
        const double b = Axis(base, axis);
        float value = static_cast<float>(odd ? (1.0 - u * s) * b : (u * s + 1.0) * b);
        if (Axis(flip, axis) != 0.0f && Coin()) value = value * -1.0f;
        SetAxis(result, axis, value);
    }
    return result;
}

// Enlarges value by up to percent.
float Vary(float value, float percent) {
    const double s = percent / 100.0;
    const double u = Rand01();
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

void GenerateParticles(const EmitterParams& emitter, int32_t canvasWidth, int32_t canvasHeight, int32_t batchSize,
                       ParticleRecord* records, uint32_t count, double releaseShare) {
    SeedRandom(1);
    const bool paced = releaseShare != 1.0;
    float delay = 0.0f;
    int32_t counter = batchSize;
    for (uint32_t i = 0; i < count; ++i) {
        if (paced) delay = PacedDelay(i, batchSize, releaseShare);
        ParticleRecord& p = records[i];
        p.pos = RandomPosition(emitter.ImagePosition[0], emitter.PositionSpread, canvasWidth, canvasHeight);
        p.velo = RandomVelocity(emitter.Velocity, emitter.VelocityFlip, emitter.VelocityVariation);
        const int32_t r = NextRandom() % 100; // drawn whatever the image count
        const int32_t k = ChooseImage(emitter, r);
        if (k >= 0) {
            const float size = Vary(emitter.ImageSize[k], emitter.SizeVariation);
            p.ImageIndex = {static_cast<float>(k), 0.0f, 0.0f, 0.0f};
            p.particleAlpha = {emitter.ImageAlpha[k], 0.0f, 0.0f, 0.0f};
            p.particleSize = {size, size, static_cast<float>(emitter.ImageSizeMode[k]), 0.0f};
            p.life.z = Vary(emitter.ImageLife[k], emitter.LifeVariation);
            // Replaces the first position, whose draws have been made all the same.
            p.pos = RandomPosition(emitter.ImagePosition[k], emitter.PositionSpread, canvasWidth, canvasHeight);
        }
        p.life.x = 0.0f;
        const float jitter = static_cast<float>(NextRandom() % 10);
        p.life.y = static_cast<float>(static_cast<double>(jitter) + static_cast<double>(delay));
        p.life.w = p.life.y;
        p.Initialpos = p.pos;
        p.Initialvelo = p.velo;
        p.Initiallife = p.life;
        // Next batch one tick later. Comparing before decrementing keeps a batch size
        // of INT32_MIN from overflowing; the outcome is that of counter - 1 <= 0.
        if (counter <= 1) {
            counter = batchSize;
            delay = static_cast<float>(static_cast<double>(delay) + static_cast<double>(kTickMillisecondsFloat));
        } else {
            --counter;
        }
    }
}

} // namespace lumivo
