#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "workbook/Result.h"
#include "workbook/WorkbookTypes.h"

namespace fyllark::workbook {

// The t attribute of a cell.
enum class CellType : std::uint8_t {
    None,  // no t: a number, or an empty cell
    SharedString,
    String,  // a formula's text result
    InlineString,
    Number,
    Boolean,
    Error,
    Date,
};

// Serialized XML that never changes once made, shared by copies: a pointer's size, nothing allocated when
// empty. Copies are made on one thread; the text may be read from several at once.
class FrozenText {
public:
    FrozenText() = default;
    explicit FrozenText(std::string_view text);
    FrozenText(const FrozenText& other) noexcept;
    FrozenText(FrozenText&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    FrozenText& operator=(const FrozenText& other) noexcept;
    FrozenText& operator=(FrozenText&& other) noexcept;
    ~FrozenText();

    std::string_view View() const;
    bool Empty() const { return m_block == nullptr; }

private:
    struct Block;
    void Release() noexcept;
    Block* m_block = nullptr;
};

// One cell as the sheet part holds it. Only what the engine changes is taken apart; the rest of the cell
// is kept as the serialized XML it came as. Kept small: a sheet copy copies every cell, and a generated
// workbook holds millions.
struct Cell {
    int column = 0;
    int style = 0;
    int sharedString = -1;  // the shared-string index when that is all the cell holds (no content then)
    std::uint16_t attributesLength = 0;
    bool hasStyle = false;
    CellType type = CellType::None;
    // Any other attributes (an unknown t among them), serialized with leading spaces, followed by the
    // child elements (f, v, is, extLst), serialized. One text keeps the cell small.
    FrozenText raw;

    std::string_view Attributes() const { return raw.View().substr(0, attributesLength); }
    std::string_view Content() const { return raw.View().substr(attributesLength); }
    void SetContent(std::string_view content)
    {
        std::string text(Attributes());
        text.append(content);
        raw = FrozenText(text);
    }
    void ClearValue()
    {
        raw = FrozenText();
        attributesLength = 0;
        sharedString = -1;
        type = CellType::None;
    }
};

// Text that copies share until one of them changes it.
class SharedText {
public:
    const std::string& Get() const;
    std::string& Edit();

private:
    std::shared_ptr<std::string> m_text;
};

struct Row {
    int number = 0;
    SharedText attributes;    // all but r, serialized with leading spaces, as written
    std::vector<Cell> cells;  // ordered by column
    FrozenText trailer;       // child elements other than cells

    // The value as written ("" when absent); values of row attributes need no unescaping.
    std::string_view Attribute(std::string_view name) const;
    void SetAttribute(std::string_view name, std::string_view value);
    void RemoveAttribute(std::string_view name);
};

// A worksheet part: the cells in an indexed form, everything else ("the frame": views, columns, merged
// cells, page setup, breaks, drawings, extension lists, ...) as a parsed XML document whose sheetData is
// filled in at serialization. Copies clone both without parsing again.
class Worksheet {
public:
    struct Frame;
    // What the sheets of one workbook read so far have in common, by its text: sheets with identical frames,
    // row attributes or formulas (a generated workbook's pages) share one copy, as copied sheets do.
    struct FrameCache {
        std::unordered_map<std::string, std::shared_ptr<Frame>> frames;
        std::unordered_map<std::string, SharedText> rowAttributes;
        std::unordered_map<std::string, FrozenText> formulaCells;
    };

    static Result<std::unique_ptr<Worksheet>> Parse(std::string_view bytes, std::string_view partName,
                                                    FrameCache* cache = nullptr);
    std::unique_ptr<Worksheet> Clone() const;
    // Makes the part. Several sheets may be serialized at once on different threads after each has been
    // prepared (which readies the frame they may share).
    void PrepareSerialize();
    std::string Serialize() const;
    // Cells that refer to the shared-strings table.
    std::int64_t SharedStringCells() const;

