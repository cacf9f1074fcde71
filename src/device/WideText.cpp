// UTF-8 <-> wide-character (UTF-32 on this platform) conversion.
#include "device/WideText.h"

#include <cstdint>
#include <new>

namespace lumivo::device {

// Converts between UTF-8 and wide strings one code point at a time, relying on 32-bit wchar_t so
// that one element holds any code point. The two strict converters build a local result and assign
// it only once the whole text has proved valid, so bad input or exhausted memory returns false and
// leaves the output untouched. The lossy one shares the encoder but substitutes instead of
// refusing.
static_assert(sizeof(wchar_t) == 4, "wide characters are UTF-32 code points on this platform");

namespace {

// Surrogates (D800 to DFFF) exist only for UTF-16 pairs and have no valid UTF-8 form, so encoding
// and decoding both exclude them.
bool IsScalarValue(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Expects a scalar value, which the callers ensure. The lead byte's high bits give the length and
// each later byte carries six bits: U+20AC becomes E2 82 AC.
void AppendUtf8(uint32_t c, std::string& out) {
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

// Decodes one code point at text[i]; returns false for malformed input.
bool DecodeUtf8(std::string_view text, size_t& i, uint32_t& c) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length;
    // Smallest code point that needs this length. A lower result is an overlong form, such as C0
    // 80 for 0, and is refused after decoding.
    uint32_t minimum;
    if (lead < 0x80) {
        c = lead;
        ++i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        c = lead & 0x07;
    } else {
        return false;
    }
    // Checked before the later bytes are read, so a sequence cut off at the end of the text is not
    // read past.
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
        const uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return false;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || !IsScalarValue(c)) return false;
    // The index moves only on success; on failure it still points at the lead byte.
    i += length;
    return true;
}

} // namespace

bool WideToUtf8(std::wstring_view text, std::string* out) {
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

bool Utf8ToWide(std::string_view text, std::wstring* out) {
    try {
        std::wstring result;
        // Each code point takes at least one byte, so the byte count is enough room for the whole
        // result.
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

std::string WideToUtf8Lossy(std::wstring_view text) noexcept {
    try {
        std::string result;
        for (wchar_t w : text) {
            const auto c = static_cast<uint32_t>(w);
            // U+FFFD, the Unicode replacement character, stands in for a value that cannot be
            // encoded, so the rest of the text survives.
            AppendUtf8(IsScalarValue(c) ? c : 0xFFFD, result);
        }
        return result;
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

size_t Utf8CodePointCount(std::string_view text) {
    size_t count = 0;
    for (char ch : text) {
        // Continuation bytes have the form 10xxxxxx, so counting the others counts sequence
        // starts: E2 82 AC adds one. The text is not validated.
        if ((static_cast<uint8_t>(ch) & 0xC0) != 0x80) ++count;
    }
    return count;
}

} // namespace lumivo::device
