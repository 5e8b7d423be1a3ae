#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "workbook/WorkbookTypes.h"

namespace fyllark::workbook {

// "A" = 1, "Z" = 26, "AA" = 27, ... "XFD" = 16384.
std::string ColumnName(int column);
// 0 when the text is not one to three letters naming a column within the sheet limits.
int ParseColumnName(std::string_view letters);

struct CellPosition {
    int row = 0;
    int column = 0;
};

// How a row number may be written. The cell references of a file have no leading zeros; the
// spreadsheet's own address reader takes "A01" as A1 (with no more digits than the last row has).
enum class RowDigits {
    Canonical,
    LeadingZeros
};

// "B12", "$B$12" (dollar signs allowed); nullopt for anything else or outside the sheet limits.
std::optional<CellPosition> ParseCellName(std::string_view text, RowDigits digits = RowDigits::Canonical);
// "A1:H40" or a single cell "C5"; the corners are put in order.
std::optional<CellRange> ParseRangeName(std::string_view text, RowDigits digits = RowDigits::Canonical);

}  // namespace fyllark::workbook