    // --- Cells (1-based) ---
    const std::vector<Row>& Rows() const { return m_rows; }
    const Cell* FindCell(int row, int column) const;
    // The cell, created with the style a new cell there takes when missing.
    Cell& TouchCell(int row, int column);
    // The style a new cell takes: its row's when the row is custom-formatted, else its column's, else 0.
    int DefaultStyle(int row, int column) const;
    void SetSharedString(int row, int column, int index);
    void SetStyle(int row, int column, int style);
    // The value as written in the cell (v, inline string, or "" ), not yet looked up in shared strings.
    static std::string StoredValue(const Cell& cell);

    void CopyRowFormats(int sourceRow, int firstRow, int lastRow);
    void ClearContents(const CellRange& range);
    void AddRowBreak(int row);
    void SetColumnWidth(int column, double width);
    void SetTabSelected(bool selected);
    bool IsTabSelected() const;
    void SetActiveCell(int row, int column);
    // What a copy must not share with its source: the VBA code name and extension rule ids.
    void PrepareAsCopy();
    // What to store beside a formula: its result (the cell's type and the value element's text, escaped),
    // or none; and whether every cell of the same content has the same, so that it is asked once.
    struct StoredResult {
        bool stored = false;
        CellType type = CellType::None;
        std::string value;
        bool sameForContent = false;
    };
    // A formula cell as it comes out, shared by the cells alike.
    struct StoredCell {
        FrozenText raw;
        CellType type = CellType::None;
    };
    // Formula cells get the results `resultOf` gives (row, column) in place of their cached ones; those it
    // gives none lose theirs, so that no reader shows a result that no longer holds. Cells that come out the
    // same in several sheets share one text through `done`.
    void StoreFormulaResults(const std::function<StoredResult(int, int)>& resultOf,
                             std::unordered_map<std::string, StoredCell>& done);
    // Formulas of this sheet that refer to sheet `from` by name refer to `to` instead.
    void RenameSheetReferences(std::string_view from, std::string_view to);

    // --- What the sheet holds ---
    std::string Dimension() const;
    std::optional<CellRange> UsedRange() const;
    std::int64_t CellCount() const;
    std::vector<std::string> MergedCells() const;
    std::vector<int> RowBreaks() const;
    std::vector<int> ColumnBreaks() const;
    HeaderFooterInfo HeaderFooter() const;
    // r:id of the frame elements with this local name (drawing, legacyDrawing, tablePart, ...).
    std::vector<std::string> RelationshipIds(std::string_view localName) const;

private:
    Worksheet() = default;
    Status Load(std::string_view bytes, std::string_view partName, FrameCache* cache);
    pugi::xml_node Root() const;
    // The frame for changing: a frame still shared with a copy is copied first.
    pugi::xml_node MutableRoot();
    pugi::xml_node FrameChild(std::string_view localName) const;
    pugi::xml_node EnsureFrameChild(std::string_view localName);
    Row* FindRow(int row);
    const Row* FindRow(int row) const;
    Row& TouchRow(int row);
    std::size_t RowPosition(int row) const;
    int ColumnStyle(int column) const;
    void ClearValue(Cell& cell);
    void DetachSharedFormula(const Cell& master);
    void SerializeRows(std::string& out) const;

    // Copies share their source's frame until one of them changes it; the per-sheet values that change
    // with every copy (its dimension, whether its tab is selected) are kept here and put in on output.
    std::shared_ptr<Frame> m_frame;
    std::optional<std::string> m_dimension;    // ref of the dimension element; nullopt when there is none
    std::optional<std::string> m_tabSelected;  // tabSelected of the first view, as written; nullopt: absent
    bool m_hasView = false;
    std::string m_prefix;  // namespace prefix of sheetData's elements
    std::vector<Row> m_rows;
    struct ColumnSpan {
        int min = 0;
        int max = 0;
        int style = 0;
    };
    mutable std::vector<ColumnSpan> m_columnStyles;
    mutable bool m_columnStylesKnown = false;
    mutable std::size_t m_rowHint = 0;
    bool m_cellsModified = false;
};

}  // namespace fyllark::workbook
