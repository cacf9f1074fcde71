// Tables of command lines lumivo-render must refuse: each case fails with a UsageError
// whose message mentions what the case names.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Errors.h"
#include "Options.h"
#include "ParseOptions.h"

namespace lumivo::cli::test {

struct RefusedCase {
    std::vector<std::string> args;
    std::string mentions;
};

inline void ExpectRefused(const std::vector<RefusedCase>& cases) {
    for (const RefusedCase& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args)
            joined += arg + " ";
        try {
            ParseOptions(c.args);
            ADD_FAILURE() << "accepted: " << joined;
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos) << joined << "-> " << error.what();
        }
    }
}

} // namespace lumivo::cli::test
