/*
 * Begin sizes and zeroes one running sum per byte, Add accumulates frames into those sums, and
 * Finish divides them by the frame count and writes bytes. Begin has to succeed first, because its
 * size decides how many bytes Add reads and Finish writes. Finish leaves the sums untouched, so
 * further frames may still be added.
 */
#include "render/LinearLightAverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace lumivo {
namespace {

const std::array<double, 256>& DecodeTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[size_t(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

// Averaging a black and a white byte gives 0.5 here, which encodes to 188, not 128.
uint8_t Encode(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(c * 255.0));
}

} // namespace

bool LinearLightAverage::Begin(size_t bytes) {
    try {
        m_Sum.assign(bytes, 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_Frames = 0;
    return true;
}

void LinearLightAverage::Add(const uint8_t* frame) {
    const std::array<double, 256>& decode = DecodeTable();
    for (size_t i = 0; i < m_Sum.size(); ++i)
        m_Sum[i] += (i % 4 == 3) ? frame[i] / 255.0 : decode[frame[i]];
    ++m_Frames;
}

void LinearLightAverage::Finish(uint8_t* out) const {
    // Without frames, out keeps its contents.
    if (m_Frames == 0) return;
    const double n = m_Frames;
    for (size_t i = 0; i < m_Sum.size(); ++i)
        out[i] = (i % 4 == 3) ? static_cast<uint8_t>(std::lround(std::clamp(m_Sum[i] / n, 0.0, 1.0) * 255.0))
                              : Encode(m_Sum[i] / n);
}

} // namespace lumivo
