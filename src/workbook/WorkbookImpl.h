#pragma once

// The state behind the Workbook facade, shared by the files that implement it: loading and the cell
// operations (Workbook.cpp), sheet copying (SheetCopy.cpp) and saving (WorkbookSave.cpp).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "workbook/ContentTypes.h"
#include "workbook/FormulaEvaluation.h"
#include "workbook/PartName.h"
#include "workbook/PartSpool.h"
#include "workbook/PartStore.h"
#include "workbook/Relationships.h"
#include "workbook/Result.h"
#include "workbook/SharedStrings.h"
#include "workbook/SheetCopy.h"
#include "workbook/SheetKeys.h"
#include "workbook/Styles.h"
#include "workbook/Workbook.h"
#include "workbook/WorkbookPart.h"
#include "workbook/Worksheet.h"
#include "workbook/ZipPackage.h"

namespace fyllark::workbook {

inline constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
inline constexpr std::size_t kMaxSheetNameLength = 31;

// A name as messages show it: 'Page'.
inline std::string Quote(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

class Workbook::Impl {
public:
    // A worksheet no longer in use, held as the part it saves as.
    struct HeldSheet {
        std::shared_ptr<PendingPart> pending;  // made and deflated on another core where there is one
        DeflatedPart part;                     // once it is made; its bytes empty when they are in the spool
        StoredPart stored;                     // where they are then (stored.store is set)
        // The sheet the part is made from, until it is made; let go of on this thread.
        std::unique_ptr<Worksheet> making;
        std::int64_t sharedStringCells = 0;
        std::vector<std::string> referencedSheets;  // upper-cased names of the sheets its formula results read
        std::uint64_t heldAt = 0;                   // writeClock when it was held
    };
    struct Slot {
        ShortText partName;
        // Null for chart and dialog sheets, and while the worksheet is held; reading a held sheet brings it
        // back, so both are mutable.
        mutable std::unique_ptr<Worksheet> sheet;
        mutable std::unique_ptr<HeldSheet> held;
        std::uint64_t id = 0;               // stays with the sheet when others are inserted before it
        mutable std::uint64_t lastUse = 0;  // useClock when last used
        std::uint64_t lastWrite = 0;        // writeClock when last open to changes
        bool IsWorksheet() const { return sheet != nullptr || held != nullptr; }
    };

    PartStore parts;
    ContentTypes contentTypes;
    std::string workbookPartName;
    std::unique_ptr<WorkbookPart> book;
    std::vector<Slot> slots;
    std::vector<Worksheet*> selectedSheets;  // the sheets whose tabs are selected
    RelationshipParts rels;
    std::unique_ptr<SharedStrings> strings;
    std::string stringsPart;
    std::unique_ptr<Styles> styles;
    std::string stylesPart;
    WorkbookKind kind = WorkbookKind::Xlsx;
    std::filesystem::path path;
    bool readOnly = false;
    std::string display;  // the file's name in messages
    SheetKeys sheetsByKey;
    void InsertSheetKey(const std::string& key, int position);
    std::vector<std::string> savedSheetNames;  // as docProps last listed them
    bool valuesChanged = false;                // cells written or sheets copied since the open
    bool changed = false;                      // anything changed since the open or the last save
    // Defined names by the hashes of the sheet names their formulas refer to (upper-cased), so a rename looks
    // only at those: a generated workbook has a name a page.
    std::unordered_multimap<std::size_t, std::size_t> namesBySheet;
    bool namesIndexed = false;
    void IndexName(std::size_t index);
    static std::size_t SheetKeyHash(std::string_view key) { return std::hash<std::string_view>{}(key); }
    // Defined names (sheet, name) by the sheet they are local to, in that order; kept while sheets are only
    // added at the end.
    std::vector<std::pair<int, std::size_t>> localNames;
    bool localNamesIndexed = false;
    SheetCopyState copyState;

    // Held sheets: copies no longer in use are held deflated, the live ones are counted by their ids.
    int liveCopies = 4;
    std::uint64_t nextSlotId = 1;
    mutable std::uint64_t useClock = 0;
    std::uint64_t writeClock = 0;
    mutable std::vector<std::uint64_t> holdable;  // ids of live copies that may be held
    mutable std::vector<std::uint64_t> inFlight;  // ids of held sheets whose parts are being made
    ParsedFormulas parsedFormulas;  // formulas parsed for the results below, kept when those are made anew
    // What the formula results of the sheets held so far were computed with, kept from one held page to the
    // next while the sheets their formulas name stay as they were (StoreSheetFormulaResults).
    struct HoldFormulas {
        std::unique_ptr<FormulaSource> source;
        std::unique_ptr<FormulaEvaluator> evaluator;
        std::unordered_map<std::string, Worksheet::StoredCell> stored;
        std::unordered_set<std::string> names;  // upper-cased names of the sheets the results read
        std::uint64_t madeAt = 0;               // writeClock when the results began
    };
    std::unique_ptr<HoldFormulas> holdFormulas;
    // Where held parts go past the bytes kept in memory.
    mutable PartSpool spool{SpoolOptions{kHeldInMemory, {}, {}, {}}};
    // The worksheet, brought back first when it is held; an error for chart and dialog sheets.
    Result<Worksheet*> LiveSheet(std::size_t index) const;
    // Holds the copies not among the liveCopies used last.
    Status HoldFinishedSheets();
    Status Hold(Slot& slot);
    // A new slot's bookkeeping.
    void NumberSlot(Slot& slot, bool holdable);
    // Lets go of the sheets whose held parts are made; with wait, once they all are.
    Status FinishHolding(bool wait) const;
    // The held sheet's part, waited for when it is still being made, and kept in memory or in the spool once
    // it is (its bytes are then empty).
    Result<const DeflatedPart*> HeldPart(HeldSheet& held) const;
    // The part a worksheet saves as. Every sheet part, held or saved, is made here. Runs on other threads
    // while generation goes on (for a held sheet) or while other parts are packed: it reads only the sheet.
    std::string SheetPart(const Worksheet& sheet) const;

    // Last, so that it goes first: its threads may still be making parts from the sheets above.
    std::unique_ptr<BackgroundDeflater> deflater;

    // Deferred entries are inflated from the reader one at a time, when they are parsed.
    Status Load(std::vector<ZipEntry> entries, ZipReader* reader = nullptr);
    Result<Relationships*> Rels(std::string_view partName, bool create);
    Relationships& WorkbookRels() { return *rels.Find(RelsPartName(workbookPartName)); }
    std::string SheetDisplay(int index) const { return Quote(book->Sheets()[static_cast<std::size_t>(index)].name); }

    Status CheckSheet(int index) const;
    Result<Worksheet*> WorksheetAt(int index);
    Result<const Worksheet*> WorksheetAt(int index) const;
    Status CheckCell(int row, int column) const;
    Status CheckRange(const CellRange& range) const;
    SharedStrings& Strings();
    Result<Styles*> StylesPart();
    std::string CellDisplayText(const Cell& cell) const;
    std::vector<std::string> SheetNames() const;
    SheetInfo DescribeSheet(int index) const;
};

}  // namespace fyllark::workbook
