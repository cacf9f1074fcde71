// Peak resident memory of a stretch of work: the kernel's high-water mark is reset
// before it and read after it, so the difference is what that work added at its peak.
#pragma once

#include <cstdint>

namespace lumivo::bench {

class PeakMemory {
  public:
    // Resets the high-water mark (when the kernel allows it) and notes the current size.
    PeakMemory();
    // Bytes above the starting size at the highest point since construction.
    int64_t PeakBytesAbove() const;
    // False when the mark could not be reset: the figure is then the process's own peak
    // above the start, which may include earlier work.
    bool Exact() const { return m_Exact; }

  private:
    int64_t m_StartBytes = 0;
    bool m_Exact = false;
};

} // namespace lumivo::bench
