/*
 * Hands a file or link to the desktop's opener, or starts a program directly, and turns the
 * outcome into a LaunchResult. A local path is checked, made absolute and, where its type can be
 * told, tested for a registered program before the opener starts; a link skips these steps. Both
 * ways of starting end in a short watch, after which a process still running counts as success.
 */
#include "platform/DesktopOpener.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/Paths.h"

namespace fyllark::platform {

namespace {

constexpr std::string_view kOpener = "xdg-open";
constexpr std::string_view kMimeTool = "xdg-mime";
// Applies to each question separately; HandlerFor may ask two, so the limits add up to 20 seconds
// before a file is opened.
constexpr std::chrono::milliseconds kQueryTimeout{10'000};

// The first line of a program's output, without surrounding blanks and anything after ";".
std::string FirstWord(const std::string& output)
{
    // "text/plain; charset=utf-8" becomes "text/plain". With none of these characters present,
    // find_first_of gives npos and the whole output is kept; blanks inside the line stay.
    std::string line = output.substr(0, output.find_first_of("\r\n;"));
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    line.erase(0, first);
    line.erase(line.find_last_not_of(" \t") + 1);
    return line;
}

}  // namespace

LaunchResult JudgeStart(const ProcessResult& run)
{
    switch (run.outcome) {
    case ProcessOutcome::TimedOut: return LaunchResult::Ok();
    case ProcessOutcome::Exited:
        return run.exitCode == 0 ? LaunchResult::Ok() : LaunchResult::Fail(LaunchStatus::Failed, run.exitCode);
    case ProcessOutcome::Signalled: return LaunchResult::Fail(LaunchStatus::Failed, run.exitCode);
    case ProcessOutcome::FailedToStart: break;
    }
    return LaunchResult::Fail(LaunchStatus::NotStarted);
}

LaunchResult JudgeOpener(const ProcessResult& run)
{
    // The codes are read only after a normal exit; other outcomes, and other codes, are judged as
    // for any program.
    if (run.outcome == ProcessOutcome::Exited) {
        if (run.exitCode == kOpenerFileMissing) {
            return LaunchResult::Fail(LaunchStatus::FileMissing, run.exitCode);
        }
        if (run.exitCode == kOpenerNoMethod) {
            return LaunchResult::Fail(LaunchStatus::NoHandler, run.exitCode);
        }
    }
    return JudgeStart(run);
}

bool IsLink(const std::string& pathOrUrl)
{
    const std::size_t colon = pathOrUrl.find(':');
    // One letter before the colon is a drive.
    if (colon == std::string::npos || colon < 2) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = pathOrUrl[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // The first character must be a letter; digits, "+", "-" and "." may only follow it.
        // "/tmp/a:b" fails at its first slash and so stays a path.
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
            return false;
        }
    }
    return true;
}

// The environment is held by reference and must outlive this object.
DesktopOpener::DesktopOpener(const Environment& env, ProcessRunner query, ProcessRunner start)
    : m_env(env), m_query(std::move(query)), m_start(std::move(start))
{
}

std::optional<std::string> DesktopOpener::HandlerFor(const std::string& path) const
{
    const std::optional<std::filesystem::path> tool = FindProgram(kMimeTool, m_env);
    if (!tool) {
        return std::nullopt;
    }
    const auto ask = [&](std::vector<std::string> arguments) -> std::optional<std::string> {
        ProcessRequest request{*tool, std::move(arguments), {}, kQueryTimeout};
        const ProcessResult run = m_query(request);
        if (run.outcome != ProcessOutcome::Exited || run.exitCode != 0) {
            return std::nullopt;
        }
        return FirstWord(run.output);
    };
    const std::optional<std::string> type = ask({"query", "filetype", path});
    // An empty type means the question stays open, so it gives nullopt; returning "" would make
    // Open report NoHandler.
    if (!type || type->empty()) {
        return std::nullopt;
    }
    return ask({"query", "default", *type});
}

LaunchResult DesktopOpener::Open(const std::string& pathOrUrl) const
{
    std::string target = pathOrUrl;
    if (!IsLink(pathOrUrl)) {
        std::error_code ec;
        const std::filesystem::path path = PathFromUtf8(pathOrUrl);
        if (!std::filesystem::exists(path, ec)) {
            return LaunchResult::Fail(LaunchStatus::FileMissing);
        }
        // From a folder "/home/u", "-a.txt" becomes "/home/u/-a.txt", which the opener cannot
        // mistake for an option.
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        target = ec ? pathOrUrl : PathToUtf8(absolute);
    }
    const std::optional<std::filesystem::path> opener = FindProgram(kOpener, m_env);
    if (!opener) {
        return LaunchResult::Fail(LaunchStatus::NoOpener);
    }
    // The opener would try a browser for a file it has no program for; ask first. Links are left
    // to the opener, which knows the browsers.
    if (!IsLink(target)) {
        // Only a known absence stops here. With nullopt the opener still gets its try, so a
        // missing xdg-mime does not block opening.
        if (const std::optional<std::string> handler = HandlerFor(target); handler && handler->empty()) {
            return LaunchResult::Fail(LaunchStatus::NoHandler);
        }
    }
    return JudgeOpener(m_start({*opener, {target}, {}, kLaunchWatch}));
}

LaunchResult DesktopOpener::Start(const std::string& program, const std::vector<std::string>& arguments) const
{
    const std::optional<std::filesystem::path> found = FindProgram(program, m_env);
    if (!found) {
        return LaunchResult::Fail(LaunchStatus::NotStarted);
    }
    // Codes 2 and 3 have no special meaning from an arbitrary program, hence JudgeStart and not
    // JudgeOpener.
    return JudgeStart(m_start({*found, arguments, {}, kLaunchWatch}));
}

}  // namespace fyllark::platform
