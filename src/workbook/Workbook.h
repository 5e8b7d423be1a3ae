#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/Result.h"
#include "workbook/WorkbookTypes.h"

namespace fyllark::workbook {

// "xlsx", "xlsm", "xltx", "xltm".
std::string_view KindName(WorkbookKind kind);
// The kind a file name asks for by its extension (case-insensitive); nullopt for any other name.
std::optional<WorkbookKind> KindForPath(const std::filesystem::path& path);

// Who saves and when, as the document properties record it once the workbook has been changed.
struct SaveOptions {
    // "Last modified by"; nullopt: the name the user of this process logged in with (USER, else USERNAME).
    // An empty name leaves the one the file has.
    std::optional<std::string> user;
    // The modification time; nullopt: now.
    std::optional<std::chrono::system_clock::time_point> time;
};

// Bytes of held parts a workbook keeps in memory unless it is opened otherwise: a generation of a thousand pages or
// two never writes them to the disk.
inline constexpr std::int64_t kHeldInMemory = std::int64_t{8} << 20;

struct OpenOptions {
    // A read-only workbook may be saved elsewhere, never over the file it came from.
    bool readOnly = false;
    // Copied sheets kept as cells after others have been used since; the others are held as the parts they
    // save as until they are used again, so that a workbook of many generated pages takes little more
    // memory than its file. Negative: every sheet stays as cells.
    int liveCopies = 4;
    // Bytes of held parts kept in memory: the parts held past them go to a temporary file of the workbook's own
    // (in TMPDIR, else /tmp; on Windows the user's temporary folder), which has no name and goes with the
    // workbook, and are read back from it when they are needed. Where that file cannot be made or written, the
    // parts stay in memory. 0: every held part goes to the file; negative: none does.
    std::int64_t heldInMemory = kHeldInMemory;
    // Stand in for the system where held parts go to that file, so that tests can have making it, a write to
    // it or a read from it fail (false); unset, nothing is simulated.
    std::function<bool()> spoolCreates{};
    std::function<bool()> spoolWrites{};
    std::function<bool()> spoolReads{};
};

// What `workbook info` and the tests see of a workbook.
struct DrawingInfo {
    std::string partName;             // "/xl/drawings/drawing1.xml"
    std::vector<std::string> images;  // part names of the images it shows
    int anchorCount = 0;              // pictures, shapes, charts anchored in it
};

struct SheetInfo {
    std::string name;
    std::string partName;  // "/xl/worksheets/sheet2.xml"
    std::string state;     // "visible", "hidden", "veryHidden"
    bool selected = false;
    std::string dimension;               // the ref the sheet states, as written ("" when absent)
    std::optional<CellRange> usedRange;  // from the cells actually present
    std::int64_t cellCount = 0;
    std::vector<std::string> mergedCells;  // "A1:A5", ...
    std::vector<DrawingInfo> drawings;
    std::vector<int> rowBreaks;     // a break above each of these 1-based rows
    std::vector<int> columnBreaks;  // a break left of each of these 1-based columns
    HeaderFooterInfo headerFooter;
    bool hasComments = false;
    std::vector<std::string> tables;  // table names
};

struct DefinedNameInfo {
    std::string name;                 // "_xlnm.Print_Area", ...
    std::optional<int> localSheetId;  // 0-based sheet index it is local to; nullopt: workbook scope
    std::string formula;              // "Page!$A$1:$H$40"
    bool hidden = false;
};

struct WorkbookInfo {
    WorkbookKind kind = WorkbookKind::Xlsx;
    std::vector<SheetInfo> sheets;  // in tab order
    std::vector<DefinedNameInfo> definedNames;
    bool hasMacros = false;  // xl/vbaProject.bin present
    bool complete = true;    // false when memory ran out while gathering it
};

// One workbook package held in memory: opened from a file (read fully, nothing written until a save),
// or made from a text file. Sheets are numbered from 0 in tab order; rows and columns from 1.
// Move-only. Not thread-safe; one workbook is used from one thread at a time.
class Workbook {
public:
    // Reads the whole package and checks it: size, ratio and count limits, entry names, XML without
    // DOCTYPE or entities, the parts a workbook needs. Nothing is written.
    static Result<Workbook> Open(const std::filesystem::path& path, const OpenOptions& options = {});
    // The same from bytes already in memory; sourcePath only names the file in messages.
    static Result<Workbook> OpenBytes(std::string bytes, const std::filesystem::path& sourcePath = {},
                                      const OpenOptions& options = {});
    // A one-sheet workbook from a delimited text file (UTF-8, or Windows-1252 when not valid UTF-8),
    // sheet named after the file's stem. Its kind is xlsx; it has no file of its own until saved.
    static Result<Workbook> OpenText(const std::filesystem::path& path, const TextImportOptions& options = {});

