#pragma once

#include <string_view>
#include <vector>

#include "preview/PreviewTable.h"

namespace fyllark::preview {

// Appends a row to the preview: field i, with leading and trailing spaces removed, goes to column
// i (the table widens when the row has more fields than it has columns); the whole row is painted
// with colour. rowIndex is the index the new row gets and should equal the row count. Returns the
// new row count.
int AddPreviewRow(PreviewTable& table, std::vector<std::string_view>& fields, int rowIndex, Colorref colour);

// Removes every report row whose cells are all blank (unnamed location rows included).
void CleanupEmptyRows(PreviewTable& table);

// Removes one trailing "/2" from every cell of the report columns (column 0 is left alone).
void CleanupSlashTwo(PreviewTable& table);

}  // namespace fyllark::preview
