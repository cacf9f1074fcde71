// A JSON text as a tree that remembers where each value and key starts, so that the
// description reader can name the line and column of what it refuses. Parsed by
// nlohmann's SAX reader; bounded in size, values and depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivo::describe {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind Type = Kind::Null;
    bool Boolean = false;
    double Number = 0.0;
    bool Integer = false;  // written without fraction or exponent
    uint64_t Unsigned = 0; // its exact value when it is a non-negative integer
    std::string Text;
    std::vector<JsonValue> Items;
    struct Member;
    std::vector<Member> Members;
    size_t Offset = 0; // byte offset of the value's first character
};

struct JsonValue::Member {
    std::string Key;
    size_t KeyOffset = 0;
    JsonValue Value;
};

// What was wrong and where: the byte offset into the text, the key path, the rest of
// the line (e.g. "expected a number").
struct DescriptionError : std::runtime_error {
    DescriptionError(size_t offset, std::string path, const std::string& what)
        : std::runtime_error(what), Offset(offset), Path(std::move(path)) {}
    size_t Offset;
    std::string Path;
};

// "line L, column C: path: what" for an error in text (columns count characters).
std::string FormatError(std::string_view text, const DescriptionError& error);

// Parses text; throws DescriptionError for syntax errors, duplicate keys, non-finite
// numbers, more than maxValues values or nesting deeper than maxDepth.
JsonValue ParseJson(std::string_view text, size_t maxValues, size_t maxDepth);

} // namespace lumivo::describe
