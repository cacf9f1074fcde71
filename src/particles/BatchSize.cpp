// The batch-size rule, in double precision with truncation toward zero.
#include "particles/BatchSize.h"

#include <limits>

namespace lumivo {

int32_t BatchSizeFor(float emissionIntervalMs) {
    const double interval = emissionIntervalMs;
    if (!(interval > 0.0)) return 0;
    if (interval >= kTickMilliseconds) return 1;
    const double quotient = kTickMilliseconds / interval;
    // A tiny interval would overflow the conversion; the largest count is as good.
    if (quotient >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(quotient);
}

} // namespace lumivo
