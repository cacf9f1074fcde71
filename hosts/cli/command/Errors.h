// The two kinds of failure lumivo-render reports: a bad command line (exit 2, with a
// hint to --help) and a failure while working (exit 1). Both carry a one-line message.
#pragma once

#include <stdexcept>
#include <string>

namespace lumivo::cli {

class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

class RenderError : public std::runtime_error {
  public:
    explicit RenderError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace lumivo::cli
