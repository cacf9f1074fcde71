// Facts about the host process and its clocks that bring-up and the media search
// need: where the executable lives, its base name, and two millisecond clocks.
#pragma once

#include <cstdint>
#include <string>

namespace lumivo::device {

// Full path of the running executable (UTF-8, from /proc/self/exe); empty when it
// cannot be read.
std::string ExecutablePath();

// Directory part of a path: everything before the last '/', "/" for a file in the
// root, empty when the path has no '/'.
std::string DirectoryOf(const std::string& path);

// File name of a path without its directory and without its extension (the part from
// the last '.' on, unless that '.' starts the name).
std::string BaseNameOf(const std::string& path);

// The executable's base name as wide characters, at most maxLength of them; empty
// when the path is unknown or not valid UTF-8.
std::wstring ExecutableBaseName(size_t maxLength = 255);

// Milliseconds field (0 to 999) of the current UTC time.
uint32_t UtcMilliseconds();

// A millisecond count from a monotonic clock, wrapping at 2^32 (a multimedia-timer
// style tick: only differences and seeds are meaningful).
uint32_t MonotonicMilliseconds();

} // namespace lumivo::device
