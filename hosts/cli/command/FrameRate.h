// Frame rates as exact fractions, as video files carry them (30000/1001 is not 29.97).
#pragma once

#include <string>

namespace lumivo::cli {

struct FrameRate {
    long long num = 30;
    long long den = 1;

    double Value() const { return static_cast<double>(num) / static_cast<double>(den); }
    // Seconds of frame index i after the start, exactly as the rate puts it.
    double SecondsOf(long long index) const {
        return static_cast<double>(index) * static_cast<double>(den) / static_cast<double>(num);
    }
    // "30" or "30000/1001": what ffmpeg's -r takes, and what a user reads.
    std::string Text() const;
    bool operator==(const FrameRate&) const = default;
};

inline constexpr FrameRate kDefaultFps{30, 1};

// A whole number ("25"), a fraction ("30000/1001") or a decimal ("23.976", "29.97", "12.5").
// A decimal that is how one writes N*1000/1001 (the NTSC-family rates) means that fraction;
// any other decimal means itself. Nothing for malformed text, a rate that is not positive,
// or more than 15 digits in a number (in a decimal, both parts together). The result is
// reduced.
bool ParseFrameRate(const std::string& text, FrameRate* rate);

} // namespace lumivo::cli
