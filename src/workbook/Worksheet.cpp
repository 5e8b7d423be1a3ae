#include "workbook/Worksheet.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <random>
#include <unordered_map>

#include "workbook/CellAddress.h"
#include "workbook/OoxmlText.h"
#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

constexpr const char* kSheetDataMarker = "fyllark-sheet-data";
constexpr std::string_view kMarkerText = "<!--fyllark-sheet-data-->";

// Children of a worksheet in the order the schema requires.
const std::vector<std::string_view> kWorksheetOrder = {"sheetPr",
                                                       "dimension",
                                                       "sheetViews",
                                                       "sheetFormatPr",
                                                       "cols",
                                                       "sheetData",
                                                       "sheetCalcPr",
                                                       "sheetProtection",
                                                       "protectedRanges",
                                                       "scenarios",
                                                       "autoFilter",
                                                       "sortState",
                                                       "dataConsolidate",
                                                       "customSheetViews",
                                                       "mergeCells",
                                                       "phoneticPr",
                                                       "conditionalFormatting",
                                                       "dataValidations",
                                                       "hyperlinks",
                                                       "printOptions",
                                                       "pageMargins",
                                                       "pageSetup",
                                                       "headerFooter",
                                                       "rowBreaks",
                                                       "colBreaks",
                                                       "customProperties",
                                                       "cellWatches",
                                                       "ignoredErrors",
                                                       "smartTags",
                                                       "drawing",
                                                       "legacyDrawing",
                                                       "legacyDrawingHF",
                                                       "drawingHF",
                                                       "picture",
                                                       "oleObjects",
                                                       "controls",
                                                       "webPublishItems",
                                                       "tableParts",
                                                       "extLst"};

constexpr int kMaxBreakColumn = 16383;

void AppendAttribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out += name;
    out += "=\"";
    AppendXmlEscaped(out, value, true);
    out += '"';
}

void AppendInt(std::string& out, long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

bool ParseInt(std::string_view text, int& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::string FormatWidth(double width)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", width);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string NewGuid()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string guid = "{";
    const std::uint64_t a = generator();
    const std::uint64_t b = generator();
    int nibble = 0;
    for (const int group : {8, 4, 4, 4, 12}) {
        if (guid.size() > 1) {
            guid += '-';
        }
        for (int i = 0; i < group; ++i, ++nibble) {
            const std::uint64_t source = nibble < 16 ? a : b;
            guid += kHex[(source >> ((nibble % 16) * 4)) & 0xF];
        }
    }
    guid += '}';
    return guid;
}

void SetAttribute(pugi::xml_node node, const char* name, std::string_view value)
{
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
        attribute = node.append_attribute(name);
    }
    attribute.set_value(std::string(value).c_str());
}

// Parses serialized cell children for the rare cases that need their structure.
bool ParseCellContent(pugi::xml_document& doc, std::string_view content)
{
    const std::string wrapped = "<c>" + std::string(content) + "</c>";
    return static_cast<bool>(doc.load_buffer(wrapped.data(), wrapped.size(),
                                             pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8));
}

bool HasSharedFormulaMaster(const Cell& cell)
{
    return cell.content.find("t=\"shared\"") != std::string::npos && cell.content.find("ref=\"") != std::string::npos;
}

}  // namespace

std::string_view Row::Attribute(std::string_view name) const
{
    for (const auto& [key, value] : attributes) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

void Row::SetAttribute(std::string_view name, std::string_view value)
{
    for (auto& [key, old] : attributes) {
        if (key == name) {
            old = std::string(value);
            return;
        }
    }
    attributes.emplace_back(std::string(name), std::string(value));
}

void Row::RemoveAttribute(std::string_view name)
{
    attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                    [&](const auto& attribute) { return attribute.first == name; }),
                     attributes.end());
}

Result<std::unique_ptr<Worksheet>> Worksheet::Parse(std::string_view bytes, std::string_view partName)
{
    std::unique_ptr<Worksheet> sheet(new Worksheet());
    if (auto status = sheet->Load(bytes, partName); !status) {
        return status.GetError();
    }
    return sheet;
}

