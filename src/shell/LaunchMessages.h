#pragma once

#include <string>
#include <string_view>

#include "platform/Launcher.h"
#include "platform/UserDialogs.h"

namespace fyllark::shell {

// What the user is told when a file or link does not open, defined once.
namespace launchtext {
inline constexpr std::string_view kNoProgramPrefix = "Ingen registrerad app kan öppna ";
inline constexpr std::string_view kNoProgramSuffix = ".";
// What a workbook that no program opens asks for: Windows users have Excel or install a suite
// themselves; elsewhere Debian's package is named.
#ifdef _WIN32
inline constexpr std::string_view kSpreadsheetHint = "\rInstallera Microsoft Excel eller LibreOffice Calc.";
#else
inline constexpr std::string_view kSpreadsheetHint = "\rInstallera LibreOffice Calc (paketet libreoffice-calc).";
#endif
inline constexpr std::string_view kNoOpener = "\rProgrammet xdg-open saknas. Installera paketet xdg-utils.";
inline constexpr std::string_view kFileMissingPrefix = "Filen ";
inline constexpr std::string_view kFileMissingSuffix = " finns inte.";
inline constexpr std::string_view kFailedPrefix = "Programmet som skulle öppna ";
inline constexpr std::string_view kFailedMiddle = " avslutades med felkod ";
inline constexpr std::string_view kFailedSuffix = ".";
inline constexpr std::string_view kWindowedCalcPrefix = "LibreOffice Calc med fönster behövs för att redigera ";
inline constexpr std::string_view kWindowedCalcSuffix =
    ", men bara LibreOffice utan fönster (paketet libreoffice-calc-nogui) är installerat.\r"
    "Installera paketet libreoffice-calc.";
inline constexpr std::string_view kOpenFolderPrefix = "\r\rVill du öppna mappen ";
inline constexpr std::string_view kOpenFolderSuffix = " i stället?";
}  // namespace launchtext

// The text for a target that did not open; empty for one that did.
std::string LaunchFailureText(const platform::LaunchResult& result, const std::string& target);

// Tells the user why target did not open, after the context line when there is one (which ends
// with its own line break). A file no program is registered for gets the offer of its folder,
// opened on Yes. Does nothing for a result that opened.
void ReportLaunchFailure(const platform::LaunchResult& result, const std::string& target, std::string_view context,
                         platform::MessageIcon icon, platform::UserDialogs& dialogs, platform::Launcher& launcher);

// Opens a file or link through the desktop and says so when it does not open.
void OpenAndReport(const std::string& target, platform::UserDialogs& dialogs, platform::Launcher& launcher);

}  // namespace fyllark::shell
