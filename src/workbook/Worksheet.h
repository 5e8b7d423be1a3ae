#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "workbook/Result.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {

// One cell as the sheet part holds it. Only what the engine changes is taken apart; the rest of the cell
// is kept as the serialized XML it came as.
struct Cell {
    int column = 0;
    int style = 0;
    bool hasStyle = false;
    std::string type;        // the t attribute ("s", "str", "inlineStr", "n", "b", "e", ""), as written
    std::string attributes;  // any other attributes, serialized, each with a leading space
    std::string content;     // the child elements (f, v, is, extLst), serialized
};

struct Row {
    int number = 0;
    std::vector<std::pair<std::string, std::string>> attributes;  // all but r, in file order
    std::vector<Cell> cells;                                      // ordered by column
    std::string trailer;                                          // child elements other than cells

    std::string_view Attribute(std::string_view name) const;
    void SetAttribute(std::string_view name, std::string_view value);
    void RemoveAttribute(std::string_view name);
};

// A worksheet part: the cells in an indexed form, everything else ("the frame": views, columns, merged
// cells, page setup, breaks, drawings, extension lists, ...) as a parsed XML document whose sheetData is
// filled in at serialization. Copies clone both without parsing again.
class Worksheet {
public:
    static Result<std::unique_ptr<Worksheet>> Parse(std::string_view bytes, std::string_view partName);
    std::unique_ptr<Worksheet> Clone() const;
    // Adds to sharedStringRefs the number of cells that refer to the shared-strings table.
    std::string Serialize(std::int64_t& sharedStringRefs) const;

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
    Status Load(std::string_view bytes, std::string_view partName);
    pugi::xml_node Root() const { return m_frame->document_element(); }
    pugi::xml_node FrameChild(std::string_view localName) const;
    pugi::xml_node EnsureFrameChild(std::string_view localName);
    Row* FindRow(int row);
    const Row* FindRow(int row) const;
    Row& TouchRow(int row);
    std::size_t RowPosition(int row) const;
    int ColumnStyle(int column) const;
    void ClearValue(Cell& cell);
    void DetachSharedFormula(const Cell& master);
    void SerializeRows(std::string& out, std::int64_t& sharedStringRefs) const;

    std::unique_ptr<pugi::xml_document> m_frame;
    pugi::xml_node m_sheetData;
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
