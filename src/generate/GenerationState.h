#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generate/ExcelApp.h"
#include "platform/AtomicFile.h"

namespace fyllark::generate {

// Highest sheet number a page can have: the numbers are kept in 16 bits.
inline constexpr int kMaxSheetNumber = 32767;

// A cell of a page, 1-based; 0 and 0 when the definition gives none.
struct PageCell {
    int row = 0;
    int column = 0;

    bool IsDefined() const { return row != 0 || column != 0; }
};

// The column map's mark for a report column that is not transferred.
inline constexpr int kSkipColumn = -31;

// What page filling needs of the template definition.
struct PageLayout {
    int startRow = 0;
    int endRow = 0;
    std::vector<int> columnMap;  // sheet column of report column i + 1, or kSkipColumn
    PageCell sheetNoCell;
    PageCell nextSheetCell;
    PageCell locationCell;
};

// A file being written beside its final name, put in its place once it is complete, so that a
// failed run never leaves half a document under the name the user chose.
struct PendingFile {
    std::filesystem::path final;
    // Holds the partial name for this run alone and removes the partial file with it.
    std::optional<platform::ClaimedFile> claim;

    bool IsSet() const { return !final.empty(); }
    // Where the document is written until it is put in place.
    const std::filesystem::path& Partial() const
    {
        static const std::filesystem::path kNone;
        return claim ? claim->Path() : kNone;
    }
};

// The spreadsheet objects and page counters of one generation, shared by the driver and page
// filling. Kept by the form after a run until the next one replaces it.
struct GenerationState {
    std::shared_ptr<ExcelApp> xlApp;
    ExcelWorkbook xlBook;
    ExcelSheet xlSheet;
    std::int16_t commonSheetIndex = 0;
    std::int16_t templateSheetIndex = 0;
    std::int16_t sheetNumber = 0;
    std::int16_t sheetNumberWidth = 0;
    // Not 16 bits: a long sheet of dynamic page length holds every data row of the report.
    int pageRow = 0;
    std::string pageBaseName;
    bool pageFileOpen = false;

    // When the run began: partial files older than this that no live run holds are leftovers.
    std::chrono::system_clock::time_point startedAt = std::chrono::system_clock::now();
    // The template workbook, which no save of the run may replace.
    std::filesystem::path templatePath;
    // The start-number text the run was begun with, for messages.
    std::string startNumberText;

    // The file the workbook is being saved as, not yet in its place.
    PendingFile pending;
    // Pages begun in this run, and the documents completed under their final names.
    int pagesStarted = 0;
    std::vector<std::filesystem::path> written;
};

}  // namespace fyllark::generate