Status Worksheet::Load(std::string_view bytes, std::string_view partName)
{
    m_frame = std::make_unique<pugi::xml_document>();
    if (auto status = ParseXml(*m_frame, bytes, partName); !status) {
        return status;
    }
    const auto corrupt = [&](const std::string& why) {
        return Error{ErrorKind::Corrupt, "The sheet " + std::string(partName) + " is damaged: " + why};
    };
    if (LocalName(Root()) != "worksheet") {
        return corrupt("it is not a worksheet.");
    }
    m_sheetData = FrameChild("sheetData");
    if (!m_sheetData) {
        m_sheetData = InsertChildInOrder(Root(), "sheetData", kWorksheetOrder);
    }
    m_prefix = PrefixOf(m_sheetData);

    bool ordered = true;
    int previousRow = 0;
    for (pugi::xml_node rowNode = m_sheetData.first_child(); rowNode; rowNode = rowNode.next_sibling()) {
        if (rowNode.type() != pugi::node_element || LocalName(rowNode) != "row") {
            continue;
        }
        Row row;
        row.number = previousRow + 1;
        for (const pugi::xml_attribute attribute : rowNode.attributes()) {
            const std::string_view name = attribute.name();
            if (name == "r") {
                if (!ParseInt(attribute.value(), row.number) || row.number < 1 || row.number > kMaxRows) {
                    return corrupt("a row number '" + std::string(attribute.value()) + "' is outside the sheet.");
                }
            } else {
                row.attributes.emplace_back(std::string(name), attribute.value());
            }
        }
        if (row.number > kMaxRows) {
            return corrupt("it has more rows than a sheet can hold.");
        }
        if (row.number <= previousRow) {
            ordered = false;
        }
        previousRow = row.number;
        int previousColumn = 0;
        bool cellsOrdered = true;
        for (pugi::xml_node cellNode = rowNode.first_child(); cellNode; cellNode = cellNode.next_sibling()) {
            if (cellNode.type() != pugi::node_element) {
                continue;
            }
            if (LocalName(cellNode) != "c") {
                AppendNode(row.trailer, cellNode);
                continue;
            }
            Cell cell;
            cell.column = previousColumn + 1;
            for (const pugi::xml_attribute attribute : cellNode.attributes()) {
                const std::string_view name = attribute.name();
                if (name == "r") {
                    const auto position = ParseCellName(attribute.value());
                    if (!position) {
                        return corrupt("a cell reference '" + std::string(attribute.value()) + "' is not valid.");
                    }
                    cell.column = position->column;
                } else if (name == "s") {
                    cell.hasStyle = true;
                    cell.style = attribute.as_int(0);
                } else if (name == "t") {
                    cell.type = attribute.value();
                } else {
                    AppendAttribute(cell.attributes, name, attribute.value());
                }
            }
            if (cell.column > kMaxColumns) {
                return corrupt("a cell lies beyond the last column.");
            }
            if (cell.column <= previousColumn) {
                cellsOrdered = false;
            }
            previousColumn = cell.column;
            for (pugi::xml_node child = cellNode.first_child(); child; child = child.next_sibling()) {
                if (child.type() == pugi::node_element) {
                    AppendNode(cell.content, child);
                }
            }
            row.cells.push_back(std::move(cell));
        }
        if (!cellsOrdered) {
            // Out of order or repeated cells: the later one wins, as a reader going through the row would see it.
            std::stable_sort(row.cells.begin(), row.cells.end(),
                             [](const Cell& a, const Cell& b) { return a.column < b.column; });
            std::vector<Cell> unique;
            for (Cell& cell : row.cells) {
                if (!unique.empty() && unique.back().column == cell.column) {
                    unique.back() = std::move(cell);
                } else {
                    unique.push_back(std::move(cell));
                }
            }
            row.cells = std::move(unique);
            m_cellsModified = true;
        }
        m_rows.push_back(std::move(row));
    }
    if (!ordered) {
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.number < b.number; });
        std::vector<Row> merged;
        for (Row& row : m_rows) {
            if (!merged.empty() && merged.back().number == row.number) {
                for (Cell& cell : row.cells) {
                    merged.back().cells.push_back(std::move(cell));
                }
                std::stable_sort(merged.back().cells.begin(), merged.back().cells.end(),
                                 [](const Cell& a, const Cell& b) { return a.column < b.column; });
            } else {
                merged.push_back(std::move(row));
            }
        }
        m_rows = std::move(merged);
        m_cellsModified = true;
    }
    while (m_sheetData.first_child()) {
        m_sheetData.remove_child(m_sheetData.first_child());
    }
    m_sheetData.append_child(pugi::node_comment).set_value(kSheetDataMarker);
    return {};
}

