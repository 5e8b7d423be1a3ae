#pragma once

#include <string_view>

// Section and key names of a template definition file, defined once. Names match without regard
// to case.
namespace fyllark::templates::keys {

inline constexpr std::string_view kCommonSection = "Common";
inline constexpr std::string_view kTabsSection = "Tabs";
inline constexpr std::string_view kSheetSection = "Sheet";

// "[Tabs]"
inline constexpr std::string_view kCommonTab = "Common";
inline constexpr std::string_view kTemplateTab = "Template";

// "[Sheet]", in the upper case the entries are compared in.
inline constexpr std::string_view kSheetNo = "SHEETNO";
inline constexpr std::string_view kNextSheet = "NEXTSHEET";
inline constexpr std::string_view kLocation = "LOCATION";
inline constexpr std::string_view kStartRow = "STARTROW";
inline constexpr std::string_view kEndRow = "ENDROW";
inline constexpr std::string_view kInfinite = "INFINITE";
// The column list; the preview's captions are read from it by key too.
inline constexpr std::string_view kColumns = "COLUMNS";

}  // namespace fyllark::templates::keys
