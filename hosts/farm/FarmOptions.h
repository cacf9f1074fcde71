// The command line of lumivo-farm: its own options, and every other argument kept as
// given for lumivo-render (checked here with lumivo-render's own parser, so that a bad
// option fails at once instead of on every node).
#pragma once

#include <string>
#include <vector>

#include "Options.h"

namespace lumivo::farm {

struct FarmOptions {
    bool help = false;
    long long shards = 0; // 0: as many as --local processes
    std::string partition;
    std::vector<std::string> sbatchArgs;
    bool wait = false;
    int local = 0; // 0: submit to Slurm
    std::vector<std::string> renderArgs;
    render::RenderOptions render; // renderArgs as lumivo-render reads them
};

// Throws render::UsageError naming the problem.
FarmOptions ParseFarmOptions(const std::vector<std::string>& args);

std::string FarmUsageText();

} // namespace lumivo::farm
