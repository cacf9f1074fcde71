// Conversion between the wide-character strings of the engine's interface (file
// names, window titles, prompt texts) and the UTF-8 bytes the file system takes.
// Our own strict codec, independent of the process locale: a host's setlocale never
// changes which file a name opens.
#pragma once

#include <string>
#include <string_view>

namespace lumivo::device {

// Strict: false (out unchanged) for a code point that is not a Unicode scalar value
// (a surrogate or above U+10FFFF), or when memory runs out.
bool WideToUtf8(std::wstring_view text, std::string* out);

// Strict: false (out unchanged) for malformed UTF-8 (overlong forms, surrogates,
// truncated or stray continuation bytes, values above U+10FFFF).
bool Utf8ToWide(std::string_view text, std::wstring* out);

// For messages only: invalid code points become U+FFFD instead of failing. Never throws
// (gives an empty string when memory runs out).
std::string WideToUtf8Lossy(std::wstring_view text) noexcept;

// Number of wide characters the strict conversion of valid UTF-8 produces; the caller
// has checked validity.
size_t Utf8CodePointCount(std::string_view text);

} // namespace lumivo::device
