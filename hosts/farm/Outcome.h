// How the pieces and the join of a farm render ended, and the report of it: every
// failure named with its log and the log's last line, and the exit status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumivo::farm {

struct JobOutcome {
    std::string name; // "piece 2 of 4 (job 17_2)", "the join (job 18)"
    bool succeeded = false;
    std::string how; // "exit status 1", "killed by signal 9", "CANCELLED", ...
    std::filesystem::path log;
};

// Prints one line per failure to standard error and a summary; returns the exit status
// (0 only when every piece and the join succeeded).
// skipExisting: the render already resumes, so the same command is the rerun.
int Report(const std::vector<JobOutcome>& pieces, const JobOutcome& join, const std::string& output, bool skipExisting);

} // namespace lumivo::farm
