// The --help text of lumivo-render.
#pragma once

#include <string>

namespace lumivo::cli {

std::string UsageText();

} // namespace lumivo::cli