std::unique_ptr<Worksheet> Worksheet::Clone() const
{
    std::unique_ptr<Worksheet> copy(new Worksheet());
    copy->m_frame = std::make_unique<pugi::xml_document>();
    copy->m_frame->reset(*m_frame);
    copy->m_sheetData = ChildByLocalName(copy->Root(), "sheetData");
    copy->m_prefix = m_prefix;
    copy->m_rows = m_rows;
    copy->m_columnStyles = m_columnStyles;
    copy->m_columnStylesKnown = m_columnStylesKnown;
    copy->m_cellsModified = m_cellsModified;
    return copy;
}

pugi::xml_node Worksheet::FrameChild(std::string_view localName) const
{
    return ChildByLocalName(Root(), localName);
}

pugi::xml_node Worksheet::EnsureFrameChild(std::string_view localName)
{
    pugi::xml_node node = FrameChild(localName);
    return node ? node : InsertChildInOrder(Root(), localName, kWorksheetOrder);
}

std::size_t Worksheet::RowPosition(int row) const
{
    // Writes go down a sheet, so the last position used, or the one after it, is usually the answer.
    const std::size_t size = m_rows.size();
    if (m_rowHint < size && m_rows[m_rowHint].number == row) {
        return m_rowHint;
    }
    if (m_rowHint + 1 < size && m_rows[m_rowHint + 1].number == row) {
        return ++m_rowHint;
    }
    if (size == 0 || m_rows.back().number < row) {
        return size;
    }
    const auto it =
        std::lower_bound(m_rows.begin(), m_rows.end(), row, [](const Row& r, int number) { return r.number < number; });
    m_rowHint = static_cast<std::size_t>(it - m_rows.begin());
    return m_rowHint;
}

Row* Worksheet::FindRow(int row)
{
    const std::size_t position = RowPosition(row);
    return position < m_rows.size() && m_rows[position].number == row ? &m_rows[position] : nullptr;
}

const Row* Worksheet::FindRow(int row) const
{
    const std::size_t position = RowPosition(row);
    return position < m_rows.size() && m_rows[position].number == row ? &m_rows[position] : nullptr;
}

Row& Worksheet::TouchRow(int row)
{
    const std::size_t position = RowPosition(row);
    if (position < m_rows.size() && m_rows[position].number == row) {
        return m_rows[position];
    }
    Row fresh;
    fresh.number = row;
    m_rowHint = position;
    m_cellsModified = true;
    return *m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(position), std::move(fresh));
}

const Cell* Worksheet::FindCell(int row, int column) const
{
    const Row* found = FindRow(row);
    if (found == nullptr) {
        return nullptr;
    }
    const auto it = std::lower_bound(found->cells.begin(), found->cells.end(), column,
                                     [](const Cell& c, int col) { return c.column < col; });
    return it != found->cells.end() && it->column == column ? &*it : nullptr;
}

int Worksheet::ColumnStyle(int column) const
{
    if (!m_columnStylesKnown) {
        m_columnStyles.clear();
        if (const pugi::xml_node cols = FrameChild("cols")) {
            for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
                if (col.type() == pugi::node_element && col.attribute("style")) {
                    m_columnStyles.push_back(ColumnSpan{col.attribute("min").as_int(0), col.attribute("max").as_int(0),
                                                        col.attribute("style").as_int(0)});
                }
            }
        }
        m_columnStylesKnown = true;
    }
    for (const ColumnSpan& span : m_columnStyles) {
        if (column >= span.min && column <= span.max) {
            return span.style;
        }
    }
    return 0;
}

int Worksheet::DefaultStyle(int row, int column) const
{
    if (const Row* found = FindRow(row)) {
        const std::string_view custom = found->Attribute("customFormat");
        if (custom == "1" || custom == "true") {
            int style = 0;
            if (ParseInt(found->Attribute("s"), style)) {
                return style;
            }
        }
    }
    return ColumnStyle(column);
}

