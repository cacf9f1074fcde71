// The kinds of failure lumivo-render reports, each with a one-line message. Exit status 2:
// refused before anything started, either a bad command line (UsageError, with a hint to
// --help; the option tables' own error) or a file it names that cannot be used
// (InputError). Exit status 1: a failure while working (RenderError).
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

class InputError : public RenderError {
  public:
    explicit InputError(const std::string& message) : RenderError(message) {}
};

} // namespace lumivo::cli
