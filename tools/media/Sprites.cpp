// Procedural drawings of the particle sprites. Every shape fades to zero alpha before
// the sprite's edge so that no square outline shows, and its faint tail ends at exactly
// zero where it would no longer be seen.
#include "Sprites.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumivo::media {
namespace {

float Radius(float x, float y) { return std::sqrt(x * x + y * y); }

// 1 inside, falling smoothly to 0 at the inscribed circle.
float EdgeFade(float r) { return 1.0f - SmoothStep(0.8f, 1.0f, r); }

// Where a fade reaches the lowest 8-bit levels it ends at exactly zero instead of
// trailing on to the sprite's edge, so that the renderer can skip those texels. Below
// faintest the value is zero; up to four times faintest it is eased in, so the outline
// stays soft (blending is linear, so over black even alpha 1/255 would show).
float EndFaintTail(float value, float faintest) { return value * SmoothStep(faintest, 4.0f * faintest, value); }

// Alpha below this ends: a white sprite's faintest texel then adds 1.5/255 in linear light.
constexpr float kFaintestAlpha = 1.5f / 255.0f;

float Gaussian(float d, float sigma) { return std::exp(-(d * d) / (2.0f * sigma * sigma)); }

// Coverage of a line of the given half-width at distance d, anti-aliased by Fill.
float Stroke(float d, float halfWidth) { return 1.0f - SmoothStep(halfWidth * 0.5f, halfWidth, d); }

Rgba White(float alpha) { return Rgba{1.0f, 1.0f, 1.0f, Clamp01(alpha)}; }

} // namespace

SpriteImage DrawSoftGlow(int size, bool colourFollowsAlpha) {
    SpriteImage image(size);
    image.Fill([colourFollowsAlpha](float x, float y) {
        const float r = Radius(x, y);
        float glow = (0.8f * Gaussian(r, 0.3f) + 0.2f * Gaussian(r, 0.08f)) * EdgeFade(r);
        if (!colourFollowsAlpha) return White(EndFaintTail(glow, kFaintestAlpha));
        // Colour and alpha each carry the square root, so colour x alpha is the glow. The
        // glow is what shows, so its own tail ends, at half the faintest alpha: at the
        // full one these glows got visibly harder edges over black.
        const float root = std::sqrt(EndFaintTail(Clamp01(glow), 0.5f * kFaintestAlpha));
        return Rgba{root, root, root, root};
    });
    return image;
}

SpriteImage DrawStarGlow(int size) {
    SpriteImage image(size);
    image.Fill([](float x, float y) {
        const float r = Radius(x, y);
        const float halo = 0.55f * Gaussian(r, 0.22f);
        const float core = Gaussian(r, 0.06f);
        const float spikes =
            0.45f * (std::exp(-std::fabs(y) / 0.025f) + std::exp(-std::fabs(x) / 0.025f)) * std::exp(-r / 0.3f);
        // The halo and spikes lie in the faintest levels; ending them there made the star
        // visibly smaller over black, so this tail stays.
        return White((halo + core + spikes) * EdgeFade(r));
    });
    return image;
}

SpriteImage DrawJetStreak(int size) {
    SpriteImage image(size);
    image.Fill([](float x, float y) {
        const float head = -0.55f;
        const float along = x < head ? Gaussian(x - head, 0.1f) : std::exp(-(x - head) / 0.6f);
        const float halfWidth = 0.08f + 0.14f * (x + 1.0f) * 0.5f;
        const float across = Gaussian(y, halfWidth);
        const float box = (1.0f - SmoothStep(0.8f, 1.0f, std::fabs(x))) * (1.0f - SmoothStep(0.8f, 1.0f, std::fabs(y)));
        return White(EndFaintTail(along * across * box, kFaintestAlpha));
    });
    return image;
}

SpriteImage DrawSmokePuff(int size) {
    SpriteImage image(size);
    image.Fill([](float x, float y) {
        const float r = Radius(x, y);
        const float n = FractalNoise(x * 2.5f + 11.0f, y * 2.5f + 7.0f, 17u, 4);
        const float body = Gaussian(r, 0.32f) * Clamp01(0.45f + 0.9f * n);
        const float grey = 0.72f + 0.25f * n;
        return Rgba{grey, grey, grey, EndFaintTail(Clamp01(0.9f * body * EdgeFade(r)), kFaintestAlpha)};
    });
    return image;
}

