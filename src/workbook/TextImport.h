#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/Result.h"
#include "workbook/WorkbookTypes.h"
#include "workbook/ZipPackage.h"

namespace fyllark::workbook {

// A text file to import may be at most this large: every field becomes a cell in memory.
inline constexpr std::uint64_t kMaxTextImportSize = std::uint64_t{128} << 20;

// Lines (LF or CR LF) split into fields at the delimiter, handed to onLine(row, fields) one by one, rows
// counted from 1. An empty last line is no row. Fails when the text has more rows or fields than a sheet
// can hold.
Status ForEachDelimitedLine(std::string_view text, const TextImportOptions& options,
                            const std::function<void(int row, const std::vector<std::string_view>& fields)>& onLine);

// A field a general-format column reads as a number (what the import does outside the text columns).
bool LooksNumeric(std::string_view field);

// A valid sheet name from a file's stem: characters a sheet name cannot hold become '_', at most 31.
std::string SheetNameFromStem(std::string_view stem);

// The parts of a one-sheet workbook without cells; columns 1..textColumns carry the text format.
std::vector<ZipEntry> EmptyWorkbookParts(std::string_view sheetName, int textColumns);

}  // namespace fyllark::workbook