Cell& Worksheet::TouchCell(int row, int column)
{
    const int style = DefaultStyle(row, column);
    Row& target = TouchRow(row);
    auto it = target.cells.end();
    if (!target.cells.empty() && target.cells.back().column >= column) {
        it = std::lower_bound(target.cells.begin(), target.cells.end(), column,
                              [](const Cell& c, int col) { return c.column < col; });
        if (it->column == column) {
            return *it;
        }
    }
    Cell fresh;
    fresh.column = column;
    fresh.style = style;
    fresh.hasStyle = style != 0;
    // spans only hint at the cells a row holds; one that no longer covers them is worse than none.
    if (!target.Attribute("spans").empty()) {
        target.RemoveAttribute("spans");
    }
    m_cellsModified = true;
    return *target.cells.insert(it, std::move(fresh));
}

void Worksheet::ClearValue(Cell& cell)
{
    if (HasSharedFormulaMaster(cell)) {
        DetachSharedFormula(cell);
    }
    cell.type.clear();
    cell.attributes.clear();
    cell.content.clear();
}

void Worksheet::DetachSharedFormula(const Cell& master)
{
    // The cells sharing the master's formula cannot keep it once the master goes: they keep their last
    // values instead (recalculation cannot restore a formula that is no longer written anywhere).
    pugi::xml_document doc;
    if (!ParseCellContent(doc, master.content)) {
        return;
    }
    const pugi::xml_node formula = ChildByLocalName(doc.first_child(), "f");
    const std::string si = formula.attribute("si").value();
    const auto range = ParseRangeName(formula.attribute("ref").value());
    if (si.empty() || !range) {
        return;
    }
    for (Row& row : m_rows) {
        if (row.number < range->firstRow || row.number > range->lastRow) {
            continue;
        }
        for (Cell& cell : row.cells) {
            if (cell.column < range->firstColumn || cell.column > range->lastColumn || &cell == &master ||
                cell.content.find("t=\"shared\"") == std::string::npos) {
                continue;
            }
            pugi::xml_document dependent;
            if (!ParseCellContent(dependent, cell.content)) {
                continue;
            }
            pugi::xml_node wrapper = dependent.first_child();
            const pugi::xml_node f = ChildByLocalName(wrapper, "f");
            if (!f || si != f.attribute("si").value()) {
                continue;
            }
            wrapper.remove_child(f);
            cell.content.clear();
            for (pugi::xml_node child = wrapper.first_child(); child; child = child.next_sibling()) {
                if (child.type() == pugi::node_element) {
                    AppendNode(cell.content, child);
                }
            }
        }
    }
}

void Worksheet::SetSharedString(int row, int column, int index)
{
    Cell& cell = TouchCell(row, column);
    ClearValue(cell);
    cell.type = "s";
    cell.content = "<" + m_prefix + "v>";
    AppendInt(cell.content, index);
    cell.content += "</" + m_prefix + "v>";
    m_cellsModified = true;
}

void Worksheet::SetStyle(int row, int column, int style)
{
    Cell& cell = TouchCell(row, column);
    cell.style = style;
    cell.hasStyle = true;
    m_cellsModified = true;
}

std::string Worksheet::StoredValue(const Cell& cell)
{
    if (cell.content.empty()) {
        return {};
    }
    pugi::xml_document doc;
    if (!ParseCellContent(doc, cell.content)) {
        return {};
    }
    const pugi::xml_node wrapper = doc.first_child();
    if (cell.type == "inlineStr") {
        const pugi::xml_node is = ChildByLocalName(wrapper, "is");
        std::string text;
        for (pugi::xml_node child = is.first_child(); child; child = child.next_sibling()) {
            if (LocalName(child) == "t") {
                text += child.text().get();
            } else if (LocalName(child) == "r") {
                text += ChildByLocalName(child, "t").text().get();
            }
        }
        return DecodeXstring(text);
    }
    const std::string value = ChildByLocalName(wrapper, "v").text().get();
    if (cell.type == "b") {
        return value == "1" ? "TRUE" : "FALSE";
    }
    return cell.type == "str" ? DecodeXstring(value) : value;
}

