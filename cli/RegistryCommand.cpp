// fyllark-cli registry: brings registry exports (KRETSDOK's entries, say) into this system's
// registry and shows what a key holds.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Command.h"
#include "platform/Environment.h"
#include "platform/FileRegistry.h"
#include "platform/Paths.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/SystemRegistry.h"

namespace fyllark::cli {
namespace {

using platform::RegistryType;
using platform::RegistryValue;

// Shown for a bare --help or -h and after an unknown or absent action. The two texts below belong
// to the single actions.
constexpr std::string_view kHelp =
    "Usage: fyllark-cli registry import FILE.reg\n"
    "       fyllark-cli registry show KEY\n"
    "\n"
    "import  applies a registry script as Windows' registry editor writes it (\"REGEDIT4\" or\n"
    "        \"Windows Registry Editor Version 5.00\") to the user's registry, HKEY_LOCAL_MACHINE\n"
    "        included. A script with an error changes nothing.\n"
    "show    prints the values of a key with their types, then its subkeys.\n"
    "\n"
    "Run 'fyllark-cli registry import --help' or 'fyllark-cli registry show --help' for more.\n"
    "Exit codes: 0 done, 1 failed, 2 usage error.\n";

// Shown by RunImport, both for --help on stdout and after a wrong number of arguments on stderr.
constexpr std::string_view kImportHelp =
    "Usage: fyllark-cli registry import FILE.reg\n"
    "\n"
    "Applies the registry script FILE.reg to the user's registry: keys are created and deleted,\n"
    "values set and deleted as the script says, under any root, HKEY_LOCAL_MACHINE included. The\n"
    "script is read as a whole first; if any line of it is wrong, nothing is changed and the line\n"
    "is named. On Linux the registry is the folder of hive files named by FYLLARK_REGISTRY_DIR, or\n"
    "$XDG_CONFIG_HOME/KVIB/Fyllark/registry (~/.config/KVIB/Fyllark/registry).\n"
    "\n"
    "Exit codes: 0 imported, 1 failed, 2 usage error.\n";

// Describes the output of RunShow line by line, so a change to the order or fields there belongs
// here too.
constexpr std::string_view kShowHelp =
    "Usage: fyllark-cli registry show KEY\n"
    "\n"
    "Prints the key's full name, then one line per value (name, type, data), in the order the\n"
    "registry holds them, then the full names of its subkeys, in name order. KEY starts with its\n"
    "root, long or short: \"HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark\" or \"HKCU\\Software\\KVIB\\Fyllark\".\n"
    "\n"
    "Exit codes: 0 shown, 1 no such key, 2 usage error.\n";

// Returns the exit code so that callers can write "return Usage(...)". The caller picks the usage
// text, which lets each action show its own help after the complaint.
int Usage(std::string_view message, std::string_view usage)
{
    std::cerr << "fyllark-cli registry: " << message << "\n\n" << usage;
    return kExitUsage;
}

// Types with an enumerator of their own get their name from the platform layer. The rest arrive as
// Other and are told apart by the raw type number, which follows Windows' numbering.
std::string TypeName(const RegistryValue& value)
{
    if (value.type != RegistryType::Other) {
        return std::string(platform::RegistryTypeName(value.type));
    }
    switch (value.rawType) {
    case 0: return "REG_NONE";
    case 5: return "REG_DWORD_BIG_ENDIAN";
    case 6: return "REG_LINK";
    case 8: return "REG_RESOURCE_LIST";
    case 9: return "REG_FULL_RESOURCE_DESCRIPTOR";
    case 10: return "REG_RESOURCE_REQUIREMENTS_LIST";
    default: break;
    }
    char buffer[32];
    // A number without a name is shown in hexadecimal: raw type 32 becomes "REG_0x20". The text is
    // turned into a std::string on return, so the local buffer does not outlive its use.
    std::snprintf(buffer, sizeof buffer, "REG_0x%X", value.rawType);
    return buffer;
}

// NULs would be invisible on a terminal.
std::string Visible(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\0') {
            // Writes two visible characters, a backslash and a zero, for the one NUL byte. The
            // string_view carries its length, so text after a NUL is kept.
            out += "\\0";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Picks the field of the value that its type fills: text, number, strings or bytes. Binary data
// and types of the Other kind leave the switch and are dumped as hexadecimal.
std::string DataText(const RegistryValue& value)
{
    char buffer[64];
    switch (value.type) {
    case RegistryType::String:
    case RegistryType::ExpandString: return Visible(value.text);
    case RegistryType::Dword:
    case RegistryType::Qword:
        // Shows the number both ways: 26 gives "0x1A (26)". The casts match the ll formats. The
        // longest 64-bit result has 41 characters, so the buffer of 64 holds it with its end mark.
        std::snprintf(buffer, sizeof buffer, "0x%llX (%llu)", static_cast<unsigned long long>(value.number),
                      static_cast<unsigned long long>(value.number));
        return buffer;
    case RegistryType::MultiString: {
        std::string out;
        for (std::size_t i = 0; i < value.strings.size(); ++i) {
            // The mark stands between strings, not after the last: "one" and "two" give one\0two.
            // An empty list gives an empty text.
            out += (i == 0 ? "" : "\\0") + Visible(value.strings[i]);
        }
        return out;
    }
    case RegistryType::Binary:
    case RegistryType::Other: break;
    }
    std::string out;
    for (const std::uint8_t b : value.bytes) {
        // Two digits per byte keep the dump readable without separators: the bytes 1 and 171 give
        // "01AB". A value without bytes prints as nothing.
        std::snprintf(buffer, sizeof buffer, "%02X", b);
        out += buffer;
    }
    return out;
}

// Opens the system registry only once the arguments are in order. Whether the script is applied
// whole or refused is decided inside ImportRegFile; this function passes on its error text and
// sets the exit code.
int RunImport(const std::vector<std::string>& args)
{
    if (WantsHelp(args)) {
        std::cout << kImportHelp;
        return kExitDone;
    }
    if (args.size() != 1) {
        return Usage(args.empty() ? "import needs the script to import" : "import takes one script", kImportHelp);
    }
    const platform::ProcessEnvironment env;
    const std::unique_ptr<platform::Registry> registry = platform::CreateSystemRegistry(env);
    const std::filesystem::path file = platform::PathFromUtf8(args[0]);
    std::string error;
    if (!platform::ImportRegFile(*registry, file, &error)) {
        // The error says what, if anything, was imported.
        std::cerr << "fyllark-cli registry import: " << args[0] << ": " << error << '\n';
        return kExitFailed;
    }
    // The confirmation goes to stderr like the failures, so stdout stays empty unless help was
    // asked for. The same environment that chose the registry is used to describe it.
    std::cerr << "fyllark-cli registry import: imported " << args[0] << " into "
              << platform::DescribeSystemRegistry(env) << '\n';
    return kExitDone;
}

// Splits the key into root and path, makes sure it exists, then prints name, values and direct
// subkeys. It calls nothing that changes the registry.
int RunShow(const std::vector<std::string>& args)
{
    if (WantsHelp(args)) {
        std::cout << kShowHelp;
        return kExitDone;
    }
    if (args.size() != 1) {
        return Usage(args.empty() ? "show needs a key" : "show takes one key", kShowHelp);
    }
    const std::string& key = args[0];
    const std::size_t slash = key.find('\\');
    // Without a backslash the position is npos and substr takes the whole key, so "HKCU" alone is
    // a valid root. For "HKCU\Software\KVIB" the position is 4, the root "HKCU" and the path
    // "Software\KVIB".
    const auto root = platform::ParseRegistryRoot(std::string_view(key).substr(0, slash));
    if (!root) {
        return Usage("\"" + key + "\" does not start with a root key such as HKEY_CURRENT_USER or HKCU", kShowHelp);
    }
    // The test for npos is needed: npos + 1 wraps to 0, and a bare root would then be taken as its
    // own path.
    const std::string path = slash == std::string::npos ? std::string() : key.substr(slash + 1);
    const platform::ProcessEnvironment env;
    const std::unique_ptr<platform::Registry> registry = platform::CreateSystemRegistry(env);
    // Asked first, so that a missing key gives exit code 1 while an existing key without values or
    // subkeys still prints its name and gives 0.
    if (!registry->KeyExists(*root, path)) {
        std::cerr << "fyllark-cli registry show: no such key: " << key << '\n';
        return kExitFailed;
    }
    // Built from the parsed root and the parts of the path instead of echoing the argument, so a
    // short root is printed in full: "HKCU\Software" becomes "HKEY_CURRENT_USER\Software".
    std::string fullName(platform::RegistryRootName(*root));
    for (const std::string_view part : platform::SplitKeyPath(path)) {
        fullName += '\\';
        fullName += part;
    }
    std::cout << fullName << '\n';
    for (const RegistryValue& value : registry->EnumerateValues(*root, path)) {
        // A key's default value is the one with an empty name, so it gets a label to keep the line
        // readable.
        std::cout << "    " << (value.name.empty() ? "(Default)" : value.name) << "    " << TypeName(value) << "    "
                  << DataText(value) << '\n';
    }
    const std::vector<std::string> subkeys = registry->EnumerateSubkeys(*root, path);
    // The blank line separates subkeys from values and is left out when there are none. Each
    // subkey is printed with its full name, ready to be given to show again, and is not descended
    // into.
    if (!subkeys.empty()) {
        std::cout << '\n';
        for (const std::string& subkey : subkeys) {
            std::cout << fullName << '\\' << subkey << '\n';
        }
    }
    return kExitDone;
}

// Chooses the action by the first word and hands on the rest. "import --help" therefore reaches
// RunImport and prints that action's help, while --help in first place prints the general text.
int RunRegistry(const std::vector<std::string>& args)
{
    if (args.empty()) {
        return Usage("name what to do: import or show", kHelp);
    }
    // Stepping past begin is valid only because the empty list has already returned above.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "import") {
        return RunImport(rest);
    }
    if (args[0] == "show") {
        return RunShow(rest);
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kHelp;
        return kExitDone;
    }
    return Usage("unknown action \"" + args[0] + "\"", kHelp);
}

// Makes "registry" one command; import and show are told apart in RunRegistry and are not
// registered themselves.
const CommandRegistration kRegistration{
    Command{"registry", "import a registry script, show a registry key", RunRegistry}};

}  // namespace
}  // namespace fyllark::cli
