// The process's address space as /proc states it.
#include "support/AddressSpace.h"

#include <cstdio>

namespace lumivo::test {

uint64_t AddressSpaceInUse() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, status) && std::sscanf(line, "VmSize: %llu kB", &kib) != 1) {
    }
    std::fclose(status);
    return uint64_t(kib) * 1024;
}

} // namespace lumivo::test
