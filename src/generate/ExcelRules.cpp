/*
 * Checks sheet names, cell positions, cell texts and border weights, and turns range and row
 * addresses into cell areas and areas back into text. The checks return an ok status or a 1004
 * error with a Swedish sentence for the user, while the parsers return nullopt and leave the error
 * to their caller. The functions keep no state and never touch a workbook, so what depends on one,
 * such as whether a name is taken, has to be passed in.
 */
#include "generate/ExcelRules.h"

#include <algorithm>
#include <charconv>

#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "workbook/CellAddress.h"

namespace fyllark::generate {

namespace {

constexpr std::string_view kForbiddenNameCharacters = ":\\/?*[]";
// The spreadsheet keeps this name for its change history.
constexpr std::string_view kReservedSheetName = "History";

// The reason is passed without its full stop, which is added here to complete the sentence.
ExcelError NameRefused(std::string_view name, std::string_view why)
{
    return {kErrOperationRefused, "Ett blad kan inte heta '" + std::string(name) + "': " + std::string(why) + "."};
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::optional<int> ParseRowNumber(std::string_view digits)
{
    // Seven digits are enough for the last row, 1048576, and keep the number within int, so the
    // conversion below cannot overflow. Leading zeros count towards the seven: "0000008" gives 8,
    // "00000008" is refused.
    if (digits.empty() || digits.size() > 7 || !std::all_of(digits.begin(), digits.end(), IsDigit)) {
        return std::nullopt;
    }
    int row = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), row);
    if (row < 1 || row > kMaxSheetRows) {
        return std::nullopt;
    }
    return row;
}

}  // namespace

int Utf16Length(std::string_view text)
{
    int units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, so each character is counted at its lead
        // byte. A lead byte from 0xF0 starts a four-byte character, which takes a surrogate pair
        // in UTF-16: "å" (C3 A5) counts 1, an emoji (F0 9F 98 80) counts 2.
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

ExcelStatus CheckSheetName(std::string_view name)
{
    if (name.empty()) {
        return NameRefused(name, "ett bladnamn kan inte vara tomt");
    }
    // Must come before the length check, since Utf16Length relies on well-formed lead bytes.
    if (!platform::IsValidUtf8(name)) {
        return NameRefused(name, "namnet är inte giltig text");
    }
    if (Utf16Length(name) > kMaxSheetNameLength) {
        return NameRefused(name, "ett bladnamn kan ha högst 31 tecken");
    }
    // Going byte by byte is enough: in UTF-8 every byte of a multi-byte character is 0x80 or
    // higher, so none can match these ASCII characters.
    for (const char c : name) {
        if (kForbiddenNameCharacters.find(c) != std::string_view::npos) {
            return NameRefused(name, "ett bladnamn kan inte innehålla något av tecknen : \\ / ? * [ ]");
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return NameRefused(name, "ett bladnamn kan inte innehålla styrtecken");
        }
    }
    if (name.front() == '\'' || name.back() == '\'') {
        return NameRefused(name, "ett bladnamn kan inte börja eller sluta med en apostrof");
    }
    if (platform::EqualsIgnoreCase(name, kReservedSheetName)) {
        return NameRefused(name, "namnet är reserverat");
    }
    return {};
}

ExcelStatus CheckNewSheetName(std::string_view name, bool anotherSheetHasIt)
{
    if (auto status = CheckSheetName(name); !status) {
        return status;
    }
    if (anotherSheetHasIt) {
        return NameRefused(name, "ett annat blad i arbetsboken har det namnet");
    }
    return {};
}

ExcelStatus CheckCell(int row, int column)
{
    if (row < 1 || row > kMaxSheetRows || column < 1 || column > kMaxSheetColumns) {
        return ExcelError{kErrOperationRefused, "Det finns ingen cell på rad " + std::to_string(row) + ", kolumn " +
                                                    std::to_string(column) + ": ett blad har raderna 1 till 1048576 " +
                                                    "och kolumnerna 1 till 16384."};
    }
    return {};
}

ExcelStatus CheckCellText(std::string_view text)
{
    // No text has more UTF-16 units than UTF-8 bytes: the units are counted only for a long one.
    if (text.size() <= static_cast<std::size_t>(kMaxCellTextLength)) {
        return {};
    }
    // Many bytes need not mean many characters: 20000 "å" are 40000 bytes but 20000 units, and
    // pass.
    if (const int length = Utf16Length(text); length > kMaxCellTextLength) {
        return ExcelError{kErrOperationRefused,
                          "En cell rymmer högst 32767 tecken; texten har " + std::to_string(length) + "."};
    }
    return {};
}

ExcelStatus CheckBorderWeight(XlBorderWeight weight)
{
    // An enum can hold a number that is none of its named values; such a weight matches no case
    // and reaches the error below.
    switch (weight) {
    case xlHairline:
    case xlThin:
    case xlMedium:
    case xlThick: return {};
    }
    return ExcelError{kErrOperationRefused, "Det går inte att ange egenskapen Weight för klassen Border: " +
                                                std::to_string(static_cast<int>(weight)) + " är ingen linjetjocklek."};
}

std::optional<CellArea> ParseRangeAddress(std::string_view address)
{
    const auto range = workbook::ParseRangeName(address, workbook::RowDigits::LeadingZeros);
    if (!range) {
        return std::nullopt;
    }
    return CellArea{range->firstRow, range->firstColumn, range->lastRow, range->lastColumn};
}

std::optional<CellArea> ParseRowsAddress(std::string_view rows)
{
    // Without a colon the whole text is the first row and also the last, so "8" means row 8. "8:"
    // and "1:2:3" are refused, because what follows the first colon must be a row number.
    const std::size_t colon = rows.find(':');
    const auto first = ParseRowNumber(rows.substr(0, colon));
    auto last = first;
    if (colon != std::string_view::npos) {
        last = ParseRowNumber(rows.substr(colon + 1));
    }
    if (!first || !last) {
        return std::nullopt;
    }
    // The rows may come in either order: "42:10" gives rows 10 to 42.
    return CellArea{std::min(*first, *last), 1, std::max(*first, *last), kMaxSheetColumns};
}

std::string DescribeArea(const CellArea& area)
{
    // Tested first because the whole sheet also consists of entire rows and would otherwise be
    // described as Rows.
    if (area == kAllCells) {
        return "Cells";
    }
    if (area.IsEntireRows()) {
        return "Rows(\"" + std::to_string(area.firstRow) + ":" + std::to_string(area.lastRow) + "\")";
    }
    if (area.IsEntireColumns()) {
        return "Columns(\"" + workbook::ColumnName(area.firstColumn) + ":" + workbook::ColumnName(area.lastColumn) +
               "\")";
    }
    if (area.IsSingleCell()) {
        return "Cells(" + std::to_string(area.firstRow) + "," + std::to_string(area.firstColumn) + ")";
    }
    return "Range(\"" + workbook::ColumnName(area.firstColumn) + std::to_string(area.firstRow) + ":" +
           workbook::ColumnName(area.lastColumn) + std::to_string(area.lastRow) + "\")";
}

}  // namespace fyllark::generate
