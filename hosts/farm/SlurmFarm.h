// A farm render on Slurm: a job array of the pieces and a join job that depends on all
// of them, submitted with sbatch; with --wait, followed through scontrol to the end.
#pragma once

#include "FarmOptions.h"
#include "WorkFolder.h"

namespace lumivo::farm {

// Throws cli::RenderError when SLURM_CONF names a file that is not there (sbatch would
// retry it for a minute, then fail). Done before anything is made.
void CheckSlurmConfiguration();

// Returns the exit status. Throws cli::RenderError when sbatch refuses the jobs.
int RunOnSlurm(const FarmOptions& options, const WorkFolder& work);

} // namespace lumivo::farm