void Worksheet::CopyRowFormats(int sourceRow, int firstRow, int lastRow)
{
    // Taken by value: creating target rows may move the source row.
    const Row* found = FindRow(sourceRow);
    Row source = found != nullptr ? *found : Row{sourceRow, {}, {}, {}};
    static constexpr std::string_view kFormatAttributes[] = {"s", "customFormat", "ht", "customHeight"};
    for (int number = firstRow; number <= lastRow; ++number) {
        if (number == sourceRow) {
            continue;
        }
        Row& target = TouchRow(number);
        for (const std::string_view name : kFormatAttributes) {
            const std::string_view value = source.Attribute(name);
            if (value.empty()) {
                target.RemoveAttribute(name);
            } else {
                target.SetAttribute(name, value);
            }
        }
        // Every cell of the target row takes the format its source column has, also where the source
        // row has no cell (the row's or column's format then).
        for (Cell& cell : target.cells) {
            const auto it = std::lower_bound(source.cells.begin(), source.cells.end(), cell.column,
                                             [](const Cell& c, int col) { return c.column < col; });
            const bool present = it != source.cells.end() && it->column == cell.column;
            cell.style = present ? it->style : DefaultStyle(number, cell.column);
            cell.hasStyle = present ? it->hasStyle : cell.style != 0;
        }
        for (const Cell& from : source.cells) {
            Cell& cell = TouchCell(number, from.column);
            cell.style = from.style;
            cell.hasStyle = from.hasStyle;
        }
    }
    m_cellsModified = true;
}

void Worksheet::ClearContents(const CellRange& range)
{
    const std::size_t start = RowPosition(range.firstRow);
    for (std::size_t i = start; i < m_rows.size() && m_rows[i].number <= range.lastRow; ++i) {
        for (Cell& cell : m_rows[i].cells) {
            if (cell.column >= range.firstColumn && cell.column <= range.lastColumn) {
                ClearValue(cell);
            }
        }
    }
    m_cellsModified = true;
}

void Worksheet::AddRowBreak(int row)
{
    const int id = row - 1;
    pugi::xml_node breaks = EnsureFrameChild("rowBreaks");
    pugi::xml_node existing;
    pugi::xml_node before;
    for (pugi::xml_node brk = breaks.first_child(); brk; brk = brk.next_sibling()) {
        if (brk.type() != pugi::node_element) {
            continue;
        }
        const int other = brk.attribute("id").as_int(0);
        if (other == id) {
            existing = brk;
            break;
        }
        if (other > id && !before) {
            before = brk;
        }
    }
    if (existing) {
        SetAttribute(existing, "man", "1");
    } else {
        const std::string name = PrefixOf(breaks) + "brk";
        pugi::xml_node brk =
            before ? breaks.insert_child_before(name.c_str(), before) : breaks.append_child(name.c_str());
        brk.append_attribute("id").set_value(id);
        brk.append_attribute("max").set_value(kMaxBreakColumn);
        brk.append_attribute("man").set_value("1");
    }
    int count = 0;
    int manual = 0;
    for (pugi::xml_node brk = breaks.first_child(); brk; brk = brk.next_sibling()) {
        if (brk.type() == pugi::node_element) {
            ++count;
            manual += IsTrue(brk.attribute("man")) ? 1 : 0;
        }
    }
    SetAttribute(breaks, "count", std::to_string(count));
    SetAttribute(breaks, "manualBreakCount", std::to_string(manual));
}

void Worksheet::SetColumnWidth(int column, double width)
{
    pugi::xml_node cols = EnsureFrameChild("cols");
    const std::string colName = PrefixOf(cols) + "col";
    pugi::xml_node target;
    pugi::xml_node before;
    for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
        if (col.type() != pugi::node_element) {
            continue;
        }
        const int min = col.attribute("min").as_int(0);
        const int max = col.attribute("max").as_int(0);
        if (column >= min && column <= max) {
            // Split the span so that only this column changes.
            if (min < column) {
                pugi::xml_node left = cols.insert_copy_before(col, col);
                left.attribute("max").set_value(column - 1);
                col.attribute("min").set_value(column);
            }
            if (max > column) {
                pugi::xml_node right = cols.insert_copy_after(col, col);
                right.attribute("min").set_value(column + 1);
                col.attribute("max").set_value(column);
            }
            target = col;
            break;
        }
        if (min > column && !before) {
            before = col;
        }
    }
    if (!target) {
        target = before ? cols.insert_child_before(colName.c_str(), before) : cols.append_child(colName.c_str());
        target.append_attribute("min").set_value(column);
        target.append_attribute("max").set_value(column);
    }
    SetAttribute(target, "width", FormatWidth(width));
    SetAttribute(target, "customWidth", "1");
    SetAttribute(target, "bestFit", "1");
    m_columnStylesKnown = false;
}

