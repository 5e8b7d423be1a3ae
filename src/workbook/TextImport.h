#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "workbook/Result.h"
#include "workbook/Workbook.h"
#include "workbook/ZipPackage.h"

namespace fyllark::workbook {

// Lines (LF or CR LF) split into fields at the delimiter. An empty last line is no row.
Result<std::vector<std::vector<std::string>>> SplitDelimitedText(std::string_view text,
                                                                 const TextImportOptions& options);

// A field a general-format column reads as a number (what the import does outside the text columns).
bool LooksNumeric(std::string_view field);

// A valid sheet name from a file's stem: characters a sheet name cannot hold become '_', at most 31.
std::string SheetNameFromStem(std::string_view stem);

// The parts of a one-sheet workbook without cells; columns 1..textColumns carry the text format.
std::vector<ZipEntry> EmptyWorkbookParts(std::string_view sheetName, int textColumns);

}  // namespace fyllark::workbook
