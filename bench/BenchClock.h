// The benchmarks' clock: milliseconds on a monotonic clock.
#pragma once

#include <chrono>

namespace lumivo::bench {

inline double NowMs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

} // namespace lumivo::bench
