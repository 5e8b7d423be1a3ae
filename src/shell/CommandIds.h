#pragma once

#include <string_view>

// Command identifiers of the command bars and the preview's context menu, and the status-bar
// panes, defined once. States are set by identifier.
namespace fyllark::shell::commands {

inline constexpr int kIncludeEmptyRows = 305;  // "Tomrader"
inline constexpr int kUseSlashTwo = 306;       // "/2"
inline constexpr int kAdjustConnectionTable = 308;
inline constexpr int kShowFieldsView = 401;
inline constexpr int kShowReportView = 402;
inline constexpr int kGenerateWorkbook = 403;
inline constexpr int kSingleSheet = 707;  // "Enkelblad"

// The preview's context menu.
inline constexpr int kDeleteLocation = 951;
inline constexpr int kInsertManualPageBreak = 952;
inline constexpr int kRemoveManualPageBreak = 953;

inline constexpr std::string_view kContextMenuName = "Popup";
// Followed by the text of column 0 of the current row.
inline constexpr std::string_view kDeleteLocationCaption = "&Radera placering ";
inline constexpr std::string_view kInsertManualPageBreakCaption = "&Infoga manuell sidbrytning här";
inline constexpr std::string_view kRemoveManualPageBreakCaption = "Ta &bort manuell sidbrytning";

}  // namespace fyllark::shell::commands

namespace fyllark::shell::panes {

inline constexpr int kStatus = 1;      // hidden while the progress pane shows
inline constexpr int kProgress = 950;  // holds the progress bar
inline constexpr int kInitialProgressValue = 50;

}  // namespace fyllark::shell::panes