void Worksheet::SetTabSelected(bool selected)
{
    const pugi::xml_node views = FrameChild("sheetViews");
    for (pugi::xml_node view = views.first_child(); view; view = view.next_sibling()) {
        if (view.type() != pugi::node_element || LocalName(view) != "sheetView") {
            continue;
        }
        if (selected) {
            SetAttribute(view, "tabSelected", "1");
        } else if (pugi::xml_attribute attribute = view.attribute("tabSelected")) {
            attribute.set_value("0");
        }
    }
}

bool Worksheet::IsTabSelected() const
{
    const pugi::xml_node view = ChildByLocalName(FrameChild("sheetViews"), "sheetView");
    return IsTrue(view.attribute("tabSelected"));
}

void Worksheet::SetActiveCell(int row, int column)
{
    pugi::xml_node views = EnsureFrameChild("sheetViews");
    pugi::xml_node view = ChildByLocalName(views, "sheetView");
    if (!view) {
        view = views.append_child((PrefixOf(views) + "sheetView").c_str());
        view.append_attribute("workbookViewId").set_value(0);
    }
    const pugi::xml_node pane = ChildByLocalName(view, "pane");
    const std::string activePane = pane ? pane.attribute("activePane").as_string("topLeft") : "";
    pugi::xml_node selection;
    for (pugi::xml_node child = view.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child) == "selection" &&
            (activePane.empty() || activePane == child.attribute("pane").as_string("topLeft"))) {
            selection = child;
            break;
        }
    }
    if (!selection) {
        const std::string name = PrefixOf(view) + "selection";
        selection = pane ? view.insert_child_after(name.c_str(), pane) : view.prepend_child(name.c_str());
        if (!activePane.empty()) {
            selection.append_attribute("pane").set_value(activePane.c_str());
        }
    }
    const std::string cell = CellName(row, column);
    SetAttribute(selection, "activeCell", cell);
    selection.remove_attribute("activeCellId");
    SetAttribute(selection, "sqref", cell);
}

void Worksheet::PrepareAsCopy()
{
    SetTabSelected(false);
    if (pugi::xml_node sheetPr = FrameChild("sheetPr")) {
        sheetPr.remove_attribute("codeName");
    }
    // Rules kept in extension lists are tied to their main rules by id; a copy gets ids of its own.
    const pugi::xml_node extensions = FrameChild("extLst");
    if (!extensions) {
        return;
    }
    std::unordered_map<std::string, std::string> renamed;
    const std::function<void(pugi::xml_node)> collect = [&](pugi::xml_node node) {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            if (LocalName(child) == "cfRule" && child.attribute("id")) {
                const std::string fresh = NewGuid();
                renamed.emplace(child.attribute("id").value(), fresh);
                child.attribute("id").set_value(fresh.c_str());
            }
            collect(child);
        }
    };
    collect(extensions);
    if (renamed.empty()) {
        return;
    }
    const std::function<void(pugi::xml_node)> relink = [&](pugi::xml_node node) {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            if (LocalName(child) == "id") {
                if (const auto it = renamed.find(child.text().get()); it != renamed.end()) {
                    child.text().set(it->second.c_str());
                }
            }
            relink(child);
        }
    };
    for (pugi::xml_node child = Root().first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child) == "conditionalFormatting") {
            relink(child);
        }
    }
}

std::string Worksheet::Dimension() const
{
    return ChildByLocalName(Root(), "dimension").attribute("ref").value();
}

std::optional<CellRange> Worksheet::UsedRange() const
{
    std::optional<CellRange> used;
    for (const Row& row : m_rows) {
        if (row.cells.empty()) {
            continue;
        }
        if (!used) {
            used = CellRange{row.number, row.cells.front().column, row.number, row.cells.back().column};
        }
        used->lastRow = row.number;
        used->firstColumn = std::min(used->firstColumn, row.cells.front().column);
        used->lastColumn = std::max(used->lastColumn, row.cells.back().column);
    }
    return used;
}

std::int64_t Worksheet::CellCount() const
{
    std::int64_t count = 0;
    for (const Row& row : m_rows) {
        count += static_cast<std::int64_t>(row.cells.size());
    }
    return count;
}

