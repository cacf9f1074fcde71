// The engine's names for the project's one UTF-8 codec (base/Utf8.h), which the hosts use
// too: file names, window titles and prompt texts cross the interface as wide characters.
#pragma once

#include "base/Utf8.h"

namespace lumivo::device {

using text::Utf8CodePointCount;
using text::Utf8ToWide;
using text::WideToUtf8;
using text::WideToUtf8Lossy;

} // namespace lumivo::device
