#pragma once

#include <string_view>

// Command identifiers of the command bars and the preview's context menu, and the status-bar
// panes, defined once. States are set by identifier.
namespace fyllark::shell::commands {

inline constexpr int kExit = 100;
inline constexpr int kThemeOfficeXp = 130;
inline constexpr int kThemeStandard = 131;
inline constexpr int kThemeOffice2003 = 132;
inline constexpr int kThemeNormalXp = 133;
inline constexpr int kThemeOffice2007 = 135;
inline constexpr int kThemeVisualStudio2005 = 143;
inline constexpr int kEditTemplateIni = 302;
inline constexpr int kEditTemplateWorkbook = 303;
inline constexpr int kOptions = 304;
inline constexpr int kIncludeEmptyRows = 305;  // "Tomrader"
inline constexpr int kUseSlashTwo = 306;       // "/2"
inline constexpr int kEditReportText = 307;
inline constexpr int kAdjustConnectionTable = 308;
inline constexpr int kShowFieldsView = 401;
inline constexpr int kShowReportView = 402;
inline constexpr int kGenerateWorkbook = 403;
inline constexpr int kRestoreDefaults = 502;
inline constexpr int kAbout = 601;
inline constexpr int kHostRdsDir = 701;
inline constexpr int kHostRdsFile = 702;
inline constexpr int kHostSheetNo = 703;
inline constexpr int kRefreshReport = 704;
inline constexpr int kHostKrdkDump = 705;
inline constexpr int kChooseTextFile = 706;
inline constexpr int kSingleSheet = 707;  // "Enkelblad"
inline constexpr int kSelectAll = 901;    // Ctrl+A: bound, runs nothing
inline constexpr int kPaste = 902;        // Ctrl+V: bound, runs nothing
// The menu entry that lists every toolbar as a check item.
inline constexpr int kToolbarList = 59392;

// The preview's context menu.
inline constexpr int kDeleteLocation = 951;
inline constexpr int kInsertManualPageBreak = 952;
inline constexpr int kRemoveManualPageBreak = 953;
// The row actions back and forth; also Ctrl+Z and Ctrl+Y.
inline constexpr int kUndoPreviewEdit = 954;
inline constexpr int kRedoPreviewEdit = 955;

inline constexpr std::string_view kContextMenuName = "Popup";
// Followed by the text of column 0 of the current row.
inline constexpr std::string_view kDeleteLocationCaption = "&Radera placering ";
inline constexpr std::string_view kInsertManualPageBreakCaption = "&Infoga manuell sidbrytning här";
inline constexpr std::string_view kRemoveManualPageBreakCaption = "Ta &bort manuell sidbrytning";
inline constexpr std::string_view kUndoPreviewEditCaption = "&Ångra";
inline constexpr std::string_view kRedoPreviewEditCaption = "&Gör om";
inline constexpr std::string_view kUndoPreviewEditKeys = "Ctrl+Z";
inline constexpr std::string_view kRedoPreviewEditKeys = "Ctrl+Y";

}  // namespace fyllark::shell::commands

namespace fyllark::shell::panes {

inline constexpr int kMessage = 0;     // the message pane; takes the free width
inline constexpr int kStatus = 1;      // hidden while the progress pane shows
inline constexpr int kProgress = 950;  // holds the progress bar
inline constexpr int kInitialProgressValue = 50;
inline constexpr int kCapsLock = 59137;
inline constexpr int kNumLock = 59138;
inline constexpr int kScrollLock = 59139;

}  // namespace fyllark::shell::panes
