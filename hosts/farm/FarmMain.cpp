// lumivo-farm: renders a clip in pieces on a Slurm cluster or in local processes and
// joins them into one output, byte for byte what one lumivo-render run writes.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Errors.h"
#include "FarmOptions.h"
#include "InputCheck.h"
#include "LocalFarm.h"
#include "SlurmFarm.h"
#include "VideoProbe.h"
#include "WorkFolder.h"

namespace lumivo::farm {
namespace {

int Run(const std::vector<std::string>& args) {
    FarmOptions options = ReadFarmOptions(args);
    if (options.help) {
        std::fputs(FarmUsageText().c_str(), stdout);
        return 0;
    }
    CheckFarmOptions(options, cli::ProbeVideoBackground(options.render));
    if (!options.local) CheckSlurmConfiguration();
    const std::string render = FindRenderProgram();
    std::vector<std::string> joinArgs = options.renderArgs;
    joinArgs.insert(joinArgs.end(), options.encoderArgs.begin(), options.encoderArgs.end());
    const std::string fingerprint = CheckInputs(render, joinArgs);
    const WorkFolder work(options, render, fingerprint);
    return options.local ? RunLocally(options, work) : RunOnSlurm(options, work);
}

} // namespace
} // namespace lumivo::farm

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    try {
        return lumivo::farm::Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const lumivo::farm::InputsRefused& refused) {
        // lumivo-render has said why.
        std::fprintf(stderr, "lumivo-farm: error: nothing was started\n");
        return refused.Status();
    } catch (const lumivo::host::UsageError& error) {
        std::fprintf(stderr, "lumivo-farm: error: %s\nTry 'lumivo-farm --help' for more information.\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumivo-farm: error: %s\n", error.what());
        return 1;
    }
}
