// Resident-memory readings from /proc/self.
#include "BenchMemory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace lumivo::bench {
namespace {

// A "Name:   123 kB" line of /proc/self/status, in bytes; 0 when absent.
int64_t StatusBytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == name + ":") {
            int64_t kb = 0;
            status >> kb;
            return kb * 1024;
        }
        std::string rest;
        std::getline(status, rest);
    }
    return 0;
}

} // namespace

PeakMemory::PeakMemory() {
    // Memory freed by earlier work goes back to the system first; otherwise new work
    // could reuse it without showing up.
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    m_Exact = static_cast<bool>(clear << "5" << std::flush); // 5: reset the peak to the current size
    m_StartBytes = StatusBytes("VmRSS");
}

int64_t PeakMemory::PeakBytesAbove() const {
    const int64_t peak = StatusBytes("VmHWM");
    return peak > m_StartBytes ? peak - m_StartBytes : 0;
}

} // namespace lumivo::bench
