#include "platform/WinePrefix.h"

#include <system_error>
#include <utility>

#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/WineRegistry.h"

namespace fyllark::platform {

namespace {

constexpr std::string_view kHomeVariable = "HOME";
constexpr std::string_view kWindowsDirName = "windir";
constexpr std::string_view kTempName = "TEMP";
constexpr std::string_view kSystemDriveName = "SystemDrive";
constexpr std::string_view kSystemRootName = "SystemRoot";
// References inside references are followed this deep, so a value that names itself ends.
constexpr int kMaxExpansionDepth = 8;

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The path below the drive with "." and ".." taken out as Windows does before it looks at the
// disk: ".." at the drive's root stays there, so no path leads out of the drive.
std::string WithinDrive(std::string_view rest)
{
    std::vector<std::string_view> parts;
    for (const std::string_view part : SplitPathParts(rest)) {
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (part != ".") {
            parts.push_back(part);
        }
    }
    std::string out;
    for (const std::string_view part : parts) {
        out += '\\';
        out += part;
    }
    if (!rest.empty() && IsSeparator(rest.back())) {
        out += '\\';
    }
    return out;
}

}  // namespace

std::vector<RegistryScope> WinePrefixEnvironmentKeys()
{
    return {{RegistryRoot::CurrentUser, std::string(kWineUserEnvironmentKey)},
            {RegistryRoot::CurrentUser, std::string(kWineVolatileEnvironmentKey)},
            {RegistryRoot::LocalMachine, std::string(kWineMachineEnvironmentKey)}};
}

std::optional<std::filesystem::path> FindWinePrefix([[maybe_unused]] const Environment& env)
{
#ifdef _WIN32
    return std::nullopt;
#else
    std::filesystem::path prefix;
    if (const auto given = env.Get(kWinePrefixVariable); given && !given->empty()) {
        prefix = PathFromUtf8(*given);
    } else if (const auto home = env.Get(kHomeVariable); home && !home->empty()) {
        prefix = PathFromUtf8(*home) / std::string(kDefaultWinePrefix);
    } else {
        return std::nullopt;
    }
    for (const std::string_view hive : {kWineMachineHive, kWineUserHive}) {
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(prefix / std::string(hive), ec);
        // A folder that cannot be looked into is taken as the prefix, so that its registry can
        // say it cannot be read; a path that leads through a file names no prefix.
        const bool unreadable =
            ec && status.type() != std::filesystem::file_type::not_found && ec != std::errc::not_a_directory;
        if (std::filesystem::is_regular_file(status) || unreadable) {
            return prefix;
        }
    }
    return std::nullopt;
#endif
}

WinePrefixPaths::WinePrefixPaths(std::filesystem::path prefix) : m_prefix(std::move(prefix))
{
}

std::string WinePrefixPaths::ToLocal(std::string_view windowsPath) const
{
    if (windowsPath.size() < 2 || !IsDriveLetter(windowsPath[0]) || windowsPath[1] != ':') {
        return ResolveLocalPath(windowsPath);
    }
    const std::filesystem::path folders = m_prefix / std::string(kWineDriveFolders);
    const std::string linkName = ToLower(windowsPath.substr(0, 2));
    std::error_code ec;
    const std::filesystem::path link = folders / linkName;
    std::filesystem::path drive = std::filesystem::read_symlink(link, ec);
    if (ec) {
        if (!std::filesystem::is_directory(link, ec)) {
            return WindowsPathToLocal(windowsPath);
        }
        drive = link;
    } else if (drive.is_relative()) {
        drive = (folders / drive).lexically_normal();
    }
    const std::string rest = WithinDrive(windowsPath.substr(2));
    std::string local = PathToUtf8(ResolveIgnoringCase(drive, rest));
    if (!rest.empty() && IsSeparator(rest.back()) && !local.empty() && !IsSeparator(local.back())) {
        local += static_cast<char>(std::filesystem::path::preferred_separator);
    }
    return local;
}

WinePrefixEnvironment::WinePrefixEnvironment(const Environment& base, const Registry& userRegistry,
                                             const WindowsPaths& paths)
    : m_base(base), m_registry(userRegistry), m_paths(paths)
{
}

std::optional<std::string> WinePrefixEnvironment::PrefixVariable(std::string_view name, int depth) const
{
    std::optional<RegistryValue> value;
    // The user's own variables before the machine's, as Windows builds a process's environment.
    for (const RegistryScope& key : WinePrefixEnvironmentKeys()) {
        value = m_registry.ReadValue(key.root, key.keyPath, name);
        if (value && !value->text.empty() &&
            (value->type == RegistryType::String || value->type == RegistryType::ExpandString)) {
            break;
        }
        value.reset();
    }
    if (!value) {
        // Set by the system itself, not kept with the others; the machine's "windir" names one.
        if (EqualsIgnoreCase(name, kSystemRootName) || EqualsIgnoreCase(name, kWindowsDirName)) {
            return std::string(kWineWindowsFolder);
        }
        if (EqualsIgnoreCase(name, kSystemDriveName)) {
            return std::string(kWineSystemDrive);
        }
        return std::nullopt;
    }
    if (value->type != RegistryType::ExpandString || depth >= kMaxExpansionDepth) {
        return value->text;
    }
    // %NAME% references, each from the prefix's environment; an unknown one stays as written.
    const std::string& text = value->text;
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('%', pos);
        const std::size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) {
            out += text.substr(pos);
            break;
        }
        out += text.substr(pos, open - pos);
        const std::string_view inner = std::string_view(text).substr(open + 1, close - open - 1);
        if (const auto expanded = PrefixVariable(inner, depth + 1); expanded && !inner.empty()) {
            out += *expanded;
        } else {
            out += text.substr(open, close - open + 1);
        }
        pos = close + 1;
    }
    return out;
}

std::optional<std::string> WinePrefixEnvironment::Get(std::string_view name) const
{
    if (std::optional<std::string> set = m_base.Get(name)) {
        return set;
    }
    std::optional<std::string> own = PrefixVariable(name, 0);
    if (own && own->empty()) {
        own.reset();
    }
    // Folders are used here, so they are given as local paths.
    if (own && (EqualsIgnoreCase(name, kWindowsDirName) || EqualsIgnoreCase(name, kTempName))) {
        return m_paths.ToLocal(*own);
    }
    return own;
}

}  // namespace fyllark::platform
