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
// The machine had not the memory an operation needed; the operation has ended.
inline constexpr std::string_view kOutOfMemory =
    "Inte tillräckligt med minne för att slutföra åtgärden. Stäng andra program och försök igen.";
// Any other fault that ended a command half-way; its own description follows on a line of its own.
inline constexpr std::string_view kCommandFailed = "Åtgärden avbröts av ett oväntat fel.";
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

// What the document cannot hold, found before anything is written.
// "Fliken '" + name + "' finns redan i mallen; sidan med nummer " + name + " kan inte få det namnet." + ...
inline constexpr std::string_view kSheetNameTakenPrefix = "Fliken '";
inline constexpr std::string_view kSheetNameTakenMiddle = "' finns redan i mallen; sidan med nummer ";
inline constexpr std::string_view kSheetNameTakenSuffix =
    " kan inte få det namnet.\rByt namn på fliken i mallen eller välj ett annat startnummer.";
// "Startnumret '" + text + "' ger bladnamn med " + n + " tecken, men ett bladnamn får ha högst 31 tecken."
inline constexpr std::string_view kSheetNameTooLongPrefix = "Startnumret '";
inline constexpr std::string_view kSheetNameTooLongMiddle = "' ger bladnamn med ";
inline constexpr std::string_view kSheetNameTooLongSuffix = " tecken, men ett bladnamn får ha högst 31 tecken.";
// "Rapporten har " + n + " datarader, men från startraden " + s + " ryms bara " + m + " rader på ett kalkylblad."
inline constexpr std::string_view kTooManyRowsPrefix = "Rapporten har ";
inline constexpr std::string_view kTooManyRowsMiddle = " datarader, men från startraden ";
inline constexpr std::string_view kTooManyRowsRoom = " ryms bara ";
inline constexpr std::string_view kTooManyRowsSuffix = " rader på ett kalkylblad.";
// "Texten i rapportens rad " + r + ", kolumn " + c + " har " + n + " tecken, men en cell rymmer högst 32767 tecken."
inline constexpr std::string_view kLongCellReportPrefix = "Texten i rapportens rad ";
inline constexpr std::string_view kLongCellReportColumn = ", kolumn ";
// "Placeringen i rapportens rad " + r + " har " + n + " tecken, ..."
inline constexpr std::string_view kLongLocationPrefix = "Placeringen i rapportens rad ";
// "Texten i fältet '" + label + "' har " + n + " tecken, ..."
inline constexpr std::string_view kLongFieldPrefix = "Texten i fältet '";
inline constexpr std::string_view kLongFieldSuffix = "'";
inline constexpr std::string_view kLongCellHas = " har ";
inline constexpr std::string_view kLongCellSuffix = " tecken, men en cell rymmer högst 32767 tecken.";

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
