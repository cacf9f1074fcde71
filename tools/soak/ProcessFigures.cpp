// Reads the soak's figures from /proc.
#include "ProcessFigures.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

namespace lumivo::soak {

// Reads each figure afresh from /proc/self and keeps no state between calls; a failed open gives
// -1, or false from IsMapped.
int64_t ResidentKiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    int64_t kib = -1;
    while (std::fgets(line, sizeof line, status)) {
        long long value = 0;
        // The space in the format matches tabs and padding too, so a value padded to "  5124 kB"
        // gives 5124.
        if (std::sscanf(line, "VmRSS: %lld kB", &value) == 1) {
            kib = value;
            break;
        }
    }
    std::fclose(status);
    return kib;
}

int64_t OpenDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int64_t count = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    // With 0, 1 and 2 open, the listing counts four entries and returns 3.
    return count - 1; // the listing's own descriptor
}

bool IsMapped(const char* name) {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps))
        found = std::strstr(line, name) != nullptr;
    std::fclose(maps);
    return found;
}

} // namespace lumivo::soak
