// The option tables: a row is found by either name, takes its value in both forms or
// refuses one it does not take, and --help lays every row out in one column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArgumentReader.h"
#include "OptionTable.h"
#include "UsageError.h"

namespace lumivo::host {
namespace {

// Collects what the rows' functions are given, so a test can see which spelling and value reached
// them.
struct Read {
    std::vector<std::string> values;
    int flags = 0;
};

const OptionTable<Read>& Table() {
    // A null short name means there is none, and a null value name makes the row a switch. The
    // last row stores nothing; it is there for the help layout.
    static const OptionTable<Read> table = {
        {"Things:",
         {
             {"--name", "-n", "TEXT", "a name;\nmay be repeated",
              [](Read& r, const std::string& flag, const std::string& value) {
                  r.values.push_back(flag + "=" + value);
              }},
             {"--flag", nullptr, nullptr, "a switch",
              [](Read& r, const std::string&, const std::string&) { ++r.flags; }},
         }},
        {"Long:",
         {
             {"--a-name-too-long-for-its-column", nullptr, "VALUE", "help below it",
              [](Read&, const std::string&, const std::string&) {}},
         }},
    };
    return table;
}

Read ReadAll(const std::vector<std::string>& args) {
    Read read;
    for (ArgumentReader reader(args); reader.Next();) {
        const OptionRow<Read>* row = FindOption(Table(), reader.Flag());
        if (!row) throw UsageError("unknown " + reader.Flag());
        // Takes a separate value from the reader too, so the next Next() lands on an option and
        // not on that value.
        ReadOptionRow(*row, reader, read);
    }
    return read;
}

TEST(HostOptionTable, RowsReadByEitherNameInBothForms) {
    // The argument after --name is its value even when it starts with a dash, so -z is not looked
    // up as an option.
    const Read read = ReadAll({"-n", "x", "--name=y", "--flag", "--name", "-z"});
    EXPECT_EQ(read.values, (std::vector<std::string>{"-n=x", "--name=y", "--name=-z"}));
    EXPECT_EQ(read.flags, 1);
}

TEST(HostOptionTable, AMissingOrUnwantedValueIsRefused) {
    // In turn: a value missing at the end, a value given to a switch, and a name no row has, which
    // ReadAll itself refuses.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--name"}, {"--flag=1"}, {"-q"}})
        EXPECT_THROW(ReadAll(args), UsageError) << args[0];
}

TEST(HostOptionTable, HelpPutsEveryRowsTextInOneColumn) {
    // Help text starts after 28 characters. "  -n, --name TEXT" takes 17 and is padded with 11
    // spaces; the long row takes 44, so its text moves to the next line.
    EXPECT_EQ(OptionTableHelp(Table()), "Things:\n"
                                        "  -n, --name TEXT           a name;\n"
                                        "                            may be repeated\n"
                                        "      --flag                a switch\n"
                                        "\n"
                                        "Long:\n"
                                        "      --a-name-too-long-for-its-column VALUE\n"
                                        "                            help below it\n");
}

} // namespace
} // namespace lumivo::host