std::vector<std::string> Worksheet::MergedCells() const
{
    std::vector<std::string> merged;
    for (pugi::xml_node node = FrameChild("mergeCells").first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            merged.emplace_back(node.attribute("ref").value());
        }
    }
    return merged;
}

std::vector<int> Worksheet::RowBreaks() const
{
    std::vector<int> rows;
    for (pugi::xml_node node = FrameChild("rowBreaks").first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            rows.push_back(node.attribute("id").as_int(0) + 1);
        }
    }
    return rows;
}

std::vector<int> Worksheet::ColumnBreaks() const
{
    std::vector<int> columns;
    for (pugi::xml_node node = FrameChild("colBreaks").first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            columns.push_back(node.attribute("id").as_int(0) + 1);
        }
    }
    return columns;
}

HeaderFooterInfo Worksheet::HeaderFooter() const
{
    const pugi::xml_node node = FrameChild("headerFooter");
    const auto text = [&](std::string_view name) { return std::string(ChildByLocalName(node, name).text().get()); };
    return HeaderFooterInfo{text("oddHeader"),  text("oddFooter"),   text("evenHeader"),
                            text("evenFooter"), text("firstHeader"), text("firstFooter")};
}

std::vector<std::string> Worksheet::RelationshipIds(std::string_view localName) const
{
    std::vector<std::string> ids;
    const auto collect = [&](const pugi::xml_node& node) {
        for (const pugi::xml_attribute attribute : node.attributes()) {
            const std::string_view name = attribute.name();
            if (name.size() > 3 && name.substr(name.size() - 3) == ":id") {
                ids.emplace_back(attribute.value());
            }
        }
    };
    for (pugi::xml_node child = Root().first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (LocalName(child) == localName) {
            collect(child);
        } else if (localName == "tablePart" && LocalName(child) == "tableParts") {
            for (pugi::xml_node part = child.first_child(); part; part = part.next_sibling()) {
                if (part.type() == pugi::node_element) {
                    collect(part);
                }
            }
        }
    }
    return ids;
}

void Worksheet::SerializeRows(std::string& out, std::int64_t& sharedStringRefs) const
{
    const std::string rowOpen = "<" + m_prefix + "row r=\"";
    const std::string rowClose = "</" + m_prefix + "row>";
    const std::string cellOpen = "<" + m_prefix + "c r=\"";
    const std::string cellClose = "</" + m_prefix + "c>";
    for (const Row& row : m_rows) {
        out += rowOpen;
        AppendInt(out, row.number);
        out += '"';
        for (const auto& [name, value] : row.attributes) {
            AppendAttribute(out, name, value);
        }
        if (row.cells.empty() && row.trailer.empty()) {
            out += "/>";
            continue;
        }
        out += '>';
        const std::string rowText = std::to_string(row.number);
        for (const Cell& cell : row.cells) {
            out += cellOpen;
            out += ColumnName(cell.column);
            out += rowText;
            out += '"';
            if (cell.hasStyle) {
                out += " s=\"";
                AppendInt(out, cell.style);
                out += '"';
            }
            if (!cell.type.empty()) {
                out += " t=\"";
                AppendXmlEscaped(out, cell.type, true);
                out += '"';
                if (cell.type == "s") {
                    ++sharedStringRefs;
                }
            }
            out += cell.attributes;
            if (cell.content.empty()) {
                out += "/>";
            } else {
                out += '>';
                out += cell.content;
                out += cellClose;
            }
        }
        out += row.trailer;
        out += rowClose;
    }
}

std::string Worksheet::Serialize(std::int64_t& sharedStringRefs) const
{
    if (m_cellsModified) {
        if (pugi::xml_node dimension = ChildByLocalName(Root(), "dimension")) {
            const auto used = UsedRange();
            SetAttribute(dimension, "ref", used ? RangeName(*used) : "A1");
        }
    }
    const std::string frame = SaveXml(*m_frame);
    const auto marker = frame.find(kMarkerText);
    std::string out;
    out.reserve(frame.size() + m_rows.size() * 96 + static_cast<std::size_t>(CellCount()) * 40);
    if (marker == std::string::npos) {
        out = frame;
        return out;
    }
    out.append(frame, 0, marker);
    SerializeRows(out, sharedStringRefs);
    out.append(frame, marker + kMarkerText.size());
    return out;
}

}  // namespace fyllark::workbook
