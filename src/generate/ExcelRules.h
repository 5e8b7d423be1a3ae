#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generate/ExcelError.h"
#include "generate/ExcelTypes.h"

namespace fyllark::generate {

// What the spreadsheet refuses in names and addresses, checked the same way for every
// implementation of the interface.

// Refused (kErrOperationRefused) when empty, longer than 31 UTF-16 units, holding one of : \ / ? * [ ]
// or a control character, starting or ending with an apostrophe, or reserved ("History"). Text that is
// not UTF-8 is refused too.
ExcelStatus CheckSheetName(std::string_view name);
// As CheckSheetName, and also refused when another sheet of the workbook has the name (without
// regard to case).
ExcelStatus CheckNewSheetName(std::string_view name, bool anotherSheetHasIt);

ExcelStatus CheckCell(int row, int column);
// Refused (kErrOperationRefused) when longer than kMaxCellTextLength, as the spreadsheet refuses it.
ExcelStatus CheckCellText(std::string_view text);
// Length as the spreadsheet counts it: UTF-16 units of valid UTF-8 text.
int Utf16Length(std::string_view text);
// Refused when the weight is none of XlBorderWeight.
ExcelStatus CheckBorderWeight(XlBorderWeight weight);

// "A1", "$A$1", "a1", "A8:H40" (either corner first); nullopt when not a cell or block of one sheet.
std::optional<CellArea> ParseRangeAddress(std::string_view address);
// "8:8", "10:42", "8" as whole rows; nullopt otherwise.
std::optional<CellArea> ParseRowsAddress(std::string_view rows);

// How a block is written in the object model: Cells(8,1), Rows("8:8"), Columns("A:C"), Cells,
// Range("A8:H40").
std::string DescribeArea(const CellArea& area);

}  // namespace fyllark::generate
