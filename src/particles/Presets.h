// The seven effect presets: their names and the emitter members each one writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "particles/EmitterParams.h"

namespace lumivo {

inline constexpr int32_t kPresetCount = 7;

// Name of preset index, or nullptr outside 0 to kPresetCount - 1.
const char* PresetName(int32_t index);

// Preset index for a name (any letter case) or a decimal index; -1 if neither.
int32_t FindPreset(std::string_view nameOrIndex);

// Writes the members the preset defines and leaves every other member as it was, so
// a preset's particles may depend on what was applied before it. Returns false and
// writes nothing for an index outside 0 to kPresetCount - 1.
bool ApplyPresetValues(int32_t index, EmitterParams& emitter);

} // namespace lumivo
