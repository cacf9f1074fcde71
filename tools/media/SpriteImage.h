// A small float RGBA canvas for drawing sprites, with supersampled shape filling,
// deterministic value noise and 8-bit PNG/BMP output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumivo::media {

struct Rgba {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

// A shape evaluated at a point in sprite coordinates: x and y run from -1 (left, top)
// to +1 (right, bottom), so the sprite's inscribed circle is the unit circle.
using ShapeFunction = std::function<Rgba(float x, float y)>;

class SpriteImage {
  public:
    explicit SpriteImage(int size);

    int Size() const { return m_Size; }
    Rgba& At(int x, int y) { return m_Pixels[static_cast<size_t>(y) * m_Size + x]; }
    const Rgba& At(int x, int y) const { return m_Pixels[static_cast<size_t>(y) * m_Size + x]; }

    // Sets every pixel to the mean of the shape over samples x samples points inside
    // it, which anti-aliases thin lines and rings.
    void Fill(const ShapeFunction& shape, int samples = 4);

    // Quantised to 8 bits per channel, RGBA order, rows top to bottom.
    std::vector<uint8_t> ToBytes() const;

    bool WritePng(const std::string& path) const;
    // 32-bit BMP with an alpha channel.
    bool WriteBmp(const std::string& path) const;

  private:
    int m_Size;
    std::vector<Rgba> m_Pixels;
};

// Value noise in [0, 1) on an integer lattice, smoothly interpolated; the same seed
// gives the same field on every run.
float ValueNoise(float x, float y, uint32_t seed);
// Sum of octaves of value noise, normalised to [0, 1).
float FractalNoise(float x, float y, uint32_t seed, int octaves);

float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float v);
// Distance from point (px, py) to the segment from (ax, ay) to (bx, by).
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by);

} // namespace lumivo::media
