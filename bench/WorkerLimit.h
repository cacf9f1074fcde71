// Caps oneTBB's workers for a stretch of measurement, as a host that limits its threads
// does, and starts them untimed (worker threads begin on first use). The engine draws
// and steps on the process's one oneTBB, also when it is loaded with dlopen.
#pragma once

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <cstddef>
#include <cstdint>

namespace lumivo::bench {

class WorkerLimit {
  public:
    explicit WorkerLimit(int32_t workers)
        : m_Limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(workers)) {
        tbb::parallel_for(0, 1 << 16, [](int) {});
    }

  private:
    tbb::global_control m_Limit;
};

} // namespace lumivo::bench
