#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Environment.h"
#include "platform/Registry.h"
#include "platform/RegistryScope.h"
#include "platform/WindowsPaths.h"

namespace fyllark::platform {

inline constexpr std::string_view kWinePrefixVariable = "WINEPREFIX";
inline constexpr std::string_view kDefaultWinePrefix = ".wine";
inline constexpr std::string_view kWineDriveFolders = "dosdevices";
inline constexpr std::string_view kWineSystemDrive = "C:";
inline constexpr std::string_view kWineWindowsFolder = "C:\\windows";
// Where a prefix keeps the environment its programs start with.
inline constexpr std::string_view kWineUserEnvironmentKey = "Environment";
inline constexpr std::string_view kWineVolatileEnvironmentKey = "Volatile Environment";
inline constexpr std::string_view kWineMachineEnvironmentKey =
    "System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// The keys of the prefix's environment, in the order a variable is looked for in them.
std::vector<RegistryScope> WinePrefixEnvironmentKeys();

// The Wine prefix Windows programs of this user run in: $WINEPREFIX when set, else ~/.wine;
// nullopt when that folder holds neither of Wine's registry files (and always on Windows).
std::optional<std::filesystem::path> FindWinePrefix(const Environment& env);

// Windows paths as a program in the prefix sees them: the drive letter through the prefix's
// dosdevices link, each name below it matched without regard to case when it is not there as
// written, as Wine matches names. A drive without a link stays as written and does not exist.
class WinePrefixPaths final : public WindowsPaths {
public:
    explicit WinePrefixPaths(std::filesystem::path prefix);
    std::string ToLocal(std::string_view windowsPath) const override;

private:
    std::filesystem::path m_prefix;
};

// The process environment, with what a program in the prefix finds set when this process does
// not set it: the variables of the prefix's own environment (the user's in user.reg, then the
// machine's in system.reg, %NAME% references expanded), "windir" (the prefix's Windows folder)
// and "SystemDrive" ("C:") when the prefix names neither. "windir" and "TEMP" are given as local
// folders. Names compare without regard to case, as Windows compares them.
class WinePrefixEnvironment final : public Environment {
public:
    // userRegistry: the prefix's registry, for the keys of WinePrefixEnvironmentKeys.
    WinePrefixEnvironment(const Environment& base, const Registry& userRegistry, const WindowsPaths& paths);
    std::optional<std::string> Get(std::string_view name) const override;

private:
    // A value of the prefix's own environment with its %NAME% references expanded.
    std::optional<std::string> PrefixVariable(std::string_view name, int depth) const;

    const Environment& m_base;
    const Registry& m_registry;
    const WindowsPaths& m_paths;
};

}  // namespace fyllark::platform
