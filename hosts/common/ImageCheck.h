// The check every host makes of a particle image before the engine gets it: the engine
// leaves the slot of an image it cannot decode empty without a word (and draws flat
// squares), so the host decodes the file first with the engine's very decoder and says why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumivo::host {

// The largest particle image a side, as the engine's decoder takes it (held equal to the
// decoder's own limit where that is visible).
inline constexpr uint32_t kMaxImageSide = 8192;

// Nothing when the engine can decode the file (UTF-8 path); else one short phrase for a
// message after the file's name, e.g. "too large: 20000x20000, the limit is 8192x8192".
std::optional<std::string> ImageProblem(const std::string& path);

} // namespace lumivo::host
