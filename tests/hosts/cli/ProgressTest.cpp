// The progress line fits any terminal: a line that wrapped would leave a wall of lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "Progress.h"

namespace lumivo::cli {
namespace {

TEST(ProgressLine, FitsEveryWidthAndKeepsWhatMattersMost) {
    for (int columns : {1, 8, 12, 20, 30, 45, 60, 80, 132, 300}) {
        SCOPED_TRACE(columns);
        const std::string line = ProgressLine("Starfield", 1234, 5000, 29.74, 125.0, columns);
        EXPECT_LT(line.size(), static_cast<size_t>(std::max(columns, 2)));
        if (columns >= 12) {
            EXPECT_NE(line.find("1234/5000"), std::string::npos) << line;
        }
        if (columns >= 80) {
            EXPECT_EQ(line.rfind("Starfield [", 0), 0u) << line;
            EXPECT_NE(line.find("29.7 fps"), std::string::npos) << line;
            EXPECT_NE(line.find("2:05 left"), std::string::npos) << line;
        }
        // The bar never grows past its own width, however wide the terminal.
        EXPECT_LE(std::count(line.begin(), line.end(), '#') + std::count(line.begin(), line.end(), '.'), 41) << line;
    }
    const std::string done = ProgressLine("Snow", 10, 10, 5.0, 0.0, 80);
    EXPECT_NE(done.find("[" + std::string(40, '#') + "]"), std::string::npos) << done;
}

} // namespace
} // namespace lumivo::cli
