#pragma once

#include <string_view>

// Message texts and titles of the preview, defined once. A "\r" is a line break.
namespace fyllark::preview::messages {

inline constexpr std::string_view kTitleError = "Fel";

// "Hittar ej filen " + path + "."
inline constexpr std::string_view kFileNotFound = "Hittar ej filen ";
// "Kan ej läsa filen " + path + "."
inline constexpr std::string_view kFileNotReadable = "Kan ej läsa filen ";
// "Filen " + path + " är för stor för att visas."
inline constexpr std::string_view kFileTooLargePrefix = "Filen ";
inline constexpr std::string_view kFileTooLargeSuffix = " är för stor för att visas.";
inline constexpr std::string_view kSentenceEnd = ".";

inline constexpr std::string_view kTitleAdjustExport = "Justera fel i exportfil";
inline constexpr std::string_view kAskInsertConnectionColumn = "Infoga kolumn i yttre förbindningstabell?";

}  // namespace fyllark::preview::messages
