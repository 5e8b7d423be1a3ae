#pragma once

#include <string_view>

// Every setting the program reads or writes, defined once.
namespace fyllark::shell::settings {

inline constexpr std::string_view kCompanyName = "KVIB";
inline constexpr std::string_view kProductName = "Fyllark";

// Top level of the application key.
inline constexpr std::string_view kLastKrdkDmp = "LastKrdkDmp";
inline constexpr std::string_view kLastRdsDir = "LastRdsDir";
inline constexpr std::string_view kDumpPath = "DumpPath";
inline constexpr std::string_view kResultPath = "ResultPath";
inline constexpr std::string_view kPageNoLen = "PageNoLen";
inline constexpr std::string_view kShowSingleSheetWarning = "ShowSingleSheetWarning";
inline constexpr std::string_view kSingleSheet = "SingleSheet";
inline constexpr std::string_view kIncludeEmptyRows = "IncludeEmptyRows";
inline constexpr std::string_view kUseSlashTwo = "UseSlashTwo";
inline constexpr std::string_view kShowPageBreaks = "ShowPageBreaks";
inline constexpr std::string_view kTheme = "Theme";
inline constexpr std::string_view kLayout = "Layout";

// Window placement record, top level (main window at close) or under a window's section.
inline constexpr std::string_view kTop = "Top";
inline constexpr std::string_view kLeft = "Left";
inline constexpr std::string_view kHeight = "Height";
inline constexpr std::string_view kWidth = "Width";
inline constexpr std::string_view kWinState = "WinState";

// Placement sections.
inline constexpr std::string_view kSectionMain = "Main";
inline constexpr std::string_view kSectionWarning = "Warning";
inline constexpr std::string_view kSectionOptions = "Options";

}  // namespace fyllark::shell::settings
