// Effect names and their lookup.
#include "PresetNames.h"

#include <array>
#include <cctype>

namespace lumivo::host {
namespace {

// The position is the preset's index, so reordering changes what every number means. Too many
// names do not compile, but too few leave empty entries, which FindPreset would match with an
// empty text.
constexpr std::array<std::string_view, kPresetCount> kNames = {"Plain", "Fountain",  "Jet",  "Bubbles",
                                                               "Snow",  "Starfield", "Burst"};

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter because std::tolower is undefined for the negative values a signed char
        // can hold.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

std::string_view PresetName(int index) {
    return index >= 0 && index < kPresetCount ? kNames[static_cast<size_t>(index)] : std::string_view("?");
}

std::optional<int> FindPreset(std::string_view text) {
    // Exactly one digit, '0' to '6'; "7" and "03" fall through to the names and match none.
    if (text.size() == 1 && text[0] >= '0' && text[0] < '0' + kPresetCount) return text[0] - '0';
    for (int i = 0; i < kPresetCount; ++i) {
        if (EqualIgnoringCase(text, kNames[static_cast<size_t>(i)])) return i;
    }
    return std::nullopt;
}

std::string PresetList() {
    std::string list;
    for (std::string_view name : kNames) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

} // namespace lumivo::host