SpriteImage DrawBubble(int size, float ringRadius, float ringWidth, bool innerRing) {
    SpriteImage image(size);
    image.Fill([=](float x, float y) {
        const float r = Radius(x, y);
        const float rim = 0.75f * Gaussian(r - ringRadius, ringWidth);
        // The film is clearer in the middle and denser towards the rim, as a bubble looks.
        const float film =
            r < ringRadius ? 0.05f * SmoothStep(0.3f, ringRadius, r) * SmoothStep(0.3f, ringRadius, r) : 0.0f;
        const float inner = innerRing ? 0.35f * Gaussian(r - ringRadius * 0.62f, ringWidth * 0.7f) : 0.0f;
        const float highlight = Gaussian(Radius(x + 0.36f * ringRadius, y + 0.4f * ringRadius), 0.1f * ringRadius);
        const float glint = 0.4f * Gaussian(Radius(x - 0.45f * ringRadius, y - 0.42f * ringRadius), 0.06f * ringRadius);
        return White(EndFaintTail((std::max(rim, film) + inner + highlight + glint) * EdgeFade(r), kFaintestAlpha));
    });
    return image;
}

SpriteImage DrawSnowflake(int size) {
    SpriteImage image(size);
    image.Fill([](float x, float y) {
        const float r = Radius(x, y);
        constexpr float pi = std::numbers::pi_v<float>;
        float lines = 0.0f;
        for (int arm = 0; arm < 6; ++arm) {
            const float angle = static_cast<float>(arm) * pi / 3.0f - pi / 2.0f;
            const float dx = std::cos(angle);
            const float dy = std::sin(angle);
            lines = std::max(lines, Stroke(SegmentDistance(x, y, 0.0f, 0.0f, 0.8f * dx, 0.8f * dy), 0.05f));
            // Two pairs of side branches, pointing outwards at 60 degrees from the arm.
            const float stations[2] = {0.38f, 0.6f};
            const float lengths[2] = {0.24f, 0.15f};
            for (int s = 0; s < 2; ++s) {
                const float bx = stations[s] * dx;
                const float by = stations[s] * dy;
                for (float side : {-1.0f, 1.0f}) {
                    const float branchAngle = angle + side * pi / 3.0f;
                    const float ex = bx + lengths[s] * std::cos(branchAngle);
                    const float ey = by + lengths[s] * std::sin(branchAngle);
                    lines = std::max(lines, Stroke(SegmentDistance(x, y, bx, by, ex, ey), 0.04f));
                }
            }
        }
        const float hub = Stroke(r, 0.1f);
        const float halo = 0.3f * Gaussian(r, 0.35f);
        // The halo lies in the faintest levels; ending it there shrank it visibly over
        // black, so this tail stays.
        return White(std::max(std::max(lines, hub), halo) * EdgeFade(r));
    });
    return image;
}

SpriteImage DrawFireBurst(int size) {
    SpriteImage image(size);
    image.Fill(
        [](float x, float y) {
            const float r = Radius(x, y);
            const float angle = std::atan2(y, x);
            // Noise sampled around circles, so the flame tongues close on themselves.
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            const float tongues = FractalNoise(c * 2.2f + 20.0f, s * 2.2f + 20.0f, 5u, 2);
            const float streaks = FractalNoise(c * 9.0f + 40.0f, s * 9.0f + 40.0f, 13u, 2);
            const float reach = 0.3f + 0.6f * tongues * (0.6f + 0.4f * streaks);
            // Turbulence that drifts outwards breaks the flame body into licks.
            const float turbulence = FractalNoise(c * (2.0f + 5.0f * r) + 3.0f, s * (2.0f + 5.0f * r) + 9.0f, 41u, 4);
            const float flame = SmoothStep(reach, reach * 0.35f, r) * (0.25f + 1.1f * turbulence);
            const float core = Gaussian(r, 0.14f);
            const float grey = 0.75f + 0.25f * core;
            return Rgba{grey, grey, grey, EndFaintTail(Clamp01((core + 0.8f * flame) * EdgeFade(r)), kFaintestAlpha)};
        },
        3);
    return image;
}

