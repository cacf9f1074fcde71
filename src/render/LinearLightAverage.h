// The average of several frames in linear light (motion blur): colour bytes decoded from
// sRGB with the exact curve, alpha as stored (linearly), summed in double precision and
// encoded back with round-to-nearest. The same inputs give the same bytes everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivo {

class LinearLightAverage {
  public:
    // Starts a sum over frames of `bytes` bytes (4 per pixel, alpha fourth); false when
    // the memory cannot be had.
    bool Begin(size_t bytes);
    void Add(const uint8_t* frame);
    // Writes the average of the frames added.
    void Finish(uint8_t* out) const;

  private:
    std::vector<double> m_Sum;
    uint32_t m_Frames = 0;
};

} // namespace lumivo
