// The command line read and checked as lumivo-render reads and checks it, for a background
// that is no video (what ffprobe would find is the main program's to ask).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Options.h"

namespace lumivo::cli {

inline RenderOptions ParseOptions(const std::vector<std::string>& args) {
    RenderOptions options = ReadOptions(args);
    CheckOptions(options, std::nullopt);
    return options;
}

} // namespace lumivo::cli
