// A farm render without a scheduler: the pieces as J processes at a time on this
// machine, each on its own share of the processors, then the join.
#pragma once

#include "FarmOptions.h"
#include "WorkFolder.h"

namespace lumivo::farm {

// Returns the exit status. Throws cli::RenderError when a process cannot start.
int RunLocally(const FarmOptions& options, const WorkFolder& work);

} // namespace lumivo::farm
