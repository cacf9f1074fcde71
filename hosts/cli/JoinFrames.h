// --encode-frames: the last step of a farm render. Joins a finished PNG sequence into
// the output: into a video through the very writer a direct render uses, so that the
// joined clip holds the bytes of one run; into a PNG sequence by moving the files.
#pragma once

#include "Options.h"

namespace lumivo::cli {

// Throws RenderError naming missing or mismatched frames before anything is written.
void JoinFrames(const RenderOptions& options);

} // namespace lumivo::cli
