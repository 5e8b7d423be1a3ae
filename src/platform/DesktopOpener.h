#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/Launcher.h"
#include "platform/Process.h"

namespace fyllark::platform {

// xdg-open's exit codes that say more than "failed": the file is not there; no program can open
// it (a tool or a registered program is missing).
inline constexpr int kOpenerFileMissing = 2;
inline constexpr int kOpenerNoMethod = 3;

// How long a started program is watched for an early failure before it counts as running. The
// desktop's opener runs the registered program in its own place, so a working open takes this long.
inline constexpr std::chrono::milliseconds kLaunchWatch{1500};

// What a program started directly came to after the watch.
LaunchResult JudgeStart(const ProcessResult& run);
// What the desktop's opener came to after the watch, its own exit codes read.
LaunchResult JudgeOpener(const ProcessResult& run);

// True for "mailto:..." and "https://...", false for a path (also one with a drive letter).
bool IsLink(const std::string& pathOrUrl);

using ProcessRunner = std::function<ProcessResult(const ProcessRequest&)>;

// Opens files and links as the desktop does (xdg-open), and says what went wrong: no opener, no
// program registered for the file's type, the opener's own error, a program that ended at once.
class DesktopOpener {
public:
    // query runs a short program to its end; start starts one and watches it for kLaunchWatch.
    explicit DesktopOpener(const Environment& env, ProcessRunner query = RunProcess,
                           ProcessRunner start = StartAndWatch);

    LaunchResult Open(const std::string& pathOrUrl) const;
    LaunchResult Start(const std::string& program, const std::vector<std::string>& arguments) const;

    // The desktop entry registered for a local file's type: "" when there is none, nullopt when
    // that cannot be told (no xdg-mime, or it failed).
    std::optional<std::string> HandlerFor(const std::string& path) const;

private:
    const Environment& m_env;
    ProcessRunner m_query;
    ProcessRunner m_start;
};

}  // namespace fyllark::platform
