// The end-of-render report of lumivo-farm.
#include "Outcome.h"

#include <cstdio>
#include <fstream>

namespace lumivo::farm {
namespace {

// lumivo-render ends a failure with one line saying why; that line is worth showing.
std::string LastLine(const std::filesystem::path& log) {
    std::ifstream file(log);
    std::string line, last;
    while (std::getline(file, line)) {
        // Blank lines and hints that start with "Try '" are passed over, so a log ending in an
        // error line, such a hint and an empty line yields the error line. A log that cannot be
        // opened gives an empty string.
        if (line.find_first_not_of(" \t\r") != std::string::npos && line.rfind("Try '", 0) != 0) last = line;
    }
    return last;
}

void PrintFailure(const JobOutcome& job) {
    std::string text = "lumivo-farm: " + job.name + " failed (" + job.how + "); log: " + job.log.string();
    const std::string last = LastLine(job.log);
    if (!last.empty()) text += "\n    " + last;
    std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace

int Report(const std::vector<JobOutcome>& pieces, const JobOutcome& join, const std::string& output,
           bool skipExisting) {
    // Every failed piece is printed as it is met, so one run names them all rather than stopping
    // at the first.
    long long failed = 0;
    for (const JobOutcome& piece : pieces) {
        if (piece.succeeded) continue;
        ++failed;
        PrintFailure(piece);
    }
    if (failed == 0 && join.succeeded) {
        std::printf("done: %s\n", output.c_str());
        return 0;
    }
    // With no failed piece the join must be what failed, since success has already returned.
    // Otherwise the join's own outcome is left out, because it depends on all the pieces.
    if (failed == 0) {
        PrintFailure(join);
    } else {
        std::fprintf(stderr, "lumivo-farm: %lld of %zu pieces failed, so %s did not run\n", failed, pieces.size(),
                     join.name.c_str());
    }
    std::fprintf(
        stderr,
        "lumivo-farm: error: %s was not written; run the same command%s to render only the frames still missing\n",
        output.c_str(), skipExisting ? " again" : " with --skip-existing");
    return 1;
}

} // namespace lumivo::farm
