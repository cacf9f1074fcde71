// The two kinds of failure lumivo-render reports: a bad command line (exit 2, with a
// hint to --help; the option tables' own error) and a failure while working (exit 1).
// Both carry a one-line message.
#pragma once

#include <stdexcept>
#include <string>

#include "UsageError.h"

namespace lumivo::cli {

using host::UsageError;

class RenderError : public std::runtime_error {
  public:
    explicit RenderError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace lumivo::cli
