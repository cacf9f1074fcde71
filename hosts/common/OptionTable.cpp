// The layout of one option in --help.
#include "OptionTable.h"

namespace lumivo::host {
namespace {

// Where the help column starts, and the least space before it.
constexpr size_t kHelpColumn = 28;
constexpr size_t kLeastGap = 2;

} // namespace

std::string OptionHelpLines(const char* longName, const char* shortName, const char* argument,
                            const std::string& help) {
    std::string names = shortName ? std::string("  ") + shortName + ", " : std::string(6, ' ');
    names += longName;
    if (argument) names += std::string(" ") + argument;
    std::string text = names;
    if (names.size() + kLeastGap > kHelpColumn) {
        text += '\n';
        text += std::string(kHelpColumn, ' ');
    } else {
        text += std::string(kHelpColumn - names.size(), ' ');
    }
    for (const char c : help) {
        text += c;
        if (c == '\n') text += std::string(kHelpColumn, ' ');
    }
    return text + '\n';
}

} // namespace lumivo::host
