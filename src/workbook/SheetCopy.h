#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "workbook/Result.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {

// What a sheet copy must keep unique across the package, gathered from the parts on the first copy and
// counted on by every later one.
struct SheetCopyState {
    bool known = false;
    int nextVmlBlock = 1;
    std::int64_t nextTableId = 1;
    std::unordered_set<std::string> tableNameKeys;       // upper-cased table names in use
    std::unordered_set<std::string> workbookLevelParts;  // PartKeys a copy shares instead of duplicating
    std::unordered_map<std::string, int> copyNumbers;    // next " (n)" to try, by upper-cased name stem
};

// Copies sheet `source` with the parts it refers to and inserts the copy after sheet `after` under a free
// name derived from the source's; local defined names follow. Returns the copy's position. Selecting the
// copy is left to the caller.
Result<int> CopyWorksheet(Workbook::Impl& impl, int source, int after);

}  // namespace fyllark::workbook
