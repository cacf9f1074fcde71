// LUMIVO_TEST_MAX_PARALLELISM=n caps oneTBB's parallelism for the whole test program.
// The thread sanitizer cannot see tasks handed from one thread to another inside the
// scheduler's library, which is not instrumented, and would report every parallel loop
// as a race. scripts/sanitize.sh therefore runs the threading tests under it with 1:
// each parallel loop then runs on the thread that called it, and the sanitizer checks
// what the engines share between the host's threads. Results at other worker counts
// are covered by the tests that compare them byte for byte.
#include <tbb/global_control.h>

#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<tbb::global_control> LimitFromEnvironment() {
    const char* value = std::getenv("LUMIVO_TEST_MAX_PARALLELISM");
    if (!value) return nullptr;
    const long workers = std::strtol(value, nullptr, 10);
    if (workers < 1) return nullptr;
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, size_t(workers));
}

const std::unique_ptr<tbb::global_control> g_SchedulerLimit = LimitFromEnvironment();

} // namespace
