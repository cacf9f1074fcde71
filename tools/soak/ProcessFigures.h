// What the soak watches of its own process: resident memory, open descriptors and
// which libraries are mapped.
#pragma once

#include <cstdint>

namespace lumivo::soak {

// VmRSS from /proc/self/status in KiB, or -1 when it cannot be read.
int64_t ResidentKiB();
// Entries of /proc/self/fd (the descriptor used to list them not counted), or -1.
int64_t OpenDescriptors();
// Whether a file whose path contains name is mapped into the process.
bool IsMapped(const char* name);

} // namespace lumivo::soak
