// Float RGBA canvas, supersampling, noise and file output of the media generator.
#include "SpriteImage.h"

#include <algorithm>
#include <cmath>

#include <stb_image_write.h>

namespace lumivo::media {

// The cast comes before the multiplication, so the product is formed in size_t rather than int.
// Pixels start as transparent black.
SpriteImage::SpriteImage(int size) : m_Size(size), m_Pixels(static_cast<size_t>(size) * size) {}

void SpriteImage::Fill(const ShapeFunction& shape, int samples) {
    const float pixel = 2.0f / static_cast<float>(m_Size);
    // Samples must be at least 1, as it is a divisor here and in weight.
    const float step = pixel / static_cast<float>(samples);
    const float weight = 1.0f / static_cast<float>(samples * samples);
    for (int y = 0; y < m_Size; ++y) {
        for (int x = 0; x < m_Size; ++x) {
            Rgba sum;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    // Points sit in the middle of their sub-cells. With size 128 and 4 samples,
                    // pixel is 0.015625 and step 0.00390625, so the first u is -0.998046875.
                    const float u = -1.0f + static_cast<float>(x) * pixel + (static_cast<float>(sx) + 0.5f) * step;
                    const float v = -1.0f + static_cast<float>(y) * pixel + (static_cast<float>(sy) + 0.5f) * step;
                    const Rgba c = shape(u, v);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    sum.a += c.a;
                }
            }
            // Channels are averaged separately, with colour not weighted by alpha, so a shape that
            // stays white where it is transparent gets no dark fringe.
            At(x, y) = Rgba{sum.r * weight, sum.g * weight, sum.b * weight, sum.a * weight};
        }
    }
}

std::vector<uint8_t> SpriteImage::ToBytes() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(m_Pixels.size() * 4);
    // Clamping first keeps the value within a byte; 0.5 becomes 127.5 and rounds to 128.
    auto quantise = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); };
    for (const Rgba& p : m_Pixels) {
        bytes.push_back(quantise(p.r));
        bytes.push_back(quantise(p.g));
        bytes.push_back(quantise(p.b));
        bytes.push_back(quantise(p.a));
    }
    return bytes;
}

bool SpriteImage::WritePng(const std::string& path) const {
    const std::vector<uint8_t> bytes = ToBytes();
    return stbi_write_png(path.c_str(), m_Size, m_Size, 4, bytes.data(), m_Size * 4) != 0;
}

bool SpriteImage::WriteBmp(const std::string& path) const {
    const std::vector<uint8_t> bytes = ToBytes();
    return stbi_write_bmp(path.c_str(), m_Size, m_Size, 4, bytes.data()) != 0;
}

namespace {

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    // Unsigned arithmetic wraps on overflow, so negative lattice coordinates are fine too.
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Dropping 8 bits leaves 24, which a float holds exactly. The largest result is 16777215 /
// 16777216; with all 32 bits, rounding could give 1.
float Lattice(int32_t x, int32_t y, uint32_t seed) { return static_cast<float>(Hash(x, y, seed) >> 8) / 16777216.0f; }

} // namespace

float ValueNoise(float x, float y, uint32_t seed) {
    // Floor, not truncation, keeps cells continuous below zero: -0.25 lies in cell -1 at 0.75.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const auto ix = static_cast<int32_t>(fx);
    const auto iy = static_cast<int32_t>(fy);
    const float tx = x - fx;
    const float ty = y - fy;
    // This weight has zero slope at 0 and 1, so neighbouring cells meet without a crease.
    const float sx = tx * tx * (3.0f - 2.0f * tx);
    const float sy = ty * ty * (3.0f - 2.0f * ty);
    const float top = Lattice(ix, iy, seed) + (Lattice(ix + 1, iy, seed) - Lattice(ix, iy, seed)) * sx;
    const float bottom = Lattice(ix, iy + 1, seed) + (Lattice(ix + 1, iy + 1, seed) - Lattice(ix, iy + 1, seed)) * sx;
    return top + (bottom - top) * sy;
}

float FractalNoise(float x, float y, uint32_t seed, int octaves) {
    float sum = 0.0f;
    float amplitude = 1.0f;
    float total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        // Each octave has its own seed, so its lattice differs from the others.
        sum += ValueNoise(x, y, seed + static_cast<uint32_t>(i)) * amplitude;
        total += amplitude;
        x *= 2.0f;
        y *= 2.0f;
        amplitude *= 0.5f;
    }
    // Four octaves total 1.875. At least one is needed, or this is 0 / 0.
    return sum / total;
}

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

float SmoothStep(float edge0, float edge1, float v) {
    // The edges must differ but may be reversed, which gives a falling curve: from 1 to 0.35, v =
    // 0.35 yields 1 and v = 1 yields 0.
    const float t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax;
    const float dy = by - ay;
    const float lengthSquared = dx * dx + dy * dy;
    // A segment of zero length counts as the point a.
    float t = lengthSquared > 0.0f ? ((px - ax) * dx + (py - ay) * dy) / lengthSquared : 0.0f;
    // Clamping measures points beyond an end to that end: for (0, 0) to (2, 0) and point (3, 1), t
    // drops from 1.5 to 1 and the distance is about 1.414.
    t = Clamp01(t);
    const float cx = ax + t * dx - px;
    const float cy = ay + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

} // namespace lumivo::media
