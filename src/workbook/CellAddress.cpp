/*
 * Converts between cell or range names and 1-based row and column numbers. The range parser builds
 * on the cell parser, and that on the column parser; a failure at one level fails the whole name.
 * The writers build names from numbers in the same layers, without dollar signs and without
 * checking the sheet limits.
 */
#include "workbook/CellAddress.h"

#include <algorithm>

#include "platform/ColumnLetters.h"

namespace fyllark::workbook {

namespace {

// Digits of the last row number (1048576).
constexpr std::size_t kMaxRowDigits = 7;

}  // namespace

std::string ColumnName(int column)
{
    return platform::ColumnLetters(column);
}

int ParseColumnName(std::string_view letters)
{
    const int column = platform::ColumnNumber(letters);
    // Three letters can reach ZZZ (18278), past the last column, so the limit needs its own test.
    return column <= kMaxColumns ? column : 0;
}

std::optional<CellPosition> ParseCellName(std::string_view text, RowDigits digits)
{
    std::size_t pos = 0;
    if (pos < text.size() && text[pos] == '$') {
        ++pos;
    }
    const std::size_t lettersStart = pos;
    while (pos < text.size() && ((text[pos] >= 'A' && text[pos] <= 'Z') || (text[pos] >= 'a' && text[pos] <= 'z'))) {
        ++pos;
    }
    // An empty run of letters gives column 0 as well, so "12" is refused here.
    const int column = ParseColumnName(text.substr(lettersStart, pos - lettersStart));
    if (column == 0) {
        return std::nullopt;
    }
    if (pos < text.size() && text[pos] == '$') {
        ++pos;
    }
    // Leading zeros count towards the length: with LeadingZeros "A0000001" is row 1, and one more
    // zero is refused.
    if (pos >= text.size() || text.size() - pos > kMaxRowDigits ||
        (digits == RowDigits::Canonical && text[pos] == '0')) {
        return std::nullopt;
    }
    long row = 0;
    for (; pos < text.size(); ++pos) {
        if (text[pos] < '0' || text[pos] > '9') {
            return std::nullopt;
        }
        row = row * 10 + (text[pos] - '0');
        if (row > kMaxRows) {
            return std::nullopt;
        }
    }
    // Reached only with LeadingZeros, for texts such as "A00".
    if (row == 0) {
        return std::nullopt;
    }
    return CellPosition{static_cast<int>(row), column};
}

std::optional<CellRange> ParseRangeName(std::string_view text, RowDigits digits)
{
    const auto colon = text.find(':');
    // Without a colon, npos makes substr take the whole text.
    const auto first = ParseCellName(text.substr(0, colon), digits);
    if (!first) {
        return std::nullopt;
    }
    auto last = first;
    if (colon != std::string_view::npos) {
        last = ParseCellName(text.substr(colon + 1), digits);
        if (!last) {
            return std::nullopt;
        }
    }
    // Rows and columns are ordered separately, so "B2:A9" becomes rows 2 to 9 and columns 1 to 2,
    // the range A2:B9.
    return CellRange{std::min(first->row, last->row), std::min(first->column, last->column),
                     std::max(first->row, last->row), std::max(first->column, last->column)};
}

std::string CellName(int row, int column)
{
    return ColumnName(column) + std::to_string(row);
}

std::string RangeName(const CellRange& range)
{
    std::string name = CellName(range.firstRow, range.firstColumn);
    // A single cell is written as "C5", not "C5:C5".
    if (range.firstRow != range.lastRow || range.firstColumn != range.lastColumn) {
        name += ':';
        name += CellName(range.lastRow, range.lastColumn);
    }
    return name;
}

}  // namespace fyllark::workbook
