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

// "B12", "$B$12" (dollar signs allowed); nullopt for anything else or outside the sheet limits.
std::optional<CellPosition> ParseCellName(std::string_view text);
// "A1:H40" or a single cell "C5"; the corners are put in order.
std::optional<CellRange> ParseRangeName(std::string_view text);

}  // namespace fyllark::workbook
