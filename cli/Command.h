#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fyllark::cli {

// Exit codes of every command.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Command {
    std::string name;     // "registry", "preview", ...
    std::string summary;  // one line for the overview
    // Receives the arguments after the command name. Prints its own --help.
    std::function<int(const std::vector<std::string>& args)> run;
};

// Each command file registers its command with a static CommandRegistration.
std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

// True when args holds "--help" or "-h".
bool WantsHelp(const std::vector<std::string>& args);

}  // namespace fyllark::cli
