// The SAX handler that builds the positioned tree. nlohmann's reader tells a handler
// what it read but not where; the input iterator below counts how far the reader has
// read, and each value's start is found from there (the reader reads one character
// past a number and nothing past any other token).
#include "describe/JsonTree.h"

#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>

namespace lumivo::describe {
namespace {

// Copies of the iterator share one counter through m_Furthest, so it doesn't matter which copy the
// parser advances. It holds the number of bytes read, which makes *m_Furthest - 1 the index of the
// last one.
class CountingIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, size_t* furthest, const char* begin)
        : m_At(at), m_Furthest(furthest), m_Begin(begin) {}
    reference operator*() const { return *m_At; }
    CountingIterator& operator++() {
        ++m_At;
        const size_t read = static_cast<size_t>(m_At - m_Begin);
        // The count only grows, so stepping an older copy over the same text cannot move it back.
        if (read > *m_Furthest) *m_Furthest = read;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& o) const { return m_At == o.m_At; }
    bool operator!=(const CountingIterator& o) const { return m_At != o.m_At; }

  private:
    const char* m_At;
    size_t* m_Furthest;
    const char* m_Begin;
};

bool NumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }
bool Letter(char c) { return c >= 'a' && c <= 'z'; }

// Containers under construction sit on the m_Open stack and move into their parent when they
// close, so a parent never holds a half-built child. Positions derive from *m_Read, so each must
// be taken inside the callback that reports its token.
class TreeBuilder {
  public:
    using json = nlohmann::json;
    TreeBuilder(std::string_view text, const size_t* read, size_t maxValues, size_t maxDepth)
        : m_Text(text), m_Read(read), m_MaxValues(maxValues), m_MaxDepth(maxDepth) {}

