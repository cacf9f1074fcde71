// A bad command line: one line naming the problem. The command-line hosts exit with 2 on
// it and point to --help.
#pragma once

#include <stdexcept>
#include <string>

namespace lumivo::host {

class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace lumivo::host
