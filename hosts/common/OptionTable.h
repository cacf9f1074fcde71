// A command's options as one table of rows: each option is declared once, with its names,
// its argument, its help and what reading it does, and both the parser and --help are
// made from the rows. lumivo-render and lumivo-farm each keep one table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ArgumentReader.h"

namespace lumivo::host {

template <typename Options> struct OptionRow {
    const char* longName;  // "--preset"
    const char* shortName; // "-p", or nullptr
    const char* argument;  // how --help names the value ("NAME|INDEX"), or nullptr: the option takes none
    std::string help;      // its lines in --help, '\n' between them
    // flag: the name as given ("-p" or "--preset"), for messages; value: empty for an
    // option without one. Throws UsageError for a bad value.
    std::function<void(Options& options, const std::string& flag, const std::string& value)> read;
};

// A heading in --help ("Effect:") and its rows.
template <typename Options> struct OptionGroup {
    const char* title;
    std::vector<OptionRow<Options>> rows;
};

template <typename Options> using OptionTable = std::vector<OptionGroup<Options>>;

// The row the reader's flag names, or nullptr.
template <typename Options>
const OptionRow<Options>* FindOption(const OptionTable<Options>& table, const std::string& flag) {
    for (const OptionGroup<Options>& group : table) {
        for (const OptionRow<Options>& row : group.rows) {
            if (flag == row.longName || (row.shortName && flag == row.shortName)) return &row;
        }
    }
    return nullptr;
}

// Takes the row's value from the reader (or makes sure none was given) and reads it into options.
template <typename Options>
void ReadOptionRow(const OptionRow<Options>& row, ArgumentReader& reader, Options& options) {
    if (row.argument) {
        row.read(options, reader.Flag(), reader.Value());
    } else {
        reader.NoValue();
        row.read(options, reader.Flag(), std::string());
    }
}

// One row's lines of --help: "  -p, --preset NAME|INDEX   effect: ...", the help in a
// column of its own.
std::string OptionHelpLines(const char* longName, const char* shortName, const char* argument, const std::string& help);

// The table's part of --help: each group's title and its rows.
template <typename Options> std::string OptionTableHelp(const OptionTable<Options>& table) {
    std::string text;
    for (const OptionGroup<Options>& group : table) {
        if (!text.empty()) text += '\n';
        text += std::string(group.title) + '\n';
        for (const OptionRow<Options>& row : group.rows)
            text += OptionHelpLines(row.longName, row.shortName, row.argument, row.help);
    }
    return text;
}

} // namespace lumivo::host
