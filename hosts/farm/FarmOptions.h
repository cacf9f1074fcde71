// The command line of lumivo-farm: its own options, and every other option kept as given
// for lumivo-render (read here with lumivo-render's own parser and checks, so that a bad
// option fails at once, with lumivo-render's message, instead of on every node).
#pragma once

#include <optional>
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
    bool keepWork = false;
    int local = 0;                        // 0: submit to Slurm
    std::vector<std::string> renderArgs;  // the pieces' and the join's
    std::vector<std::string> encoderArgs; // the join's alone: the pieces write PNG
    cli::RenderOptions render;            // renderArgs as lumivo-render reads them
};

// Reads the arguments after the program name. Throws host::UsageError naming the problem.
FarmOptions ReadFarmOptions(const std::vector<std::string>& args);

// The checks of the whole command line, lumivo-render's included; video: what the
// --background is when it is a video (cli::ProbeVideoBackground), as for lumivo-render.
// Throws host::UsageError naming the problem.
void CheckFarmOptions(FarmOptions& options, const std::optional<cli::VideoInfo>& video);

std::string FarmUsageText();

} // namespace lumivo::farm
