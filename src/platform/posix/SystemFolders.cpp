/*
 * Works out where the running program lies and where the user's state, settings and cache belong.
 * The three user folders share one lookup: the XDG variable, else a fixed place under the home
 * folder, to which the program's own folder is added. An empty path means the place could not be
 * found, and callers must check for it; no folder is created here.
 */
#include <climits>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace fyllark::platform {

namespace {

constexpr std::string_view kCompanyFolder = "KVIB";
constexpr std::string_view kProductFolder = "Fyllark";

// $HOME, else the home folder of the user database.
std::filesystem::path HomeFolder(const Environment& env)
{
    if (const auto home = env.Get("HOME"); home && !home->empty()) {
        return PathFromUtf8(*home);
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The entry's strings lie in buffer, so pw_dir must be copied into a path before buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return std::filesystem::path(found->pw_dir);
    }
    return {};
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::filesystem::path XdgBase(const Environment& env, std::string_view variable, std::string_view fallback)
{
    std::filesystem::path base;
    // A relative value counts as unset: XDG_CONFIG_HOME=conf gives ~/.config.
    if (const auto value = env.Get(variable); value && !value->empty() && PathFromUtf8(*value).is_absolute()) {
        base = PathFromUtf8(*value);
    } else {
        const std::filesystem::path home = HomeFolder(env);
        if (home.empty()) {
            return {};
        }
        base = home / PathFromUtf8(fallback);
    }
    return base;
}

// The program's folder under an XDG base folder.
std::filesystem::path XdgFolder(const Environment& env, std::string_view variable, std::string_view fallback)
{
    const std::filesystem::path base = XdgBase(env, variable, fallback);
    // An empty base stays empty; appending to it would give the relative KVIB/Fyllark, under
    // whatever the working directory is.
    return base.empty() ? base : base / PathFromUtf8(kCompanyFolder) / PathFromUtf8(kProductFolder);
}

}  // namespace

std::filesystem::path ProgramFolder()
{
#ifdef __linux__
    std::vector<char> buffer(PATH_MAX);
    while (true) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        // readlink cuts a long path without an error and adds no terminator, so a full buffer may
        // hold only part: 4096 of 4096 bytes means another try with 8192.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n))).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    return {};
#endif
}

std::filesystem::path UserStateFolder(const Environment& env)
{
    return XdgFolder(env, "XDG_STATE_HOME", ".local/state");
}

std::filesystem::path UserConfigFolder(const Environment& env)
{
    return XdgFolder(env, "XDG_CONFIG_HOME", ".config");
}

std::filesystem::path UserCacheFolder(const Environment& env)
{
    const std::filesystem::path base = XdgBase(env, "XDG_CACHE_HOME", ".cache");
    // One lowercase level here, unlike the state and config folders: ~/.cache/fyllark.
    return base.empty() ? base : base / "fyllark";
}

}  // namespace fyllark::platform
