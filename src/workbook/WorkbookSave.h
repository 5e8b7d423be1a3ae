#pragma once

#include <filesystem>

#include "workbook/Result.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {

// Brings the package up to date for a save as `kind` (macros allowed, calculation chain and stale formula
// results dropped, document properties updated) and writes it to `path` atomically, the archive going to the
// file as it is packed. The Impl's path, kind and changed state follow only when the file is written.
Status SaveWorkbook(Workbook::Impl& impl, const std::filesystem::path& path, WorkbookKind kind,
                    const SaveOptions& options);

// Gives the formulas of the live sheet at `index` the results the workbook as it stands gives them, as a
// save does (those that cannot be computed lose their cached ones): for a sheet about to be held as its part.
void StoreSheetFormulaResults(Workbook::Impl& impl, std::size_t index);

}  // namespace fyllark::workbook