    bool null() { return Add(Scalar(JsonValue::Kind::Null, LiteralStart())); }
    bool boolean(bool b) {
        JsonValue v = Scalar(JsonValue::Kind::Bool, LiteralStart());
        v.Boolean = b;
        return Add(std::move(v));
    }
    bool number_integer(json::number_integer_t n) { return Number(static_cast<double>(n), true, 0); }
    // Above 2^53 the double can lose digits: 9007199254740993 becomes 9007199254740992 in Number,
    // while Unsigned keeps it exactly.
    bool number_unsigned(json::number_unsigned_t n) { return Number(static_cast<double>(n), true, n); }
    bool number_float(json::number_float_t n, const json::string_t&) { return Number(n, false, 0); }
    bool string(json::string_t& s) {
        JsonValue v = Scalar(JsonValue::Kind::String, StringStart());
        v.Text = std::move(s);
        return Add(std::move(v));
    }
    bool binary(json::binary_t&) { return false; } // never produced from text
    bool start_object(size_t) { return Open(JsonValue::Kind::Object); }
    bool start_array(size_t) { return Open(JsonValue::Kind::Array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    // Looks through the members already placed, so a repeat is refused before its value is read:
    // {"a":1,"a":2} fails at offset 7 with path a. An accepted key waits in m_PendingKey until
    // Place or Open takes it.
    bool key(json::string_t& k) {
        JsonValue& object = m_Open.back();
        const size_t at = StringStart();
        for (const JsonValue::Member& m : object.Members)
            if (m.Key == k)
                throw DescriptionError(at, PathHere() + (PathHere().empty() ? "" : ".") + k, "the key appears twice");
        m_PendingKey = std::move(k);
        m_PendingKeyOffset = at;
        return true;
    }
    // Does not return: each path throws. position counts characters read, so position - 1 is the
    // last of them, clamped to the end of the text.
    bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception& e) {
        // The library's own text after its position prefix: what it expected.
        const size_t at = std::min(position > 0 ? position - 1 : 0, m_Text.size());
        // The library reports a number too large for a double, such as 1e999, as error 406; it
        // gets the same message as the check in Number.
        if (e.id == 406) throw DescriptionError(NumberStart(), PathHere(), "expected a finite number");
        std::string what = e.what();
        // Without "parse error" in the text the second search starts at npos and finds nothing, so
        // the message stays whole.
        const size_t colon = what.find(": ", what.find("parse error"));
        if (colon != std::string::npos) what = what.substr(colon + 2);
        throw DescriptionError(at, PathHere(), "invalid JSON: " + what);
    }

    JsonValue TakeRoot() { return std::move(m_Root); }

  private:
    JsonValue Scalar(JsonValue::Kind kind, size_t offset) {
        JsonValue v;
        v.Type = kind;
        v.Offset = offset;
        return v;
    }
    bool Number(double n, bool integer, uint64_t exact) {
        JsonValue v = Scalar(JsonValue::Kind::Number, NumberStart());
        if (!std::isfinite(n)) throw DescriptionError(v.Offset, PathHere(), "expected a finite number");
        v.Number = n;
        v.Integer = integer;
        v.Unsigned = exact;
        return Add(std::move(v));
    }
    // A container counts as a value when it opens and Close skips Count, so [1,2] makes three. The
    // root has depth 1: a maxDepth of 2 accepts [[1]] and refuses [[[1]]]. Both checks precede the
    // push, so PathHere names the refused container itself.
    bool Open(JsonValue::Kind kind) {
        if (m_Open.size() >= m_MaxDepth) throw DescriptionError(*m_Read - 1, PathHere(), "nesting too deep");
        Count(*m_Read - 1);
        JsonValue v = Scalar(kind, *m_Read - 1);
        // Set aside because the keys of the container's own members will overwrite m_PendingKey.
        m_OpenKeys.emplace_back(std::move(m_PendingKey), m_PendingKeyOffset);
        m_Open.push_back(std::move(v));
        return true;
    }
    bool Close() {
        JsonValue v = std::move(m_Open.back());
        m_Open.pop_back();
        // Restored before Place, which files the finished container in its parent under this key.
        m_PendingKey = std::move(m_OpenKeys.back().first);
        m_PendingKeyOffset = m_OpenKeys.back().second;
        m_OpenKeys.pop_back();
        return Place(std::move(v));
    }
    bool Add(JsonValue v) {
        Count(v.Offset);
        return Place(std::move(v));
    }
    void Count(size_t offset) {
        if (++m_Values > m_MaxValues)
            throw DescriptionError(offset, PathHere(), "at most " + std::to_string(m_MaxValues) + " values");
    }
    bool Place(JsonValue v) {
        if (m_Open.empty()) {
            m_Root = std::move(v);
        } else if (m_Open.back().Type == JsonValue::Kind::Array) {
            m_Open.back().Items.push_back(std::move(v));
        } else {
            m_Open.back().Members.push_back({std::move(m_PendingKey), m_PendingKeyOffset, std::move(v)});
        }
        return true;
    }
    // The key path of the value being read, as the reader names paths.
    std::string PathHere() const {
        std::string path;
        for (size_t i = 0; i < m_Open.size(); ++i) {
            const JsonValue& c = m_Open[i];
            // The step out of container i is the key saved for container i + 1, or the pending key
            // for the innermost. An array's Items holds finished elements only, so its size is the
            // index being read: in {"a":[1,{"b":x}]} the path at x is a[1].b.
            const std::string* key = i + 1 < m_Open.size() ? &m_OpenKeys[i + 1].first : &m_PendingKey;
            if (c.Type == JsonValue::Kind::Array) {
                path += "[" + std::to_string(c.Items.size()) + "]";
            } else if (!key->empty()) {
                path += (path.empty() ? "" : ".") + *key;
            }
        }
        return path;
    }
    size_t LastRead() const { return *m_Read > 0 ? *m_Read - 1 : 0; }
    size_t LiteralStart() const {
        size_t i = LastRead();
        while (i > 0 && Letter(m_Text[i - 1]))
            --i;
        return i;
    }
    size_t NumberStart() const {
        size_t i = LastRead();
        // In [12,3] the reader has taken the comma at index 3, so i steps back to 2 and the loop
        // ends at 1. When the number ends the text, i is already on its last digit.
        if (i < m_Text.size() && !NumberChar(m_Text[i]) && i > 0) --i; // the character after the number
        while (i > 0 && NumberChar(m_Text[i - 1]))
            --i;
        return i;
    }
    size_t StringStart() const {
        size_t i = LastRead(); // the closing quote
        while (i > 0) {
            --i;
            if (m_Text[i] != '"') continue;
            // An odd run of backslashes escapes the quote, which then belongs to the string; in an
            // even run they escape each other, and this is the opening quote.
            size_t slashes = 0;
            while (i - slashes > 0 && m_Text[i - slashes - 1] == '\\')
                ++slashes;
            if (slashes % 2 == 0) return i;
        }
        return 0;
    }

    std::string_view m_Text;
    const size_t* m_Read;
    size_t m_MaxValues, m_MaxDepth;
    size_t m_Values = 0;
    JsonValue m_Root;
    // Runs parallel to m_OpenKeys: Open pushes to both and Close pops both.
    std::vector<JsonValue> m_Open;
    std::vector<std::pair<std::string, size_t>> m_OpenKeys; // the key each open container sits under
    std::string m_PendingKey;
    size_t m_PendingKeyOffset = 0;
};

} // namespace

std::string FormatError(std::string_view text, const DescriptionError& error) {
    size_t line = 1, column = 1;
    // An offset past the end reports the end of the text.
    const size_t end = std::min(error.Offset, text.size());
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column; // continuation bytes of UTF-8 belong to the character before
        }
    }
    std::string out = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    if (!error.Path.empty()) out += error.Path + ": ";
    out += error.what();
    // One line, whatever the library or the text put into it.
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

JsonValue ParseJson(std::string_view text, size_t maxValues, size_t maxDepth) {
    size_t read = 0;
    TreeBuilder builder(text, &read, maxValues, maxDepth);
    const char* begin = text.data();
    CountingIterator first(begin, &read, begin), last(begin + text.size(), &read, begin);
    // The result can be ignored because the handlers throw on refused input. Anything but
    // whitespace after the root value also ends in parse_error.
    nlohmann::json::sax_parse(first, last, &builder);
    return builder.TakeRoot();
}

} // namespace lumivo::describe
