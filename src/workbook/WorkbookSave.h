#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "workbook/Result.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {

// Brings the package up to date for a save as `kind` (macros allowed, calculation chain and stale formula
// results computed or dropped, document properties updated) and writes it to `path` atomically, the archive going to
// the file as it is packed. The Impl's path, kind and changed state follow only when the file is written.
Status SaveWorkbook(Workbook::Impl& impl, const std::filesystem::path& path, WorkbookKind kind,
                    const SaveOptions& options);

// Gives the formulas of the live sheet at `index` the results the workbook as it stands gives them, as a
// save does (those that cannot be computed lose their cached ones): for a sheet about to be held as its part.
// Returns the upper-cased names of the sheets those results were read from, through other formulas too (and
// of sheets they named that are not there): the part is to be made again once one of them changes.
std::vector<std::string> StoreSheetFormulaResults(Workbook::Impl& impl, std::size_t index);

}  // namespace fyllark::workbook
