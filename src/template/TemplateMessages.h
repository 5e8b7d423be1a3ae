#pragma once

#include <string_view>

// Message texts and titles of the template definition, defined once. A "\r" is a line break.
namespace fyllark::templates::messages {

inline constexpr std::string_view kTitleError = "Fel";
inline constexpr std::string_view kTitleIniError = "INI-fel";
inline constexpr std::string_view kTitleCannotUseWorkbook = "Kan ej använda Excel-filen";

inline constexpr std::string_view kMissingDefinitionFile = "Excel-rapportmallen saknar nödvändig tillhörande INI-fil";
// "Ini-filen " + path + "\r" + "saknar sektionen [Common]."
inline constexpr std::string_view kIniFilePrefix = "Ini-filen ";
inline constexpr std::string_view kMissingCommonSection = "saknar sektionen [Common].";
// "Ini-filen " + path + "\r" + ...: more "[Common]" entries than header slots.
inline constexpr std::string_view kTooManyHeaderFields =
    "har fler än 30 rader i sektionen [Common]. Raderna efter den 30:e används inte.";
inline constexpr std::string_view kMissingSheetSection = "saknar sektionen [Sheet].";
// "Rad i INI-fil felaktig. " + "\r" + "'" + entry + "'" + "\r" + "Felaktig cell-angivelse."
inline constexpr std::string_view kBadCommonLine = "Rad i INI-fil felaktig. ";
inline constexpr std::string_view kBadCellAddress = "Felaktig cell-angivelse.";

inline constexpr std::string_view kNoCommonTab =
    "Namn på flik för gemensamma texter 'Common=' är ej angiven i ini-filens sektion '[Tabs]'.";
inline constexpr std::string_view kNoTemplateTab =
    "Namn på flik för sidmall 'Template=' är ej angiven i ini-filens sektion '[Tabs]'.";
inline constexpr std::string_view kBadSheetLine =
    "Felaktig rad i ini-filen. =-tecken saknas eller är felaktigt använt.";
inline constexpr std::string_view kBadSheetNo = "Cellposition för bladnummer är felaktigt angiven i ini-filen.";
inline constexpr std::string_view kBadNextSheet =
    "Cellposition för fortsättningsblad är felaktigt angiven i ini-filen.";
inline constexpr std::string_view kBadLocation = "Cellposition för placering är felaktigt angiven i ini-filen.";
inline constexpr std::string_view kBadStartRow = "Startrad för ifyllnad av sida är felaktigt angiven i ini-filen.";
inline constexpr std::string_view kBadEndRow = "Radantal per sida är felaktigt angiven i ini-filen.";
inline constexpr std::string_view kBadInfinite = "Dynamisk sidlängd felaktigt angiven i ini-filen.";
inline constexpr std::string_view kBadColumns = "Kolumnnamn för dataifyllnad är felaktigt angiven i ini-filen.";
// "Ini-filen " + path + "\r" + "har slutraden ENDROW=" + end + " ovanför startraden STARTROW=" + start + ...
inline constexpr std::string_view kEndRowAboveStartRow = "har slutraden ENDROW=";
inline constexpr std::string_view kEndRowAboveStartRowMiddle = " ovanför startraden STARTROW=";
inline constexpr std::string_view kEndRowAboveStartRowSuffix = ", så en sida får inga rader.";
// "Ini-filen " + path + "\r" + "har startraden STARTROW=" + start + ", men ett blads första rad är 1."
inline constexpr std::string_view kStartRowBelowOne = "har startraden STARTROW=";
inline constexpr std::string_view kStartRowBelowOneSuffix = ", men ett blads första rad är rad 1.";
// "Redigera ini-filen " + path + " och försök senare."
inline constexpr std::string_view kEditIniFilePrefix = "Redigera ini-filen ";
inline constexpr std::string_view kEditIniFileSuffix = " och försök senare.";

}  // namespace fyllark::templates::messages
