/*
 * Runs one command of a command-line program and returns its exit code. CommandRegistration
 * objects put commands in one shared list, so a command must be registered before RunCommandLine
 * looks for its name. Both entry points drop the program name and pass the remaining arguments to
 * RunCommandLine, which answers help and version requests itself and hands other words to the
 * command of that name.
 */
#include <algorithm>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "Command.h"
#include "generate/ErrorTrap.h"
#include "platform/Unicode.h"

namespace fyllark::cli {

std::vector<Command>& Commands()
{
    // Built on the first call, so a registration made during another file's static initialization
    // still finds a constructed list.
    static std::vector<Command> commands;
    return commands;
}

CommandRegistration::CommandRegistration(Command command)
{
    Commands().push_back(std::move(command));
}

bool WantsHelp(const std::vector<std::string>& args)
{
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

namespace {

void PrintOverview(std::ostream& out)
{
    out << "Usage: fyllark-cli COMMAND [ARGS...]\n\n"
           "Turns KRETSDOK report exports into drawing-style workbooks, without a window.\n\n"
           "Commands:\n";
    // Sorted as a copy, which leaves the registration order used for lookup alone.
    auto commands = Commands();
    std::sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const Command& command : commands) {
        out << "  " << command.name;
        // Pads names to 12 columns: a name of 7 letters gets 5 spaces, one of 12 or more gets a
        // single space.
        out << std::string(command.name.size() < 12 ? 12 - command.name.size() : 1, ' ') << command.summary << '\n';
    }
    out << "\nRun 'fyllark-cli COMMAND --help' for the arguments of a command, 'fyllark-cli --version'\n"
           "for the version.\n"
           "Exit codes: 0 done, 1 failed, 2 usage error.\n";
}

}  // namespace

}  // namespace fyllark::cli

namespace {

int RunCommandLine(std::vector<std::string> args)
{
    using namespace fyllark::cli;
    if (args.empty()) {
        PrintOverview(std::cerr);
        return kExitUsage;
    }
    if (args.front() == "--help" || args.front() == "-h" || args.front() == "help") {
        PrintOverview(std::cout);
        return kExitDone;
    }
    if (args.front() == "--version") {
        std::cout << "fyllark-cli " << FYLLARK_VERSION << '\n';
        return kExitDone;
    }
    for (const Command& command : Commands()) {
        if (command.name == args.front()) {
            // The command sees its own arguments without its name. Both ways out of this block
            // return, so the loop does not go on over the changed list.
            args.erase(args.begin());
            // Any command may run short of memory on a large report or workbook: that is a failure
            // to say so, never an abort.
            try {
                return command.run(args);
            } catch (const std::bad_alloc&) {
                StderrDialogs().ShowMessage(fyllark::generate::OutOfMemoryMessage());
                return kExitFailed;
            }
        }
    }
    std::cerr << "fyllark-cli: unknown command '" << args.front() << "'\n\n";
    PrintOverview(std::cerr);
    return kExitUsage;
}

}  // namespace

#ifdef _WIN32
// The wide entry point, so paths with letters outside the ANSI code page arrive intact (as UTF-8).
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view arg(argv[i]);
        args.push_back(fyllark::platform::Utf16ToUtf8(std::u16string(arg.begin(), arg.end())));
    }
    return RunCommandLine(std::move(args));
}
#else
int main(int argc, char** argv)
{
    return RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
