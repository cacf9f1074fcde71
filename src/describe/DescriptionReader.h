// Reads an effect description's JSON text into an EffectDescription, checking every
// key, type and range the format names (docs/effect.schema.json states the same).
#pragma once

#include <string>
#include <string_view>

#include "describe/EffectDescription.h"

namespace lumivo::describe {

// Largest text read, in bytes.
inline constexpr size_t kMaxDescriptionBytes = size_t(1) << 20;

// True and *out set, or false and *message set to one line: "line L, column C: key
// path: what was expected". *out is untouched on failure.
bool ReadDescription(std::string_view text, EffectDescription* out, std::string* message);

} // namespace lumivo::describe
