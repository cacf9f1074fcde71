// Reading path texts with std::from_chars: no locale, no partial numbers.
#include "PathText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace lumivo::host {
namespace {

// Only these five characters split keys, and the parser skips them one at a time, so a run counts
// as one gap. A space inside a key breaks it: "0:0.2, 0.9" yields the word "0:0.2,", which fails
// for its empty Y.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';'; }

// A number filling the whole of text.
template <class T> bool ReadNumber(std::string_view text, T* value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1); // from_chars takes no '+'
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // The end check refuses "4s", whose 4 alone would parse; isfinite is needed because from_chars
    // also accepts "inf" and "nan".
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

std::string Shown(std::string_view text) {
    constexpr size_t kShown = 40;
    std::string shown;
    for (char c : text.substr(0, kShown))
        shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (text.size() > kShown) shown += "...";
    return "\"" + shown + "\"";
}

} // namespace

std::vector<LumivoPathKey> ParsePathText(std::string_view text, std::string* error) {
    std::vector<LumivoPathKey> keys;
    size_t at = 0;
    while (at < text.size()) {
        if (IsSeparator(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        const std::string_view word = text.substr(at, end - at);
        at = end;
        const std::string which = "key " + std::to_string(keys.size() + 1) + " (" + Shown(word) + ")";
        // Tested before the word is parsed, so keys never grows past the limit; one word too many
        // discards the whole path.
        if (keys.size() == static_cast<size_t>(lumivo::PATH_MAX_KEYS)) {
            *error = "a path has at most " + std::to_string(lumivo::PATH_MAX_KEYS) + " keys";
            return {};
        }
        const size_t colon = word.find(':');
        // The search starts at the colon so that comma > colon holds and the length comma - colon
        // - 1 cannot wrap. In "1,2:3,4" it finds the second comma, and "1,2" then fails as a time.
        // A surplus comma stays in Y and fails there.
        const size_t comma = word.find(',', colon == std::string_view::npos ? 0 : colon);
        LumivoPathKey key{};
        if (colon == std::string_view::npos || comma == std::string_view::npos ||
            !ReadNumber(word.substr(0, colon), &key.Time) ||
            !ReadNumber(word.substr(colon + 1, comma - colon - 1), &key.X) ||
            !ReadNumber(word.substr(comma + 1), &key.Y)) {
            *error = which + " is not T:X,Y (seconds:fraction,fraction, for example 4:0.8,0.9)";
            return {};
        }
        // Equal times are refused too. Both times are finite here, so the comparison is a true
        // ordering.
        if (!keys.empty() && !(keys.back().Time < key.Time)) {
            *error = which + " does not come after the key before it: times must increase";
            return {};
        }
        keys.push_back(key);
    }
    if (keys.empty()) {
        *error = "a path needs at least one key T:X,Y, for example \"0:0.2,0.9 4:0.8,0.9\"";
        return {};
    }
    error->clear();
    return keys;
}

} // namespace lumivo::host
