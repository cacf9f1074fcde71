// Executable path and clocks from Linux interfaces.
#include "framework/ProcessInfo.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "device/WideText.h"

namespace lumivo::device {

// Answers questions about the running process from procfs and the system clocks, and splits paths
// as plain text without touching the disk. ExecutableBaseName chains the path lookup, the
// base-name split and the conversion to wide characters, and a failure along the way comes out as
// an empty string. The clocks report failure as 0, which is also a valid reading.
std::string ExecutablePath() {
    try {
        std::vector<char> buffer(4096);
        for (;;) {
            const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n < 0) return std::string();
            // readlink cuts a long path silently and adds no terminator, so only a result shorter
            // than the buffer is known to be complete. A full buffer is doubled and read again, up
            // to 1 MiB.
            if (static_cast<size_t>(n) < buffer.size()) {
                std::string path(buffer.data(), static_cast<size_t>(n));
                // The kernel marks an executable replaced on disk; the marker is not part
                // of any path that exists.
                static constexpr char kDeleted[] = " (deleted)";
                constexpr size_t kDeletedLength = sizeof(kDeleted) - 1;
                struct stat st;
                // A file may really carry this ending, so the ten characters are dropped only when
                // nothing exists at the full path.
                if (path.size() > kDeletedLength &&
                    path.compare(path.size() - kDeletedLength, kDeletedLength, kDeleted) == 0 &&
                    stat(path.c_str(), &st) != 0) {
                    path.resize(path.size() - kDeletedLength);
                }
                return path;
            }
            if (buffer.size() >= (1u << 20)) return std::string();
            buffer.resize(buffer.size() * 2);
        }
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes: "/opt/run.tar.gz" gives "run.tar", while ".profile" stays
    // whole.
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    return name;
}

std::wstring ExecutableBaseName(size_t maxLength) {
    try {
        std::wstring wide;
        if (!Utf8ToWide(BaseNameOf(ExecutablePath()), &wide)) return std::wstring();
        if (wide.size() > maxLength) wide.resize(maxLength);
        return wide;
    } catch (const std::bad_alloc&) {
        return std::wstring();
    }
}

uint32_t UtcMilliseconds() {
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0;
    return static_cast<uint32_t>(ts.tv_nsec / 1000000) % 1000u;
}

uint32_t MonotonicMilliseconds() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits, so 4294967301 ms reads as 5; unsigned subtraction of two
    // readings still gives the elapsed time across one wrap.
    return static_cast<uint32_t>(ms);
}

} // namespace lumivo::device
