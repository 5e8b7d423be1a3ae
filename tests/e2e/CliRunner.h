#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/Process.h"

namespace fyllark::testing {

// Runs the fyllark-cli under test with a command and its arguments, and waits for it.
inline platform::ProcessResult RunCli(std::string command, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), std::move(command));
    platform::ProcessRequest request;
    request.program = FYLLARK_CLI;
    request.arguments = std::move(arguments);
    return platform::RunProcess(request);
}

}  // namespace fyllark::testing
