#pragma once

#include <sstream>
#include <string>
#include <string_view>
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

// The values of one kind in a command's "kind<TAB>value" lines, in order.
inline std::vector<std::string> Items(const std::string& output, std::string_view kind)
{
    std::vector<std::string> items;
    std::istringstream in(output);
    std::string line;
    const std::string prefix = std::string(kind) + "\t";
    while (std::getline(in, line)) {
        if (line.starts_with(prefix)) {
            items.push_back(line.substr(prefix.size()));
        }
    }
    return items;
}

}  // namespace fyllark::testing
