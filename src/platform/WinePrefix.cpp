#include "platform/WinePrefix.h"

#include <system_error>
#include <utility>

#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/WineRegistry.h"

namespace fyllark::platform {

namespace {

constexpr std::string_view kHomeVariable = "HOME";
constexpr std::string_view kEnvironmentKey = "Environment";
constexpr std::string_view kVolatileEnvironmentKey = "Volatile Environment";
constexpr std::string_view kWindowsDirName = "windir";
constexpr std::string_view kTempName = "TEMP";
constexpr std::string_view kSystemDriveName = "SystemDrive";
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

}  // namespace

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
    std::error_code ec;
    if (std::filesystem::is_regular_file(prefix / std::string(kWineMachineHive), ec) ||
        std::filesystem::is_regular_file(prefix / std::string(kWineUserHive), ec)) {
        return prefix;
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
    const std::string_view rest = windowsPath.substr(2);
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
    for (const std::string_view key : {kEnvironmentKey, kVolatileEnvironmentKey}) {
        value = m_registry.ReadValue(RegistryRoot::CurrentUser, key, name);
        if (value && (value->type == RegistryType::String || value->type == RegistryType::ExpandString)) {
            break;
        }
        value.reset();
    }
    if (!value) {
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
    if (EqualsIgnoreCase(name, kWindowsDirName)) {
        return m_paths.ToLocal(kWineWindowsFolder);
    }
    if (EqualsIgnoreCase(name, kSystemDriveName)) {
        return std::string(kWineSystemDrive);
    }
    if (EqualsIgnoreCase(name, kTempName)) {
        if (const std::optional<std::string> temp = PrefixVariable(kTempName, 0); temp && !temp->empty()) {
            return m_paths.ToLocal(*temp);
        }
    }
    return std::nullopt;
}

}  // namespace fyllark::platform
