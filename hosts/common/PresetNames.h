// Names of the engine's seven effects, as every host accepts them (lumivo-render's --preset,
// Python's Effect(preset=...)).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivo::host {

inline constexpr int kPresetCount = 7;

// "Plain", "Fountain", ... for 0 to 6.
std::string_view PresetName(int index);

// A name (any case) or an index 0 to 6; nothing for anything else.
std::optional<int> FindPreset(std::string_view text);

// The list of names for messages: "Plain, Fountain, Jet, ...".
std::string PresetList();

} // namespace lumivo::host
