#pragma once

// The state behind the Workbook facade, shared by the files that implement it: loading and the cell
// operations (Workbook.cpp), sheet copying (SheetCopy.cpp) and saving (WorkbookSave.cpp).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/ContentTypes.h"
#include "workbook/PartName.h"
#include "workbook/PartStore.h"
#include "workbook/Relationships.h"
#include "workbook/Result.h"
#include "workbook/SharedStrings.h"
#include "workbook/SheetCopy.h"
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
    struct Slot {
        std::string partName;
        std::unique_ptr<Worksheet> sheet;  // null for chart and dialog sheets
    };

    PartStore parts;
    ContentTypes contentTypes;
    std::string workbookPartName;
    std::unique_ptr<WorkbookPart> book;
    std::vector<Slot> slots;
    std::vector<Worksheet*> selectedSheets;                                // the sheets whose tabs are selected
    std::unordered_map<std::string, std::unique_ptr<Relationships>> rels;  // by PartKey of the .rels part
    std::unique_ptr<SharedStrings> strings;
    std::string stringsPart;
    std::unique_ptr<Styles> styles;
    std::string stylesPart;
    WorkbookKind kind = WorkbookKind::Xlsx;
    std::filesystem::path path;
    bool readOnly = false;
    std::string display;  // the file's name in messages
    // Tab positions by upper-cased sheet name: names are unique without regard to case, and a lookup must
    // not cost more in a workbook of many sheets.
    std::unordered_map<std::string, int> sheetsByKey;
    void InsertSheetKey(const std::string& key, int position);
    std::vector<std::string> savedSheetNames;  // as docProps last listed them
    bool valuesChanged = false;                // cells written or sheets copied since the open
    bool changed = false;                      // anything changed since the open or the last save
    // Defined names by the sheets their formulas refer to (upper-cased), so a rename touches only those.
    std::unordered_map<std::string, std::vector<std::size_t>> namesBySheet;
    bool namesIndexed = false;
    void IndexName(std::size_t index);
    // Defined names by the sheet they are local to, kept while sheets are only added at the end.
    std::unordered_map<int, std::vector<std::size_t>> localNames;
    bool localNamesIndexed = false;
    SheetCopyState copyState;

    // Deferred entries are inflated from the reader one at a time, when they are parsed.
    Status Load(std::vector<ZipEntry> entries, ZipReader* reader = nullptr);
    Result<Relationships*> Rels(std::string_view partName, bool create);
    Relationships& WorkbookRels() { return *rels.at(PartKey(RelsPartName(workbookPartName))); }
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
