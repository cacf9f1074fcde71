// Finding a media file (a particle image) by name near the current directory or the
// host executable, under a "media" subdirectory too. Exact names first; then the same
// places again matching the file name without regard to ASCII case, since preset
// names were chosen on a case-insensitive system.
#pragma once

#include <cstdint>
#include <string>

#include "device/DeviceTypes.h"

namespace lumivo::device {

// Writes the first candidate that names an existing regular file into out, as formed
// (relative candidates stay relative), and returns 0. Found nowhere: out = name and
// DXUTERR_MEDIANOTFOUND (out = "" if the name itself does not fit). Null or empty
// name, null out or capacity <= 9: E_INVALIDARG with out untouched. capacity counts
// wide characters including the terminator; a candidate that does not fit is skipped.
//
// With X the executable's directory, B its base name and S first the name, then
// "media/<name>", the candidates are, in order:
//   S, ../S, ../../S, X/S, X/../S, X/../../S, X/../B/S, X/../../B/S
// and then the walks, for S = name and then S = media/<name>: D/S for every D from the
// current directory up to (not including) "/", then likewise from X.
Result FrameworkFindMediaFile(wchar_t* out, int32_t capacity, const wchar_t* name);

// The same search with the executable's path given (UTF-8; empty: no X candidates).
Result FindMediaFileFrom(const std::string& executablePath, wchar_t* out, int32_t capacity, const wchar_t* name);

} // namespace lumivo::device
