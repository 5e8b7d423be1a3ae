/*
 * Appends time-stamped lines to a start log when debug mode is on. Trace checks the mode and
 * passes the message to WriteStartLog, which tries the program folder first and the fallback
 * folder after it. Both are noexcept, so logging cannot interrupt the caller.
 */
#include "shell/StartLog.h"

#include <fstream>
#include <string>
#include <system_error>

#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace fyllark::shell {

namespace {

bool AppendTo(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) {
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, so that an error while flushing the buffer counts as a failure too.
    out.close();
    return !out.fail();
}

}  // namespace

bool ReadDebugMode(const platform::Environment& env)
{
    const auto value = env.Get(kDebugVariable);
    // A variable that is set but empty leaves debug mode off.
    return value.has_value() && !value->empty();
}

StartLog::StartLog(bool debugMode, const platform::Clock& clock, std::filesystem::path programFolder,
                   std::filesystem::path fallbackFolder)
    : m_debugMode(debugMode), m_clock(clock), m_programFolder(std::move(programFolder)),
      m_fallbackFolder(std::move(fallbackFolder))
{
}

StartLog StartLog::ForThisProgram(const platform::Clock& clock, const platform::Environment& env)
{
    return StartLog(ReadDebugMode(env), clock, platform::ProgramFolder(), platform::UserStateFolder(env));
}

void StartLog::Trace(std::string_view message) const noexcept
{
    if (m_debugMode) {
        (void)WriteStartLog(message);
    }
}

std::filesystem::path StartLog::ProgramFolderLog() const
{
    // An empty folder stays an empty path; joining it would give a bare file name in the working
    // directory.
    return m_programFolder.empty() ? m_programFolder : m_programFolder / platform::PathFromUtf8(kStartLogFileName);
}

std::filesystem::path StartLog::FallbackLog() const
{
    return m_fallbackFolder.empty() ? m_fallbackFolder : m_fallbackFolder / platform::PathFromUtf8(kStartLogFileName);
}

bool StartLog::WriteStartLog(std::string_view message) const noexcept
{
    try {
        const platform::LocalDateTime now = m_clock.Now();
        std::string line = m_clock.FormatShortDate(now);
        line += ' ';
        line += m_clock.FormatLongTime(now);
        line += '\t';
        line += message;
        // The file is opened in binary mode, so the line end is written out in full here.
        line += "\r\n";
        const std::string bytes = platform::Utf8ToCp1252(line);
        if (!m_programFolder.empty() && AppendTo(ProgramFolderLog(), bytes)) {
            return true;
        }
        if (m_fallbackFolder.empty()) {
            return false;
        }
        std::error_code ec;
        // The error is not examined: if the folder is missing, the append below fails and reports
        // it.
        std::filesystem::create_directories(m_fallbackFolder, ec);
        return AppendTo(FallbackLog(), bytes);
    } catch (...) {
        return false;  // out of memory; the log is not worth failing for
    }
}

}  // namespace fyllark::shell