    Workbook(Workbook&& other) noexcept;
    Workbook& operator=(Workbook&& other) noexcept;
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    ~Workbook();

    WorkbookKind Kind() const;
    // The file the workbook came from, or was last saved as; empty for one made from text not yet saved.
    const std::filesystem::path& Path() const;
    bool IsReadOnly() const;
    // Anything changed (a cell, a sheet, the selection) since the workbook was opened or last saved.
    bool Changed() const;

    // --- Sheets ---
    int SheetCount() const;
    // "" for an index out of range.
    std::string SheetName(int index) const;
    // Exact, then case-insensitive (Swedish letters included) match; nullopt when none.
    std::optional<int> FindSheet(std::string_view name) const;
    // Renames the sheet and the references to its old name in defined names and in its own formulas
    // (other sheets' formulas are not rewritten). Refused, as InvalidArgument, when the name would make the file
    // invalid: empty, longer than 31 characters, holding : \ / ? * [ ] or control characters, starting or ending with
    // an apostrophe, or equal to another sheet's name without regard to case.
    Status RenameSheet(int index, std::string_view name);
    // Copies the sheet with everything it carries (cells, styles, rows, columns, merged cells, views,
    // page setup, header/footer, breaks, conditional formats, validations, hyperlinks, drawings, comments,
    // printer settings, local defined names) and inserts the copy right after sheet `after`; the copy's
    // formulas that name the source sheet name the copy. The copy gets
    // a free name derived from the source's ("Page (2)") and becomes the active, only selected sheet, as in
    // the spreadsheet application. Returns the copy's index.
    Result<int> CopySheet(int source, int after);
    // Selects and activates one sheet; every other sheet is deselected.
    Status SelectSheet(int index);
    int ActiveSheet() const;
    // Sets the active cell and selection of a sheet's view.
    Status SetActiveCell(int sheet, int row, int column);

    // --- Cells ---
    // Writes text exactly as a string (no number, date or formula conversion); the cell keeps its style,
    // a new cell takes its row's style (custom-formatted rows) or its column's. Any formula is removed.
    // An empty text empties the cell (its style stays), as the spreadsheet application does.
    Status SetCellText(int sheet, int row, int column, std::string_view text);
    // The text a cell shows as stored: a string, the number or boolean as written, a formula's cached
    // result; "" for an empty or absent cell.
    Result<std::string> CellText(int sheet, int row, int column) const;
    // The style index (cellXfs) a cell has, or would get when written now.
    Result<int> CellStyle(int sheet, int row, int column) const;

    // --- Formatting, as the generation uses it ---
    // Formats (cell styles, row height, row style) of sourceRow onto rows firstRow..lastRow; values stay.
    Status CopyRowFormats(int sheet, int sourceRow, int firstRow, int lastRow);
    // Values and formulas of the range removed; styles stay.
    Status ClearContents(int sheet, const CellRange& range);
    // A bottom edge border on every cell of the range, as a new style keeping the cell's other formatting.
    Status SetBottomBorder(int sheet, const CellRange& range, BorderWeight weight);
    // A manual page break above `row` (between row - 1 and row). Adding one twice keeps one.
    Status AddRowBreak(int sheet, int row);
    // Column widths estimated from the longest text in each used column.
    Status FitColumnWidths(int sheet);

    // --- Saving ---
    // Writes the package to path, as the kind its extension asks for (.xlsx, .xlsm, .xltx, .xltm): a
    // temporary file beside the target, flushed to disk, renamed over the target. Afterwards the workbook
    // is that file and is no longer read-only. Refuses a read-only workbook's own file, an unknown
    // extension and macros into a macro-free kind. Formulas are calculated again by the reader: the
    // calculation chain is dropped and a full calculation on load is asked for; once cells have been written
    // or sheets copied, the results that can be computed exactly are stored for readers that do not
    // calculate, and the others dropped. When anything was changed since the workbook was opened or last
    // saved, the document properties get the modification time and the name of the user who saved it.
    Status SaveAs(const std::filesystem::path& path, const SaveOptions& options = {});
    // SaveAs(Path()); refused when there is no path yet.
    Status Save(const SaveOptions& options = {});

    // --- Inspection ---
    WorkbookInfo Info() const;

    class Impl;

private:
    explicit Workbook(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace fyllark::workbook
