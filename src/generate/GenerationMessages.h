#pragma once

#include <string_view>

// The texts generation and the editing tools show, defined once.
namespace fyllark::generate::messages {

inline constexpr std::string_view kTitleError = "Fel";
inline constexpr std::string_view kTitleFileError = "Filfel";
inline constexpr std::string_view kTitleActiveX = "Active-X fel";

inline constexpr std::string_view kNoTemplate = "Ingen Excelmall vald.";
inline constexpr std::string_view kNoData = "Ingen data att överföra till Excel.";
inline constexpr std::string_view kTabMissingPrefix = "Fliken '";
inline constexpr std::string_view kTabMissingSuffix = "' saknas i excelfilen";
inline constexpr std::string_view kEditTemplate = "Redigera mallfilen så att den uppfyller kraven.";

inline constexpr std::string_view kDeviceUnavailable = "Enheten ej läsbar/tillgänglig.";
inline constexpr std::string_view kFileInUse = "Filen används, kan ej skriva över.\rAnge annat filnamn";
inline constexpr std::string_view kPageFileInUsePrefix = "Filen ";
inline constexpr std::string_view kPageFileInUseSuffix = " används och kan ej skrivas över.\rAnge annat filnamn.";
inline constexpr std::string_view kCannotStartExcel = "Kan ej starta Microsoft Excel.\rKontrollera installationen.";
// Between the error number and its description.
inline constexpr std::string_view kNumberSeparator = " - ";
inline constexpr std::string_view kEditNumberSeparator = " : ";

// Save dialog.
inline constexpr std::string_view kSaveDialogTitle = "Ange filnamn för fil som skall skapas";
inline constexpr std::string_view kSaveFilterPrefix = "(Kalkylblad *.";
inline constexpr long kSaveDialogFlags = 563202;

// Start numbers the 16-bit page numbers cannot hold, and texts that are no number at all.
inline constexpr std::string_view kStartNumberNotWholePrefix = "Startnumret '";
inline constexpr std::string_view kStartNumberNotWholeSuffix = "' är inte ett heltal.";
inline constexpr std::string_view kTooManyPagesPrefix = "Sidnumren räcker inte: med startnumret ";
inline constexpr std::string_view kTooManyPagesMiddle = " får sista sidan nummer ";
inline constexpr std::string_view kTooManyPagesSuffix = ", men högsta möjliga är 32767.";

// Closing status text: pages written and where.
inline constexpr std::string_view kDonePrefix = "Klart: ";
inline constexpr std::string_view kDoneOnePage = " sida skriven till ";
inline constexpr std::string_view kDonePages = " sidor skrivna till ";
inline constexpr std::string_view kCannotOpenResult = "Dokumentet skapades men kunde inte öppnas:\r";

// Editing tools.
inline constexpr std::string_view kCannotOpenPrefix = "Kunde inte öppna ";
inline constexpr std::string_view kCannotOpenSuffix = ".";
inline constexpr std::string_view kNoLibreOffice =
    "LibreOffice behövs för att öppna rapportfilen uppdelad i kolumner, men hittades inte.\r"
    "Installera paketet libreoffice-calc.";

}  // namespace fyllark::generate::messages
