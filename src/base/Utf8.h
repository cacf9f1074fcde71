// The one UTF-8 codec of the project, shared by the engine (file names, window titles and
// prompt texts of its wide-character interface) and by every host and tool (command lines
// and plugin parameters in UTF-8). Header-only and free of dependencies, so that both sides
// may use it without either reaching into the other. Independent of the process locale: a
// host's setlocale never changes which file a name opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace lumivo::text {

static_assert(sizeof(wchar_t) == 4, "wide characters are UTF-32 code points on this platform");

constexpr uint32_t kReplacement = 0xFFFD;

// A Unicode scalar value: not a surrogate and not above U+10FFFF.
constexpr bool IsScalarValue(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Appends the encoding of a scalar value.
inline void AppendUtf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes the code point at text[i] and moves i past it. False, with i unchanged, for
// malformed input: overlong forms, surrogates, values above U+10FFFF, truncated sequences
// and stray continuation bytes.
inline bool DecodeUtf8(std::string_view text, size_t& i, uint32_t& c) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length;
    uint32_t minimum;
    uint32_t code;
    if (lead < 0x80) {
        c = lead;
        ++i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return false;
    }
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
        const uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return false;
        code = (code << 6) | (b & 0x3F);
    }
    if (code < minimum || !IsScalarValue(code)) return false;
    c = code;
    i += length;
    return true;
}

// Strict: false (out unchanged) for a code point that is not a scalar value, or when
// memory runs out.
inline bool WideToUtf8(std::wstring_view text, std::string* out) noexcept {
    try {
        std::string result;
        result.reserve(text.size());
        for (wchar_t w : text) {
            const auto c = static_cast<uint32_t>(w);
            if (!IsScalarValue(c)) return false;
            AppendUtf8(c, result);
        }
        *out = std::move(result);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Strict: false (out unchanged) for malformed UTF-8 or when memory runs out.
inline bool Utf8ToWide(std::string_view text, std::wstring* out) noexcept {
    try {
        std::wstring result;
        result.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            uint32_t c;
            if (!DecodeUtf8(text, i, c)) return false;
            result.push_back(static_cast<wchar_t>(c));
        }
        *out = std::move(result);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Lossy, for messages and for names that must still name something: each invalid code
// point, or each byte of malformed UTF-8, becomes U+FFFD (so a bad name opens no file
// rather than another one). Never throw; empty when memory runs out.
inline std::string WideToUtf8Lossy(std::wstring_view text) noexcept {
    try {
        std::string result;
        result.reserve(text.size());
        for (wchar_t w : text) {
            const auto c = static_cast<uint32_t>(w);
            AppendUtf8(IsScalarValue(c) ? c : kReplacement, result);
        }
        return result;
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

inline std::wstring Utf8ToWideLossy(std::string_view text) noexcept {
    try {
        std::wstring result;
        result.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            uint32_t c;
            if (!DecodeUtf8(text, i, c)) {
                c = kReplacement;
                ++i;
            }
            result.push_back(static_cast<wchar_t>(c));
        }
        return result;
    } catch (const std::bad_alloc&) {
        return std::wstring();
    }
}

// Number of wide characters the strict decoding of valid UTF-8 produces; the caller has
// checked validity.
inline size_t Utf8CodePointCount(std::string_view text) {
    size_t count = 0;
    for (char ch : text) {
        if ((static_cast<uint8_t>(ch) & 0xC0) != 0x80) ++count;
    }
    return count;
}

} // namespace lumivo::text
