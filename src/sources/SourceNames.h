#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/Registry.h"

// KRETSDOK's files, keys and variables as it names them, and the texts of the selection.
namespace fyllark::sources {

// The CAD settings file in the Windows directory and what is read of it.
inline constexpr std::string_view kWindowsDirVariable = "windir";
inline constexpr std::string_view kCadSettingsFile = "\\KRETSDOK.INI";
inline constexpr std::string_view kCurrentReportSection = "CURREPORT";
inline constexpr std::string_view kReportIdKey = "REPORT_ID";
inline constexpr std::string_view kReportFirstKey = "REPORT_FIRST";
// The sheet-number box offers the first sheet number padded up to this many characters.
inline constexpr std::size_t kSheetNumberWidth = 6;

// Registry entries of the installation.
inline constexpr platform::RegistryRoot kMachineRoot = platform::RegistryRoot::LocalMachine;
inline constexpr std::string_view kKretsdokKey = "Software\\KRETSDOK\\";
inline constexpr std::string_view kTemplateDirValue = "RDS";
inline constexpr std::string_view kUserDirsValue = "USER";
inline constexpr std::string_view kExportDirValue = "KRDKID";
inline constexpr std::string_view kGeneralKey = "Software\\kretsdok\\general";
inline constexpr std::string_view kLastProjectValue = "KDKB_LASTPROJ_IC";
inline constexpr char kUserDirSeparator = ';';

// Configuration files.
inline constexpr std::string_view kUserConfigFile = "kretsdok.cfg";
inline constexpr std::string_view kTemplateDirMarker = "RDS_DEF";
inline constexpr std::string_view kProjectExtension = ".PDS";
inline constexpr std::string_view kProjectConfigExtension = ".CFG";
inline constexpr std::string_view kSystemDriveVariable = "SYSTEMDRIVE";
inline constexpr std::string_view kKretsdokUserVariable = "KRETSDOK_USER";
inline constexpr std::string_view kSystemDriveReference = "%SYSTEMDRIVE%";
inline constexpr std::string_view kKretsdokUserReference = "%KRETSDOK_USER%";
// Configuration files larger than this are not KRETSDOK's; they read as holding no directory.
inline constexpr std::size_t kMaxConfigFileBytes = std::size_t{4} * 1024 * 1024;

// Export files.
inline constexpr std::string_view kExportFile = "krdk_report.txt";
inline constexpr std::string_view kTempVariable = "TEMP";
inline constexpr std::string_view kTempExportFolder = "\\KRETSDOK\\KRETSDOK ic\\";

// Template directory listings.
inline constexpr std::string_view kWorkbookPattern = "*.xl*";
inline constexpr std::string_view kDefinitionPattern = "*.ini";
inline constexpr std::string_view kWorkbookStemEnd = ".xl";
// What a template workbook's name ends in (in any case); "*.xl*" alone lets "FBLTAY.xlsx~" in.
inline constexpr std::array<std::string_view, 3> kWorkbookExtensions = {".xls", ".xlsx", ".xlsm"};

// Background of the template box after a match, and after a failed one.
inline constexpr std::uint32_t kTemplateMatchedColor = 0xC0FFFF;    // RGB 255, 255, 192
inline constexpr std::uint32_t kTemplateUnmatchedColor = 0xC0C0FF;  // RGB 255, 192, 192
inline constexpr std::string_view kMatchMessageOpen = " (";
inline constexpr std::string_view kMatchMessageClose = ")";

// The open-file dialog of the report file.
inline constexpr std::string_view kChooseReportTitle = "Välj textfil";
inline constexpr std::string_view kChooseReportFilter = "(Textfil *.txt)|*.txt";
// OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_OVERWRITEPROMPT
inline constexpr std::uint32_t kChooseReportFlags = 0x89802;
inline constexpr std::string_view kReportExtension = "TXT";

// A failure met while reading the sources: the title of its message and the errors it can be.
inline constexpr std::string_view kFailureTitle = "Fel";
inline constexpr std::string_view kFailureSeparator = " - ";
// Passed over without a message.
inline constexpr int kSilentErrorNumber = 1004;
inline constexpr int kPathFileAccessError = 75;
inline constexpr std::string_view kPathFileAccessText = "Fel vid åtkomst till sökväg/fil";
inline constexpr int kInternalError = 51;
inline constexpr std::string_view kInternalErrorText = "Internt fel";

}  // namespace fyllark::sources
