// A farm render on Slurm: a job array of the pieces and a join job that depends on all
// of them, submitted with sbatch; with --wait, followed through scontrol to the end.
#pragma once

#include "FarmOptions.h"
#include "WorkFolder.h"

namespace lumivo::farm {

// Returns the exit status. Throws cli::RenderError when sbatch refuses the jobs.
int RunOnSlurm(const FarmOptions& options, const WorkFolder& work);

} // namespace lumivo::farm