SpriteImage DrawDarkSpot(int size) {
    SpriteImage image(size);
    image.Fill([](float x, float y) {
        const float r = Radius(x, y);
        const float n = FractalNoise(x * 3.0f + 5.0f, y * 3.0f + 1.0f, 29u, 3);
        const float shade = 0.1f + 0.08f * n;
        return Rgba{
            shade, shade, shade,
            EndFaintTail(Clamp01(0.85f * Gaussian(r, 0.32f) * (0.75f + 0.5f * n) * EdgeFade(r)), kFaintestAlpha)};
    });
    return image;
}

SpriteImage DrawLeaf(int size, float turn) {
    SpriteImage image(size);
    const float width = std::max(0.08f, 1.0f - turn); // the leaf's width as it turns edge on
    image.Fill([=](float x, float y) {
        // The long axis runs from top to bottom; half-width 0.42 at the middle, pointed ends.
        const float along = y / 0.85f;
        if (std::fabs(along) >= 1.0f) return Rgba{};
        const float half = 0.42f * width * std::sqrt(1.0f - along * along) * (1.0f - 0.25f * along);
        const float across = std::fabs(x) / std::max(half, 1e-4f);
        if (across >= 1.0f) return Rgba{};
        const float vein = std::max(Stroke(std::fabs(x), 0.025f),
                                    0.6f * Stroke(std::fabs(std::fabs(x) * 1.4f - (y + 0.6f) * 0.5f + 0.25f), 0.02f));
        const float shade = 0.85f + 0.15f * (1.0f - across) - 0.25f * vein * (1.0f - turn);
        return Rgba{shade, shade, shade, (1.0f - SmoothStep(0.85f, 1.0f, across))};
    });
    return image;
}

SpriteImage DrawConfettiPiece(int size, float turn) {
    SpriteImage image(size);
    const float halfWidth = std::max(0.06f, 0.5f * (1.0f - turn));
    const float light = 0.6f + 0.4f * (1.0f - turn);
    image.Fill([=](float x, float y) {
        const float inside = (1.0f - SmoothStep(halfWidth - 0.04f, halfWidth, std::fabs(x))) *
                             (1.0f - SmoothStep(0.7f, 0.75f, std::fabs(y)));
        return Rgba{light, light, light, inside};
    });
    return image;
}

SpriteImage DrawEmblem(int size) {
    SpriteImage image(size);
    image.Fill(
        [](float x, float y) {
            const float r = Radius(x, y);
            const float ring = Stroke(std::fabs(r - 0.82f), 0.08f);
            // A star: the radius of its outline swings between the points and the notches.
            const float angle = std::atan2(x, -y);
            const float sector = std::fmod(angle + 2.0f * std::numbers::pi_v<float> + std::numbers::pi_v<float> / 5.0f,
                                           2.0f * std::numbers::pi_v<float> / 5.0f) /
                                 (2.0f * std::numbers::pi_v<float> / 5.0f);
            const float outline = 0.28f + 0.34f * std::fabs(2.0f * sector - 1.0f);
            const float star = 1.0f - SmoothStep(outline - 0.02f, outline + 0.02f, r);
            return White(std::max(ring, star));
        },
        3);
    return image;
}

SpriteImage ComposeSheet(const std::vector<SpriteImage>& frames, int columns) {
    const int frame = frames.empty() ? 1 : frames.front().Size();
    SpriteImage sheet(frame * columns);
    for (size_t k = 0; k < frames.size() && k < size_t(columns) * columns; ++k) {
        const int left = int(k % size_t(columns)) * frame, top = int(k / size_t(columns)) * frame;
        for (int y = 0; y < frame; ++y)
            for (int x = 0; x < frame; ++x)
                sheet.At(left + x, top + y) = frames[k].At(x, y);
    }
    return sheet;
}

} // namespace lumivo::media
