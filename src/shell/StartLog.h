#pragma once

#include <filesystem>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Environment.h"

namespace fyllark::shell {

inline constexpr std::string_view kDebugVariable = "KVIB_DEBUG";
inline constexpr std::string_view kStartLogFileName = "Start.log";

// The start-up trace, written only in debug mode.
namespace startlog {
inline constexpr std::string_view kFetchingKretsdokIni = "Fetching data from KRETSDOK.INI";
inline constexpr std::string_view kKretsdokIniProcessed = "KRETSDOK.INI successfully processed.";
inline constexpr std::string_view kKretsdokIniNotFound = "KRETSDOK.INI not found";
inline constexpr std::string_view kRestoreMainform = "Restore Mainform";
inline constexpr std::string_view kRefreshingFiles = "Refreshing files";
inline constexpr std::string_view kFetchingRdsDirs = "RefreshFiles:Fetching RDS-dirs from registry";
inline constexpr std::string_view kFetchingUserDirs = "Fetching USER-dirs from registry";
// Followed by the user folder and kUserConfigFile.
inline constexpr std::string_view kFetchingRdsDirFrom = "Fetching RDS-dir from ";
inline constexpr std::string_view kUserConfigFile = "kretsdok.cfg";
inline constexpr std::string_view kFetchingLastRdsDir = "Fetching last used RDS-dir";
inline constexpr std::string_view kRefreshingRds = "Refreshing RDS";
inline constexpr std::string_view kFetchingKrdkidDirs = "Fetching KRDKID-dirs from registry";
inline constexpr std::string_view kFetchingLastKrdkidDir = "Fetching last used KRDKID-dir";
inline constexpr std::string_view kMainformLoaded = "Mainform successfully loaded";
}  // namespace startlog

// Debug mode: "KVIB_DEBUG" is set to anything but the empty text ("0" included).
bool ReadDebugMode(const platform::Environment& env);

// "Start.log" in the program folder, or in the user's state folder when the program folder
// cannot be written. Every line is opened, appended and closed on its own, so the log is whole
// even when the program stops abnormally. Nothing is ever truncated or removed.
class StartLog {
public:
    StartLog(bool debugMode, const platform::Clock& clock, std::filesystem::path programFolder,
             std::filesystem::path fallbackFolder);

    // Debug mode from the environment, the program's own folder and the user's state folder.
    static StartLog ForThisProgram(const platform::Clock& clock, const platform::Environment& env);

    bool DebugMode() const { return m_debugMode; }

    // The caller's test of debug mode: writes the line only while it is set.
    void Trace(std::string_view message) const noexcept;

    // Appends short date, a blank, long time, a TAB, the message and CR LF, in Windows-1252.
    // Writes unconditionally: callers test debug mode. The program never fails because of the
    // log: false only says that the line went nowhere.
    bool WriteStartLog(std::string_view message) const noexcept;

    std::filesystem::path ProgramFolderLog() const;
    std::filesystem::path FallbackLog() const;

private:
    bool m_debugMode;
    const platform::Clock& m_clock;
    std::filesystem::path m_programFolder;
    std::filesystem::path m_fallbackFolder;
};

}  // namespace fyllark::shell
