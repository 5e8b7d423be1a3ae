/*
 * Reads a worksheet part into rows of cells and a frame, the XML document of everything else, lets
 * both be changed, and writes them back as one part. Load takes the rows, the dimension's range
 * and the tab selection out of the document; sheets whose remaining frames are equal share one
 * through the cache, as clones do. Changes to the frame go through MutableRoot, which gives the
 * sheet a frame of its own first, while changes to cells go through TouchRow and TouchCell, which
 * keep rows and columns sorted for the binary searches. PrepareSerialize cuts the frame's text at
 * the places of the values taken out, and has to run after the last frame change and before
 * Serialize, which fills the gaps. Cell texts and row attributes are shared between copies until
 * one is written to.
 */
#include "workbook/Worksheet.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <unordered_map>

#include "platform/ColumnLetters.h"
#include "platform/TextCase.h"
#include "workbook/CellAddress.h"
#include "workbook/FormulaText.h"
#include "workbook/OoxmlText.h"
#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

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

// The last column counted from zero, kMaxColumns - 1: a row break written with it as its max runs
// across the whole sheet.
constexpr int kMaxBreakColumn = 16383;

// Writes the leading space itself, so attributes can be strung together in the form FindAttribute
// and MergeRowAttributes search. Escaping the value is what lets them take the next quote as its
// end.
void AppendAttribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out += name;
    out += "=\"";
    AppendXmlEscaped(out, value, true);
    out += '"';
}

// The whole text has to be a number: "12" gives 12, while "", "+12" and "12a" are refused. A
// refused text may still have changed the value, as "12a" leaves 12 in it, so callers go by the
// returned flag.
bool ParseInt(std::string_view text, int& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Two decimals at most, without trailing zeros: 8.5 is printed as "8.50" and becomes "8.5", and 12
// goes from "12.00" to "12". The zeros of 100 stay, since the stripping stops at the decimal
// point, which is then removed on its own.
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

// Builds a random id in braces, 32 hexadecimal digits in groups of 8, 4, 4, 4 and 12. The first 16
// digits come from one random number and the other 16 from the second, four bits a digit from the
// low end up.
std::string NewGuid()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string guid = "{";
    const std::uint64_t a = generator();
    const std::uint64_t b = generator();
    int nibble = 0;
    for (const int group : {8, 4, 4, 4, 12}) {
        // The size is 1 while the text holds just the brace, so no hyphen goes before the first
        // group.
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

// Changes the attribute in place or adds it last. The value is copied to a string because pugixml
// reads up to a terminating zero, which a view need not have.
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
    // The wrapper gives the formula, value and other children one root to hang from, so callers
    // find them under the document's first child. Whitespace that stands alone is kept, or an
    // inline text of just a space would come back empty.
    const std::string wrapped = "<c>" + std::string(content) + "</c>";
    return static_cast<bool>(doc.load_buffer(wrapped.data(), wrapped.size(),
                                             pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8));
}

// Tells the master of a shared formula without parsing: the cells that follow it have t="shared"
// and the group's si too, but the range in ref is written with the master.
bool HasSharedFormulaMaster(const Cell& cell)
{
    const std::string_view content = cell.Content();
    return content.find("t=\"shared\"") != std::string_view::npos && content.find("ref=\"") != std::string_view::npos;
}

}  // namespace

namespace {

// Where " name=\"" starts in serialized attributes, and where its value begins and ends.
bool FindAttribute(std::string_view attributes, std::string_view name, std::size_t& start, std::size_t& valueStart,
                   std::size_t& valueEnd)
{
    // A name may also turn up inside another name or a value, so a hit counts only with a space
    // before it and an equals sign and quote after it. In ` spans="1:3" s="7"` the search for s
    // passes over both letters of spans before it finds the attribute.
    std::size_t pos = 0;
    while ((pos = attributes.find(name, pos)) != std::string_view::npos) {
        const std::size_t after = pos + name.size();
        if (pos > 0 && attributes[pos - 1] == ' ' && attributes.substr(after, 2) == "=\"") {
            // The start takes in the leading space, so that erasing from there through the closing
            // quote leaves the other attributes evenly spaced. For s in ` s="3"` the start is 0
            // and the value lies from 4 to 5.
            start = pos - 1;
            valueStart = after + 2;
            valueEnd = attributes.find('"', valueStart);
            return valueEnd != std::string_view::npos;
        }
        pos = after;
    }
    return false;
}

// Read in both directions: Load turns the t attribute into a type and TypeText turns it back. The
// longest text here has to fit kMaxTypeText, which is part of the room WriteRows reckons with.
constexpr std::pair<std::string_view, CellType> kCellTypes[] = {
    {"s", CellType::SharedString}, {"str", CellType::String}, {"inlineStr", CellType::InlineString},
    {"n", CellType::Number},       {"b", CellType::Boolean},  {"e", CellType::Error},
    {"d", CellType::Date},
};

// Gives an empty text for a type that is not in the table, such as None, for which WriteRows
// leaves the t attribute out.
std::string_view TypeText(CellType type)
{
    for (const auto& [text, value] : kCellTypes) {
        if (value == type) {
            return text;
        }
    }
    return {};
}

// The shared-string index when the content is just "<v>digits</v>" (with the sheet's prefix), else -1.
int PlainIndex(std::string_view content, std::string_view prefix)
{
    // With no prefix, "<v>12</v>" is 9 characters, 3 of them the opening tag and 4 the closing
    // one, which leaves "12" and the index 12. An empty value, a sign, an attribute on the element
    // or anything beside it gives -1, and the cell then keeps its content as text.
    const std::string open = "<" + std::string(prefix) + "v>";
    const std::string close = "</" + std::string(prefix) + "v>";
    if (content.size() <= open.size() + close.size() || content.substr(0, open.size()) != open ||
        content.substr(content.size() - close.size()) != close) {
        return -1;
    }
    const std::string_view digits = content.substr(open.size(), content.size() - open.size() - close.size());
    int index = -1;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    return result.ec == std::errc() && result.ptr == digits.data() + digits.size() && index >= 0 ? index : -1;
}

}  // namespace

// Header of one allocation whose characters follow it directly, so a text costs a single block and
// a cell a single pointer. The count is a plain number, not an atomic one: copies that share a
// block are to be made and dropped by one thread at a time.
struct FrozenText::Block {
    std::size_t references;
    std::size_t size;
    char* Data() { return reinterpret_cast<char*>(this + 1); }
};

// An empty text takes no block at all: a null pointer stands for it, and View, Release and the
// copies go by that. The characters are stored without a terminating zero, so they are read by
// their size.
FrozenText::FrozenText(std::string_view text)
{
    if (text.empty()) {
        return;
    }
    void* memory = ::operator new(sizeof(Block) + text.size());
    m_block = new (memory) Block{1, text.size()};
    std::memcpy(m_block->Data(), text.data(), text.size());
}

FrozenText::FrozenText(const FrozenText& other) noexcept : m_block(other.m_block)
{
    if (m_block != nullptr) {
        ++m_block->references;
    }
}

// With two texts already on the same block the count goes from 2 to 3 and back to 2, and the
// characters are not copied.
FrozenText& FrozenText::operator=(const FrozenText& other) noexcept
{
    // Assigning a text to itself has to stop here: Release sets the pointer to null, and as the
    // other is this same object, the null would then be copied back and the text lost.
    if (this == &other) {
        return *this;
    }
    if (other.m_block != nullptr) {
        ++other.m_block->references;
    }
    Release();
    m_block = other.m_block;
    return *this;
}

// Takes over the other's reference without touching its count, and leaves the other empty.
FrozenText& FrozenText::operator=(FrozenText&& other) noexcept
{
    if (this != &other) {
        Release();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

FrozenText::~FrozenText()
{
    Release();
}

// Gives up this text's reference, and the last one to do so frees the block. The pointer is null
// afterwards, so a second call does nothing.
void FrozenText::Release() noexcept
{
    if (m_block != nullptr && --m_block->references == 0) {
        m_block->~Block();
        ::operator delete(m_block);
    }
    m_block = nullptr;
}

// The view points into the shared block, so it lasts as long as some text still refers to that
// block; assigning to the last one ends it.
std::string_view FrozenText::View() const
{
    return m_block == nullptr ? std::string_view() : std::string_view(m_block->Data(), m_block->size);
}

// A text that was never written has no string behind it; the common empty one saves an allocation
// for a row without attributes.
const std::string& SharedText::Get() const
{
    static const std::string kEmpty;
    return m_text ? *m_text : kEmpty;
}

// Copies the string first when others share it, so a change never reaches them. The reference is
// for writing at once: if this text is copied later, the copy shares the string, and writing
// through the old reference would change both.
std::string& SharedText::Edit()
{
    if (!m_text || m_text.use_count() > 1) {
        m_text = std::make_shared<std::string>(Get());
    }
    return *m_text;
}

// Gives the value as it is serialized, escapes included, or an empty view when the attribute is
// missing; one that is there but empty looks the same. The view points into the row's attribute
// text and must not be used once that text is edited.
std::string_view Row::Attribute(std::string_view name) const
{
    std::size_t start = 0;
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
    const std::string& text = attributes.Get();
    if (!FindAttribute(text, name, start, valueStart, valueEnd)) {
        return {};
    }
    return std::string_view(text).substr(valueStart, valueEnd - valueStart);
}

void Row::SetAttribute(std::string_view name, std::string_view value)
{
    std::size_t start = 0;
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
    std::string escaped;
    // Needed for replacing a value in place; AppendAttribute escapes the plain value itself and so
    // gets that one.
    AppendXmlEscaped(escaped, value, true);
    if (FindAttribute(attributes.Get(), name, start, valueStart, valueEnd)) {
        attributes.Edit().replace(valueStart, valueEnd - valueStart, escaped);
    } else {
        AppendAttribute(attributes.Edit(), name, value);
    }
}

// Looks before it edits, so a row without the attribute goes on sharing its text. Removing s from
// ` s="3" ht="15"` erases positions 0 to 5 and leaves ` ht="15"`.
void Row::RemoveAttribute(std::string_view name)
{
    std::size_t start = 0;
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
    if (FindAttribute(attributes.Get(), name, start, valueStart, valueEnd)) {
        attributes.Edit().erase(start, valueEnd + 1 - start);
    }
}

namespace {

// Cells in column order, one per column: of repeated cells the later one, as a reader going through the row
// sees it.
void SortKeepingLastOfEachColumn(std::vector<Cell>& cells)
{
    // The sort has to be stable: repeated cells then stay in the order they were read, and
    // overwriting the one before leaves the latest. Columns 3, 1, 3 become 1, 3, with the second
    // cell of column 3 kept.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
    std::vector<Cell> unique;
    unique.reserve(cells.size());
    for (Cell& cell : cells) {
        if (!unique.empty() && unique.back().column == cell.column) {
            unique.back() = std::move(cell);
        } else {
            unique.push_back(std::move(cell));
        }
    }
    cells = std::move(unique);
}

// The attributes of `from` that `into` lacks, added to it. Both are serialized as ` name="value"`, values
// escaped, so a quote always ends a value.
void MergeRowAttributes(Row& into, const Row& from)
{
    // Goes through the attributes one closing quote at a time. With ` ht="15"` in the row kept and
    // ` ht="20" s="3"` in the other, ht is found and stays 15, and ` s="3"` is added.
    const std::string_view text = from.attributes.Get();
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t equals = text.find("=\"", pos);
        const std::size_t close = equals == std::string_view::npos ? equals : text.find('"', equals + 2);
        if (close == std::string_view::npos) {
            return;
        }
        const std::string_view attribute = text.substr(pos, close + 1 - pos);
        const std::string_view head = text.substr(pos, equals + 2 - pos);  // ` name="`
        // The search takes the leading space and the equals sign along, so a short name is not
        // found at the end of a longer one.
        if (into.attributes.Get().find(head) == std::string::npos) {
            into.attributes.Edit().append(attribute);
        }
        pos = close + 1;
    }
}

}  // namespace

// The cache may be null. With one, sheets read through it share equal frames, row attributes and
// formula texts; without it nothing read here is shared with other sheets.
Result<std::unique_ptr<Worksheet>> Worksheet::Parse(std::string_view bytes, std::string_view partName,
                                                    FrameCache* cache)
{
    std::unique_ptr<Worksheet> sheet(new Worksheet());
    if (auto status = sheet->Load(bytes, partName, cache); !status) {
        return status.GetError();
    }
    return sheet;
}

// What is left of the part once rows and per-sheet values are out. One frame may serve many
// sheets, so its document is changed only after MutableRoot has made sure of a single owner. The
// pieces are derived from the document and hold for as long as split is set.
struct Worksheet::Frame {
    pugi::xml_document doc;
    // The serialized frame cut at the places that differ per sheet, made on the first save.
    enum class Slot {
        Dimension,
        Selected,
        SheetData,
    };
    std::vector<std::string> pieces;  // pieces.size() == slots.size() + 1
    std::vector<Slot> slots;
    bool split = false;
};

// For reading, as other sheets may share the document. Changing a node reached this way would
// change them too.
pugi::xml_node Worksheet::Root() const
{
    return m_frame->doc.document_element();
}

// Copies a shared document before handing it out for writing, and drops the pieces cut from it,
// which would otherwise be written without the change. Nodes fetched before the call may belong to
// the old, shared document, so they have to be looked up again from the root returned.
// PrepareSerialize has to run again before the next Serialize.
pugi::xml_node Worksheet::MutableRoot()
{
    if (m_frame.use_count() > 1) {
        auto own = std::make_shared<Frame>();
        own->doc.reset(m_frame->doc);
        m_frame = std::move(own);
    }
    m_frame->split = false;
    m_frame->pieces.clear();
    m_frame->slots.clear();
    return m_frame->doc.document_element();
}

// Takes the document apart in one pass: rows and cells become structures, children not modelled
// are kept as text, and what remains is made the frame. A row or column number outside the sheet,
// or a cell reference that cannot be read, fails the whole load, while rows and cells out of order
// or repeated are put right.
Status Worksheet::Load(std::string_view bytes, std::string_view partName, FrameCache* cache)
{
    m_frame = std::make_shared<Frame>();
    if (auto status = ParseXml(m_frame->doc, bytes, partName); !status) {
        return status;
    }
    const auto corrupt = [&](const std::string& why) {
        return Error{ErrorKind::Corrupt, "Bladet " + std::string(partName) + " är skadat: " + why};
    };
    if (LocalName(Root()) != "worksheet") {
        return corrupt("det är inget kalkylblad.");
    }
    // A part without sheetData gets an empty one, so that PrepareSerialize finds a place to cut
    // for the rows, also for those added later.
    pugi::xml_node sheetData = FrameChild("sheetData");
    if (!sheetData) {
        sheetData = InsertChildInOrder(Root(), "sheetData", kWorksheetOrder);
    }
    // Rows and cells are written with the prefix sheetData has, and cell contents are compared
    // with it as text.
    m_prefix = PrefixOf(sheetData);
    // The values that differ per copy are taken out of the frame and stand in it as placeholders.
    if (pugi::xml_node dimension = FrameChild("dimension")) {
        // With the range left in, two sheets of different extent would have different frames and
        // could not share one.
        m_dimension = dimension.attribute("ref").value();
        dimension.remove_attribute("ref");
    }
    if (pugi::xml_node view = ChildByLocalName(FrameChild("sheetViews"), "sheetView")) {
        // Later calls take the presence of a view from this flag. The selection is kept for the
        // first view; other views stay in the frame as they are.
        m_hasView = true;
        if (const pugi::xml_attribute selected = view.attribute("tabSelected")) {
            m_tabSelected = selected.value();
            view.remove_attribute(selected);
        }
    }

    bool ordered = true;
    int previousRow = 0;
    for (pugi::xml_node rowNode = sheetData.first_child(); rowNode; rowNode = rowNode.next_sibling()) {
        if (rowNode.type() != pugi::node_element || LocalName(rowNode) != "row") {
            continue;
        }
        Row row;
        // A row without a number follows the one before it, so after row 7 it is row 8.
        row.number = previousRow + 1;
        std::string rowAttributes;
        for (const pugi::xml_attribute attribute : rowNode.attributes()) {
            const std::string_view name = attribute.name();
            if (name == "r") {
                if (!ParseInt(attribute.value(), row.number) || row.number < 1 || row.number > kMaxRows) {
                    return corrupt("ett radnummer '" + std::string(attribute.value()) + "' ligger utanför bladet.");
                }
            } else {
                AppendAttribute(rowAttributes, name, attribute.value());
            }
        }
        // The check above covers a written number; this one catches a counted one, as when an
        // unnumbered row follows row 1,048,576.
        if (row.number > kMaxRows) {
            return corrupt("det har fler rader än ett blad rymmer.");
        }
        if (cache == nullptr) {
            row.attributes.Edit() = std::move(rowAttributes);
        } else if (!rowAttributes.empty()) {
            // Rows with equal attributes share one text for all sheets read with this cache.
            // Row::SetAttribute and RemoveAttribute edit through SharedText, which copies first,
            // so the cached text stays as it was read.
            auto [found, fresh] = cache->rowAttributes.try_emplace(rowAttributes);
            if (fresh) {
                found->second.Edit() = std::move(rowAttributes);
            }
            row.attributes = found->second;
        }
        // Equal numbers count as out of order too, since the merge below is what turns a repeated
        // row into one.
        if (row.number <= previousRow) {
            ordered = false;
        }
        previousRow = row.number;
        int previousColumn = 0;
        bool cellsOrdered = true;
        std::string trailer;
        for (pugi::xml_node cellNode = rowNode.first_child(); cellNode; cellNode = cellNode.next_sibling()) {
            if (cellNode.type() != pugi::node_element) {
                continue;
            }
            if (LocalName(cellNode) != "c") {
                // Elements other than cells are gathered and written after the row's last cell.
                AppendNode(trailer, cellNode);
                continue;
            }
            Cell cell;
            // As with rows, a cell without a reference is in the column after the one before it.
            cell.column = previousColumn + 1;
            std::string attributes;
            std::string content;
            for (const pugi::xml_attribute attribute : cellNode.attributes()) {
                const std::string_view name = attribute.name();
                if (name == "r") {
                    const auto position = ParseCellName(attribute.value());
                    if (!position) {
                        return corrupt("en cellreferens '" + std::string(attribute.value()) + "' är ogiltig.");
                    }
                    // The reference counts for its column alone: the row element has already given
                    // the row, and cells are written back with that row's number.
                    cell.column = position->column;
                } else if (name == "s") {
                    cell.hasStyle = true;
                    cell.style = attribute.as_int(0);
                } else if (name == "t" && std::any_of(std::begin(kCellTypes), std::end(kCellTypes),
                                                      [&](const auto& t) { return t.first == attribute.value(); })) {
                    // A t that is not in the table falls through to the other attributes instead,
                    // and is written back with them as it was.
                    for (const auto& [text, value] : kCellTypes) {
                        if (text == attribute.value()) {
                            cell.type = value;
                        }
                    }
                } else {
                    AppendAttribute(attributes, name, attribute.value());
                }
            }
            if (cell.column > kMaxColumns) {
                return corrupt("en cell ligger bortom sista kolumnen.");
            }
            // The attributes and the content are held in one text, and the length that tells where
            // the first ends has 16 bits.
            if (attributes.size() > UINT16_MAX) {
                return corrupt("en cell har fler attribut än någon cell behöver.");
            }
            cell.attributesLength = static_cast<std::uint16_t>(attributes.size());
            if (cell.column <= previousColumn) {
                cellsOrdered = false;
            }
            previousColumn = cell.column;
            // Most cells hold one value and nothing else; they are taken apart without printing them.
            const pugi::xml_node first = cellNode.first_child();
            if (first && !first.next_sibling() && first.type() == pugi::node_element && LocalName(first) == "v" &&
                !first.first_attribute() &&
                (!first.first_child() ||
                 (first.first_child().type() == pugi::node_pcdata && !first.first_child().next_sibling()))) {
                // The fast path takes a single value element without attributes that holds at most
                // one run of text, as in <c r="B2" t="s"><v>5</v></c>.
                const std::string_view value = first.child_value();
                int index = -1;
                const auto parsed = std::from_chars(value.data(), value.data() + value.size(), index);
                // The index is then held as a number, and the cell's text has just its attributes.
                // A shared-string cell whose value is not a whole number from 0 up keeps it as
                // text and is written back that way.
                if (cell.type == CellType::SharedString && parsed.ec == std::errc() &&
                    parsed.ptr == value.data() + value.size() && index >= 0) {
                    cell.sharedString = index;
                    cell.raw = FrozenText(attributes);
                } else {
                    // The element is rebuilt with the sheet's prefix, which is how
                    // StoreFormulaResults and PlainIndex look for it.
                    std::string raw = attributes + "<" + m_prefix + "v>";
                    AppendXmlEscaped(raw, value);
                    raw += "</" + m_prefix + "v>";
                    cell.raw = FrozenText(raw);
                }
                row.cells.push_back(std::move(cell));
                continue;
            }
            for (pugi::xml_node child = first; child; child = child.next_sibling()) {
                if (child.type() == pugi::node_element) {
                    AppendNode(content, child);
                }
            }
            if (cell.type == CellType::SharedString) {
                // Once the index is held as a number the element's text goes, because WriteRows
                // makes the value from the number and would not look at the content.
                cell.sharedString = PlainIndex(content, m_prefix);
                if (cell.sharedString >= 0) {
                    content.clear();
                }
            }
            std::string raw = attributes + content;
            // Formulas repeat from sheet to sheet; values rarely do.
            if (cache != nullptr && content.starts_with("<" + m_prefix + "f")) {
                // The key is attributes and content together, so cells that share the block agree
                // in both.
                auto [found, fresh] = cache->formulaCells.try_emplace(raw);
                if (fresh) {
                    found->second = FrozenText(raw);
                }
                cell.raw = found->second;
            } else {
                cell.raw = FrozenText(raw);
            }
            row.cells.push_back(std::move(cell));
        }
        if (!cellsOrdered) {
            SortKeepingLastOfEachColumn(row.cells);
            // The cells are no longer those the part's dimension was written for, so it is worked
            // out anew when saving.
            m_cellsModified = true;
        }
        row.trailer = FrozenText(trailer);
        m_rows.push_back(std::move(row));
    }
    if (!ordered) {
        // Rows out of order or written twice: one row each, its cells merged as a reader going down the sheet
        // sees them (a later cell wins); the first row's attributes stay, the later's fill in what it lacks.
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.number < b.number; });
        std::vector<Row> merged;
        for (Row& row : m_rows) {
            // The sort has brought rows of one number next to each other in the order they were
            // read. Rows 5, 3, 5 come here as 3, 5, 5, and the cells of the second 5 are added to
            // the first.
            if (merged.empty() || merged.back().number != row.number) {
                merged.push_back(std::move(row));
                continue;
            }
            Row& into = merged.back();
            for (Cell& cell : row.cells) {
                into.cells.push_back(std::move(cell));
            }
            // The added cells stand after the earlier ones, so the stable sort lets the later cell
            // win in a column both rows have.
            SortKeepingLastOfEachColumn(into.cells);
            MergeRowAttributes(into, row);
            // One trailer is kept, the first that is not empty: joining two could give the row the
            // same element twice.
            if (into.trailer.Empty()) {
                into.trailer = std::move(row.trailer);
            }
        }
        m_rows = std::move(merged);
        m_cellsModified = true;
    }
    // Read row by row, the vectors grew in steps; a workbook of many sheets holds them for its lifetime.
    m_rows.shrink_to_fit();
    for (Row& row : m_rows) {
        row.cells.shrink_to_fit();
    }
    // The rows now live in m_rows. Left in the document, they would be part of the frame's text,
    // and hardly two sheets would have the same.
    while (sheetData.first_child()) {
        sheetData.remove_child(sheetData.first_child());
    }

    // The parsed document still holds the whole part; the frame is kept compact, and shared with the
    // sheets before whose frames are the same.
    std::string frameText = SaveXml(m_frame->doc);
    // Frames are compared by their whole text. Sheets that differ only in rows, in the dimension's
    // range and in the selection of the tab end up with one document between them.
    if (cache != nullptr) {
        if (const auto found = cache->frames.find(frameText); found != cache->frames.end()) {
            m_frame = found->second;
            return {};
        }
    }
    // Parsing the short text again gives a document without the memory the removed rows took up in
    // the first.
    auto compact = std::make_shared<Frame>();
    if (auto status = ParseXml(compact->doc, frameText, partName); !status) {
        return status;
    }
    m_frame = std::move(compact);
    if (cache != nullptr) {
        cache->frames.emplace(std::move(frameText), m_frame);
    }
    return {};
}

// The frame and the texts of rows and cells are shared with the copy, and the first change on
// either side separates what it touches. The position hint is not carried over, as it is checked
// before use anyway.
std::unique_ptr<Worksheet> Worksheet::Clone() const
{
    std::unique_ptr<Worksheet> copy(new Worksheet());
    copy->m_frame = m_frame;
    copy->m_dimension = m_dimension;
    copy->m_tabSelected = m_tabSelected;
    copy->m_hasView = m_hasView;
    copy->m_prefix = m_prefix;
    copy->m_rows = m_rows;
    copy->m_columnStyles = m_columnStyles;
    copy->m_columnStylesKnown = m_columnStylesKnown;
    copy->m_cellsModified = m_cellsModified;
    return copy;
}

// The first child with that name, whatever its prefix, or a null node, which pugixml lets callers
// read from as if it were empty. For reading; a change starts from EnsureFrameChild or
// MutableRoot.
pugi::xml_node Worksheet::FrameChild(std::string_view localName) const
{
    return ChildByLocalName(Root(), localName);
}

// For writing: the frame becomes the sheet's own, and a missing element is inserted at its place
// in kWorksheetOrder. Nodes fetched earlier may be left pointing into the shared frame.
pugi::xml_node Worksheet::EnsureFrameChild(std::string_view localName)
{
    const pugi::xml_node root = MutableRoot();
    pugi::xml_node node = ChildByLocalName(root, localName);
    return node ? node : InsertChildInOrder(root, localName, kWorksheetOrder);
}

std::size_t Worksheet::RowPosition(int row) const
{
    // Writes go down a sheet, so the last position used, or the one after it, is usually the answer.
    const std::size_t size = m_rows.size();
    // The hint may be out of date after rows were inserted, so it counts only when the row found
    // there has the number asked for.
    if (m_rowHint < size && m_rows[m_rowHint].number == row) {
        return m_rowHint;
    }
    if (m_rowHint + 1 < size && m_rows[m_rowHint + 1].number == row) {
        return ++m_rowHint;
    }
    // A row below the last belongs at the end. That spares the search when a sheet is filled from
    // the top.
    if (size == 0 || m_rows.back().number < row) {
        return size;
    }
    const auto it =
        std::lower_bound(m_rows.begin(), m_rows.end(), row, [](const Row& r, int number) { return r.number < number; });
    // The first row not above the one asked for, which is also where a missing row would be
    // inserted. With rows 2, 5 and 9, row 5 is at 1, row 6 gives 1 + 1 = 2 and row 12 gives 3, the
    // size. Callers compare the number to tell a find from a gap.
    m_rowHint = static_cast<std::size_t>(it - m_rows.begin());
    return m_rowHint;
}

// The pointer is into m_rows and is lost when TouchRow inserts a row.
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

// Finds the row or inserts an empty one where the order wants it. Inserting moves the rows after
// it, and may move all of them, so pointers and references to rows and cells fetched before are
// not to be used after it.
Row& Worksheet::TouchRow(int row)
{
    const std::size_t position = RowPosition(row);
    if (position < m_rows.size() && m_rows[position].number == row) {
        return m_rows[position];
    }
    Row fresh;
    fresh.number = row;
    // The new row will stand at this position, so writing on in it, or in the row after it, finds
    // its place at once.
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
    // Relies on the cells being in column order with one to a column, which Load and TouchCell see
    // to.
    const auto it = std::lower_bound(found->cells.begin(), found->cells.end(), column,
                                     [](const Cell& c, int col) { return c.column < col; });
    return it != found->cells.end() && it->column == column ? &*it : nullptr;
}

int Worksheet::ColumnStyle(int column) const
{
    // The column elements are read once and kept, since every new cell in a row without a format
    // of its own asks for them. SetColumnWidth clears the flag when it changes the elements.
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
        // Spans include both ends: one with min 2 and max 4 covers columns 2, 3 and 4. The first
        // that covers the column decides, and a column outside all spans has style 0.
        if (column >= span.min && column <= span.max) {
            return span.style;
        }
    }
    return 0;
}

// The style a position without a cell has: the row's goes before the column's, but counts only
// when customFormat says that the row has one. A row style that is not a number falls back to the
// column's.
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

// Finds the cell or inserts one that takes over the style its position had, so that writing a
// value does not change how the place looks. The reference is valid until the next cell is
// inserted in the row or the next row in the sheet.
Cell& Worksheet::TouchCell(int row, int column)
{
    Row& target = TouchRow(row);
    auto it = target.cells.end();
    // A column beyond the last cell is appended without a search. Otherwise the last cell is at or
    // after the column, so the search below ends on a cell and never at the end.
    if (!target.cells.empty() && target.cells.back().column >= column) {
        it = std::lower_bound(target.cells.begin(), target.cells.end(), column,
                              [](const Cell& c, int col) { return c.column < col; });
        if (it->column == column) {
            return *it;
        }
    }
    const std::ptrdiff_t position = it - target.cells.begin();
    const int style = DefaultStyle(row, column);  // may move the hint, never the row
    it = target.cells.begin() + position;
    Cell fresh;
    fresh.column = column;
    fresh.style = style;
    // Style 0 is what a cell without the attribute has, so it need not be written.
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
    // Has to come first: the group's id and range are read from the master's content, which is
    // gone once the value is cleared.
    if (HasSharedFormulaMaster(cell)) {
        DetachSharedFormula(cell);
    }
    cell.ClearValue();
}

// Finds the group's si and range in the master, then goes through the cells in that range and
// takes the formula element out of those with the same si, leaving the value beside it. No row or
// cell is added or removed, so callers may be walking the rows or holding the master while it
// runs.
void Worksheet::DetachSharedFormula(const Cell& master)
{
    // The cells sharing the master's formula cannot keep it once the master goes: they keep their last
    // values instead (recalculation cannot restore a formula that is no longer written anywhere).
    pugi::xml_document doc;
    if (!ParseCellContent(doc, master.Content())) {
        return;
    }
    const pugi::xml_node formula = ChildByLocalName(doc.first_child(), "f");
    const std::string si = formula.attribute("si").value();
    const auto range = ParseRangeName(formula.attribute("ref").value());
    // Without an id or a readable range there is no telling which cells belong to the group, so
    // none is touched.
    if (si.empty() || !range) {
        return;
    }
    for (Row& row : m_rows) {
        if (row.number < range->firstRow || row.number > range->lastRow) {
            continue;
        }
        for (Cell& cell : row.cells) {
            // The text test spares parsing cells that have no shared formula. The master is passed
            // over because its caller clears it.
            if (cell.column < range->firstColumn || cell.column > range->lastColumn || &cell == &master ||
                cell.Content().find("t=\"shared\"") == std::string_view::npos) {
                continue;
            }
            pugi::xml_document dependent;
            if (!ParseCellContent(dependent, cell.Content())) {
                continue;
            }
            pugi::xml_node wrapper = dependent.first_child();
            const pugi::xml_node f = ChildByLocalName(wrapper, "f");
            // Several groups may have cells in the same range; the si tells them apart.
            if (!f || si != f.attribute("si").value()) {
                continue;
            }
            wrapper.remove_child(f);
            std::string content;
            for (pugi::xml_node child = wrapper.first_child(); child; child = child.next_sibling()) {
                if (child.type() == pugi::node_element) {
                    AppendNode(content, child);
                }
            }
            cell.SetContent(content);
        }
    }
}

// The index goes in after the old value is cleared, which also detaches a shared formula the cell
// was master of. The style stays as TouchCell found or made it.
void Worksheet::SetSharedString(int row, int column, int index)
{
    Cell& cell = TouchCell(row, column);
    ClearValue(cell);
    cell.type = CellType::SharedString;
    cell.sharedString = index;
    m_cellsModified = true;
}

void Worksheet::SetStyle(int row, int column, int style)
{
    Cell& cell = TouchCell(row, column);
    cell.style = style;
    // Set also for style 0: the attribute is then written, and the cell states that it has the
    // default format.
    cell.hasStyle = true;
    m_cellsModified = true;
}

// The value as plain text, and for a shared string its index, which the caller has to look up in
// the table. A formula cell gives its cached result. Content that is missing or cannot be parsed
// gives an empty text.
std::string Worksheet::StoredValue(const Cell& cell)
{
    if (cell.sharedString >= 0) {
        return std::to_string(cell.sharedString);
    }
    if (cell.Content().empty()) {
        return {};
    }
    pugi::xml_document doc;
    if (!ParseCellContent(doc, cell.Content())) {
        return {};
    }
    const pugi::xml_node wrapper = doc.first_child();
    if (cell.type == CellType::InlineString) {
        const pugi::xml_node is = ChildByLocalName(wrapper, "is");
        std::string text;
        // An inline string is either one text or a series of runs, each with its own; two runs
        // with "Ab" and "c" give "Abc". Other children, such as phonetic hints, are left out.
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
    if (cell.type == CellType::Boolean) {
        return value == "1" ? "TRUE" : "FALSE";
    }
    // Numbers, errors and dates come back as they are written; the decoding is for the text
    // results of formulas.
    return cell.type == CellType::String ? DecodeXstring(value) : value;
}

// Gives the rows from the first to the last the row format and cell formats of the source row, and
// leaves values alone. The source itself may lie within the range and is passed over.
void Worksheet::CopyRowFormats(int sourceRow, int firstRow, int lastRow)
{
    // Taken by value: creating target rows may move the source row.
    const Row* found = FindRow(sourceRow);
    // A source row that does not exist counts as an empty one: the target rows then lose their own
    // row formats, and their cells take the column's style.
    Row source = found != nullptr ? *found : Row{sourceRow, {}, {}, {}};
    source.trailer = FrozenText();
    static constexpr std::string_view kFormatAttributes[] = {"s", "customFormat", "ht", "customHeight"};
    for (int number = firstRow; number <= lastRow; ++number) {
        if (number == sourceRow) {
            continue;
        }
        Row& target = TouchRow(number);
        for (const std::string_view name : kFormatAttributes) {
            const std::string_view value = source.Attribute(name);
            // An attribute the source lacks is taken away, or the target would keep, say, its old
            // height among the copied formats. This has to come before the cells, since
            // DefaultStyle reads the target's new s and customFormat.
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
            // For a column where the source has no cell, the style is worked out from the target's
            // own row, which by now has the source's row format.
            cell.style = present ? it->style : DefaultStyle(number, cell.column);
            cell.hasStyle = present ? it->hasStyle : cell.style != 0;
        }
        for (const Cell& from : source.cells) {
            // This second pass adds the cells the target lacks. The row exists already, so the
            // call inserts at most a cell and the reference to the row stays good.
            Cell& cell = TouchCell(number, from.column);
            cell.style = from.style;
            cell.hasStyle = from.hasStyle;
        }
    }
    m_cellsModified = true;
}

void Worksheet::ClearContents(const CellRange& range)
{
    // The first row at or below the range's first; rows that do not exist have nothing to clear.
    // Cells stay in their rows and none are made, so the positions hold throughout the loop.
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
    // A break's id is the row above it, so that the given row starts the new page: row 41 is
    // stored as 40, and RowBreaks adds the 1 again.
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
        // The first break with a greater id marks the place for the new one, which keeps the list
        // in ascending order.
        if (other > id && !before) {
            before = brk;
        }
    }
    if (existing) {
        // A break that is already there is made a manual one instead of being written twice.
        SetAttribute(existing, "man", "1");
    } else {
        const std::string name = PrefixOf(breaks) + "brk";
        pugi::xml_node brk =
            before ? breaks.insert_child_before(name.c_str(), before) : breaks.append_child(name.c_str());
        brk.append_attribute("id").set_value(id);
        brk.append_attribute("max").set_value(kMaxBreakColumn);
        brk.append_attribute("man").set_value("1");
    }
    // Both counts are taken from the elements as they now stand, so they come out right also when
    // the part stated others.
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

// Finds the element that covers the column and cuts it down to that column alone, or adds one in
// order where none does. The width is in the units of the file's width attribute, with at most two
// decimals.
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
                // The copies take over the width, style and other attributes, so the neighbouring
                // columns stay as they are. For column 4 in a span 2 to 6, the left copy becomes 2
                // to 3 and the element starts at 4.
                pugi::xml_node left = cols.insert_copy_before(col, col);
                left.attribute("max").set_value(column - 1);
                col.attribute("min").set_value(column);
            }
            if (max > column) {
                // Copied after the left part is cut off: the copy of 4 to 6 becomes 5 to 6, and
                // the element itself ends as 4 to 4.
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
    // The spans ColumnStyle keeps no longer match the elements.
    m_columnStylesKnown = false;
}

// Changes a value beside the frame rather than the frame itself, so sheets that share one can
// differ in selection without getting a copy each.
void Worksheet::SetTabSelected(bool selected)
{
    // A missing attribute and a false one count as the same, so a sheet that is not selected is
    // not given one just to say so.
    if (IsTabSelected() == selected) {
        return;
    }
    if (!m_hasView) {
        // The selection is written into the start tag of the first view, so without a view it
        // would be lost. workbookViewId is an attribute the schema requires.
        pugi::xml_node views = EnsureFrameChild("sheetViews");
        pugi::xml_node view = views.append_child((PrefixOf(views) + "sheetView").c_str());
        view.append_attribute("workbookViewId").set_value(0);
        m_hasView = true;
    }
    m_tabSelected = selected ? "1" : "0";
}

bool Worksheet::IsTabSelected() const
{
    return m_tabSelected && (*m_tabSelected == "1" || *m_tabSelected == "true");
}

void Worksheet::SetActiveCell(int row, int column)
{
    pugi::xml_node views = EnsureFrameChild("sheetViews");
    pugi::xml_node view = ChildByLocalName(views, "sheetView");
    if (!view) {
        view = views.append_child((PrefixOf(views) + "sheetView").c_str());
        view.append_attribute("workbookViewId").set_value(0);
        m_hasView = true;
    }
    const pugi::xml_node pane = ChildByLocalName(view, "pane");
    // In a sheet with split or frozen panes each pane has its own selection, and the one for the
    // active pane is what counts. Both attributes are read with the format's default, topLeft; the
    // name stays empty when there is no pane element.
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
        // The schema wants the pane element before the selections, so a new one goes right after
        // it, or first when there is none.
        selection = pane ? view.insert_child_after(name.c_str(), pane) : view.prepend_child(name.c_str());
        if (!activePane.empty()) {
            selection.append_attribute("pane").set_value(activePane.c_str());
        }
    }
    const std::string cell = CellName(row, column);
    SetAttribute(selection, "activeCell", cell);
    // It is the position of the active cell's range within sqref, which from here on names one
    // cell.
    selection.remove_attribute("activeCellId");
    SetAttribute(selection, "sqref", cell);
}

// Takes away what must not occur twice in a workbook: the selection of the tab, the sheet's code
// name and the ids of extended conditional formats. The frame is looked at first and made the
// sheet's own only when there is something to change, so most plain copies go on sharing it.
void Worksheet::PrepareAsCopy()
{
    SetTabSelected(false);
    if (FrameChild("sheetPr").attribute("codeName")) {
        // The code name ties a sheet to its macro module, so two sheets cannot both have it. The
        // element is looked up again from MutableRoot, as the one tested may be in the shared
        // frame.
        ChildByLocalName(MutableRoot(), "sheetPr").remove_attribute("codeName");
    }
    // Rules kept in extension lists are tied to their main rules by id; a copy gets ids of its own.
    if (!FrameChild("extLst") || !FrameChild("extLst").find_node([](const pugi::xml_node& node) {
            return LocalName(node) == "cfRule" && node.attribute("id");
        })) {
        return;
    }
    const pugi::xml_node extensions = ChildByLocalName(MutableRoot(), "extLst");
    std::unordered_map<std::string, std::string> renamed;
    // First of two passes: gives the rules in the extension list new ids at any depth and notes
    // old against new. It has to be complete before the main rules are followed, or some of the
    // old ids would not be known yet.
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
    // The main rules name their extension in the text of an id element. Ids that were not renamed
    // are left as they are.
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
    for (pugi::xml_node child = MutableRoot().first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child) == "conditionalFormatting") {
            relink(child);
        }
    }
}

// Replaces the cached result of every formula cell with the one the callback gives, or removes it
// when there is none to store. The caller keeps the map from sheet to sheet, so a formula repeated
// on many pages is rewritten once and its text is shared. Cell positions do not change, and
// neither does the dimension.
void Worksheet::StoreFormulaResults(const std::function<StoredResult(int, int)>& resultOf,
                                    std::unordered_map<std::string, StoredCell>& done)
{
    const std::string formula = "<" + m_prefix + "f";
    const std::string valueOpen = "<" + m_prefix + "v>";
    const std::string valueClose = "</" + m_prefix + "v>";
    const std::string valueStart = "<" + m_prefix + "v";
    const std::string formulaClose = "</" + m_prefix + "f>";
    std::string key;
    for (Row& row : m_rows) {
        for (Cell& cell : row.cells) {
            if (cell.raw.Empty() || cell.Content().substr(0, formula.size()) != formula) {
                continue;
            }
            // A cell whose result goes with its text (the formulas of the pages' title blocks) is done once.
            key.assign(cell.raw.View());
            // The zero ends the cell's text in the key. Results that depend on the cell add more
            // after it, so this first lookup can meet only those that go with the text alone.
            key += '\0';
            if (const auto found = done.find(key); found != done.end()) {
                // The attributes are part of the text compared, so the length that separates them
                // from the content fits the new text as well.
                cell.raw = found->second.raw;
                cell.type = found->second.type;
                continue;
            }
            const StoredResult result = resultOf(row.number, cell.column);
            if (!result.sameForContent) {
                // The same text can have different results in different cells, so type and value
                // join the key: a number 5 adds "n", a zero and "5". A result that is not stored
                // adds "-", which is none of the type texts.
                key += result.stored ? TypeText(result.type) : std::string_view("-");
                key += '\0';
                key += result.value;
                if (const auto found = done.find(key); found != done.end()) {
                    cell.raw = found->second.raw;
                    cell.type = found->second.type;
                    continue;
                }
            }
            cell.type = result.stored ? result.type : CellType::None;
            // Formula text cannot hold a raw '<', so the first value element found is the cached result
            // (with attributes or without, empty or not).
            std::string content(cell.Content());
            for (std::size_t open = content.find(valueStart); open != std::string::npos;
                 open = content.find(valueStart, open + 1)) {
                const std::size_t next = open + valueStart.size();
                // The opening characters alone would also match an element whose name merely
                // starts the same way. The name has to end here, as in <v>, <v/> or a v with
                // attributes.
                if (next >= content.size() || (content[next] != '>' && content[next] != ' ' && content[next] != '/')) {
                    continue;
                }
                const std::size_t tagEnd = content.find('>', next);
                if (tagEnd == std::string::npos) {
                    break;
                }
                // An empty element closes itself, and looking for a closing tag would run past it.
                if (content[tagEnd - 1] == '/') {
                    content.erase(open, tagEnd + 1 - open);
                } else if (const auto close = content.find(valueClose, tagEnd); close != std::string::npos) {
                    content.erase(open, close + valueClose.size() - open);
                }
                break;
            }
            if (result.stored) {
                // The value follows the formula element: <f .../> or <f ...>...</f>.
                std::size_t after = content.find('>');
                if (after != std::string::npos && content[after - 1] != '/') {
                    // Ends on the last character of the formula element. In <f>A1</f> the closing
                    // tag starts at 5 and has 4 characters, so this is 8 and the value goes in at
                    // 9. A formula element that closes itself ends at its first bracket.
                    after = content.find(formulaClose);
                    after = after == std::string::npos ? after : after + formulaClose.size() - 1;
                }
                if (after != std::string::npos) {
                    std::string value = valueOpen;
                    // Put in as it is given, so a text result has to come with its special
                    // characters already escaped.
                    value += result.value;
                    value += valueClose;
                    content.insert(after + 1, value);
                } else {
                    // No end of the formula was found, so no value is written, and a type without
                    // a value would mislead.
                    cell.type = CellType::None;
                }
            }
            cell.SetContent(content);
            // The map shares the cell's block, so later hits cost no new text. The key is the
            // short or the long one, depending on which way the result was looked up.
            done.emplace(key, StoredCell{cell.raw, cell.type});
        }
    }
}

// Narrows the cells down with text tests first and parses the few that remain, because most cells
// of a sheet do not name another one. The cached results stay: a new name for a sheet does not
// change a value.
void Worksheet::RenameSheetReferences(std::string_view from, std::string_view to)
{
    const std::string formula = "<" + m_prefix + "f";
    // Plain characters of the name are written as they are in the serialized text, while others (quotes,
    // &, ...) may be written differently there: a formula that names the sheet holds the longest run of
    // plain characters of its name. Only when there is none is every formula read.
    const auto plain = [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == ' ' ||
               ch == '_' || ch == '.';
    };
    std::string_view plainRun;
    // Finds the longest run of plain characters, the first of them when two are equally long. For
    // a sheet named R&D Plan the runs are "R" and "D Plan", and the second is used.
    for (std::size_t start = 0; start < from.size();) {
        std::size_t end = start;
        while (end < from.size() && plain(from[end])) {
            ++end;
        }
        if (end - start > plainRun.size()) {
            plainRun = from.substr(start, end - start);
        }
        start = end + 1;
    }
    const std::string upperRun = platform::ToUpper(plainRun);
    const auto asciiUpper = [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; };
    // Whether the content may name the sheet; text that is all ASCII is compared without converting it.
    const auto mayName = [&](std::string_view content) {
        if (upperRun.empty()) {
            return true;
        }
        // Letters outside ASCII need the full conversion, the same one the run went through;
        // otherwise the two could differ in case and a formula would be passed over.
        if (std::any_of(content.begin(), content.end(), [](char ch) { return (ch & 0x80) != 0; })) {
            return platform::ToUpper(content).find(upperRun) != std::string::npos;
        }
        return std::search(content.begin(), content.end(), upperRun.begin(), upperRun.end(),
                           [&](char a, char b) { return asciiUpper(a) == b; }) != content.end();
    };
    for (Row& row : m_rows) {
        for (Cell& cell : row.cells) {
            if (cell.raw.Empty()) {  // most cells: a value or nothing, no formula
                continue;
            }
            const std::string_view content = cell.Content();
            // A reference to a sheet has an exclamation mark after the name. Passing these tests
            // does not yet mean the sheet is named: the run may be part of another name or of a
            // text, which ReplaceSheetReferences decides.
            if (content.substr(0, formula.size()) != formula || content.find('!') == std::string_view::npos ||
                !mayName(content)) {
                continue;
            }
            pugi::xml_document doc;
            if (!ParseCellContent(doc, content)) {
                continue;
            }
            pugi::xml_node wrapper = doc.first_child();
            pugi::xml_node f = ChildByLocalName(wrapper, "f");
            const std::string text = f.text().get();
            const std::string renamed = ReplaceSheetReferences(text, from, to);
            if (renamed == text) {
                // An unchanged formula keeps its text as it was, and with it the block it may
                // share with other sheets.
                continue;
            }
            f.text().set(renamed.c_str());
            std::string rebuilt;
            for (pugi::xml_node child = wrapper.first_child(); child; child = child.next_sibling()) {
                if (child.type() == pugi::node_element) {
                    AppendNode(rebuilt, child);
                }
            }
            cell.SetContent(rebuilt);
        }
    }
}

std::string Worksheet::Dimension() const
{
    // As the sheet is written: changed cells state their new extent.
    if (m_cellsModified && m_dimension) {
        // A sheet without cells states "A1", as Serialize writes it. A part that had no dimension
        // element gives an empty text even after changes, since none is written for it.
        const auto used = UsedRange();
        return used ? RangeName(*used) : "A1";
    }
    return m_dimension.value_or("");
}

// Rows are in order, so the first with cells gives the top and the last one the bottom; the
// columns are compared row by row. Cells in B2 to D2 and A5 to C5 give A2:D5. A cell with just a
// style counts, a row without cells does not.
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

// A sheet without merged cells needs no test: the null node has no children, so the loop does not
// run.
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
            // The stored id is the row above the break, so this is the first row of the new page,
            // as AddRowBreak takes it.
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
            // Likewise the first column after the break, counted from 1.
            columns.push_back(node.attribute("id").as_int(0) + 1);
        }
    }
    return columns;
}

// A text that is missing, or the whole element, gives an empty string, so callers cannot tell a
// missing header from an empty one.
HeaderFooterInfo Worksheet::HeaderFooter() const
{
    const pugi::xml_node node = FrameChild("headerFooter");
    const auto text = [&](std::string_view name) { return std::string(ChildByLocalName(node, name).text().get()); };
    return HeaderFooterInfo{text("oddHeader"),  text("oddFooter"),   text("evenHeader"),
                            text("evenFooter"), text("firstHeader"), text("firstFooter")};
}

// The relationship ids of the frame's children with the given name, in document order.
std::vector<std::string> Worksheet::RelationshipIds(std::string_view localName) const
{
    std::vector<std::string> ids;
    const auto collect = [&](const pugi::xml_node& node) {
        for (const pugi::xml_attribute attribute : node.attributes()) {
            const std::string_view name = attribute.name();
            // The prefix of the relationship namespace is the part's own choice, so any prefix
            // will do, but there has to be one: a plain id is an attribute of another kind.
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

namespace {

constexpr std::size_t kMaxInt = 11;      // digits and sign of an int
constexpr std::size_t kMaxTypeText = 9;  // "inlineStr"

// The markup of rows and cells with a sheet's namespace prefix, and the most a row can take in it.
struct RowMarkup {
    // The terms of cellMost follow a cell as WriteRows writes it: reference, quote, style, type,
    // value and end tags, with both ways of ending counted. WriteRows does not check its room, so
    // anything it is made to write more has to be added here or in Most.
    explicit RowMarkup(const std::string& prefix)
        : rowOpen("<" + prefix + "row r=\""), rowClose("</" + prefix + "row>"), cellOpen("<" + prefix + "c r=\""),
          cellClose("</" + prefix + "c>"), valueOpen("<" + prefix + "v>"), valueClose("</" + prefix + "v>"),
          // All a cell writes besides its attributes and content, at most.
          cellMost(cellOpen.size() + platform::kMaxColumnLetters + kMaxInt + 1 + 4 + kMaxInt + 1 + 4 + kMaxTypeText +
                   1 + 1 + valueOpen.size() + kMaxInt + valueClose.size() + cellClose.size() + 2)
    {
    }
    std::size_t Most(const Row& row) const
    {
        // The 2 covers either the bracket after the start tag or the "/>" of an empty row.
        std::size_t most = rowOpen.size() + kMaxInt + 1 + row.attributes.Get().size() + 2 + row.trailer.View().size() +
                           rowClose.size();
        for (const Cell& cell : row.cells) {
            most += cellMost + cell.raw.View().size();
        }
        return most;
    }
    const std::string rowOpen;
    const std::string rowClose;
    const std::string cellOpen;
    const std::string cellClose;
    const std::string valueOpen;
    const std::string valueClose;
    // Declared last because members are initialised in this order and it is reckoned from the
    // sizes of the others.
    const std::size_t cellMost;
};

// The markup of a sheet without a namespace prefix, known when compiled: its pieces are copied with moves of
// their own size rather than calls.
struct PlainRowMarkup {
    // The names match those of RowMarkup, since WriteRows uses either through the same
    // expressions.
    static constexpr std::string_view rowOpen = "<row r=\"";
    static constexpr std::string_view rowClose = "</row>";
    static constexpr std::string_view cellOpen = "<c r=\"";
    static constexpr std::string_view cellClose = "</c>";
    static constexpr std::string_view valueOpen = "<v>";
    static constexpr std::string_view valueClose = "</v>";
};

// Writes the rows with the markup given (RowMarkup or PlainRowMarkup), each row into the room `bound` says it
// may take.
template <class Markup>
void WriteRows(const std::vector<Row>& rows, const Markup& markup, const RowMarkup& bound, std::string& out)
{
    // A page has thousands of cells: each row is written through a pointer into room made for it at once.
    for (const Row& row : rows) {
        const std::string& attributes = row.attributes.Get();
        const std::string_view trailer = row.trailer.View();
        // The text is made as long as the row can get, filled through the pointer and then cut to
        // what was written. Nothing else may be added to the text in between: it could move, and
        // the pointer would be left behind.
        const std::size_t most = bound.Most(row);
        const std::size_t start = out.size();
        out.resize(start + most);
        char* p = out.data() + start;
        const auto put = [&p](std::string_view text) {
            if (!text.empty()) {  // an empty view may have no data at all, which memcpy must not be given
                std::memcpy(p, text.data(), text.size());
                p += text.size();
            }
        };
        // The room for an int is taken as given here, so the values put this way have to fit 11
        // characters, as the lowest int with its sign just does.
        const auto putInt = [&p](long long value) { p = std::to_chars(p, p + kMaxInt, value).ptr; };
        put(markup.rowOpen);
        char rowText[kMaxInt] = {};
        // The digits are made once for a row and copied into each cell's reference: in row 12 the
        // cell of column 2 becomes B12.
        const std::size_t rowLength =
            static_cast<std::size_t>(std::to_chars(rowText, rowText + kMaxInt, row.number).ptr - rowText);
        // A row's number has at most seven digits (1,048,576 rows): copied eight bytes at once, into room made
        // for more.
        const auto putRow = [&]() {
            if (rowLength <= 8) {
                // The pointer moves on by the real length, so the spare bytes are overwritten by
                // what comes next. The buffer was filled with zeros, so none of the eight is read
                // unset.
                std::memcpy(p, rowText, 8);
                p += rowLength;
            } else {
                put(std::string_view(rowText, rowLength));
            }
        };
        putRow();
        *p++ = '"';
        put(attributes);
        if (row.cells.empty() && row.trailer.Empty()) {
            put("/>");
            out.resize(static_cast<std::size_t>(p - out.data()));
            continue;
        }
        *p++ = '>';
        for (const Cell& cell : row.cells) {
            put(markup.cellOpen);
            p += platform::PutColumnLetters(cell.column, p);
            putRow();
            *p++ = '"';
            if (cell.hasStyle) {
                put(" s=\"");
                putInt(cell.style);
                *p++ = '"';
            }
            // Shared strings are the common case and skip the search through the type table.
            if (cell.type == CellType::SharedString) {
                put(" t=\"s\"");
            } else if (cell.type != CellType::None) {
                put(" t=\"");
                put(TypeText(cell.type));
                *p++ = '"';
            }
            put(cell.Attributes());
            // An index from 0 up takes precedence over the content. That is why Load and the
            // setters clear the one when they set the other.
            if (cell.sharedString >= 0) {
                *p++ = '>';
                put(markup.valueOpen);
                putInt(cell.sharedString);
                put(markup.valueClose);
                put(markup.cellClose);
            } else if (cell.Content().empty()) {
                put("/>");
            } else {
                *p++ = '>';
                put(cell.Content());
                put(markup.cellClose);
            }
        }
        put(trailer);
        put(markup.rowClose);
        // Drops the room that was not used, so the next row starts right after this one.
        out.resize(static_cast<std::size_t>(p - out.data()));
    }
}

}  // namespace

void Worksheet::SerializeRows(std::string& out) const
{
    // Made for unprefixed sheets as well, since it also gives the bound for each row.
    const RowMarkup markup(m_prefix);
    if (m_prefix.empty()) {
        WriteRows(m_rows, PlainRowMarkup{}, markup, out);
    } else {
        WriteRows(m_rows, markup, markup, out);
    }
}

namespace {

// Leaves the tag open, without its closing bracket, so that a further attribute can still be put
// in after it. AppendChildrenAndEnd closes it.
void AppendStartTag(std::string& out, const pugi::xml_node& node)
{
    out += '<';
    out += node.name();
    for (const pugi::xml_attribute attribute : node.attributes()) {
        AppendAttribute(out, attribute.name(), attribute.value());
    }
}

void AppendChildrenAndEnd(std::string& out, const pugi::xml_node& node)
{
    if (!node.first_child()) {
        out += "/>";
        return;
    }
    out += '>';
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        AppendNode(out, child);
    }
    out += "</";
    out += node.name();
    out += '>';
}

}  // namespace

// Makes the pieces Serialize puts together. It writes to the frame, which other sheets may share,
// so it is called for the sheets one after another before any of them is serialized; WritePackage
// does so. The first sheet of a shared frame does the work and the others return at once.
void Worksheet::PrepareSerialize()
{
    Frame& frame = *m_frame;
    if (frame.split) {
        return;
    }
    // The frame is written element by element and cut where the per-sheet values go: into the start tags of
    // the dimension and the first sheet view, and inside sheetData. The places are found by the tree, so
    // nothing the template holds can be taken for one of them.
    std::string current;
    // Ends the current piece and notes what goes after it, so there is always one piece more than
    // there are slots once the last is added.
    const auto cut = [&](Frame::Slot slot) {
        frame.pieces.push_back(std::move(current));
        current.clear();
        frame.slots.push_back(slot);
    };
    const pugi::xml_node root = Root();
    const pugi::xml_node dimension = FrameChild("dimension");
    const pugi::xml_node views = FrameChild("sheetViews");
    const pugi::xml_node firstView = ChildByLocalName(views, "sheetView");
    const pugi::xml_node sheetData = FrameChild("sheetData");
    bool declared = false;
    for (pugi::xml_node node = frame.doc.first_child(); node; node = node.next_sibling()) {
        declared = declared || node.type() == pugi::node_declaration;
        // A declaration, comments and the like outside the root element are kept where they are.
        if (node != root) {
            AppendNode(current, node);
            continue;
        }
        if (!declared) {
            current += "<?xml version=\"1.0\"?>";  // what the document would get written whole
        }
        AppendStartTag(current, root);
        current += '>';
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            // The start tag is cut before its end, as in <dimension followed by the range and then
            // "/>". With no such element the node is null, equals no child, and the frame gets no
            // slot for it.
            if (child == dimension) {
                AppendStartTag(current, child);
                cut(Frame::Slot::Dimension);
                AppendChildrenAndEnd(current, child);
            } else if (child == views && firstView) {
                AppendStartTag(current, child);
                current += '>';
                for (pugi::xml_node view = child.first_child(); view; view = view.next_sibling()) {
                    if (view == firstView) {
                        // Only the first view is cut open; it is the one Load took the selection
                        // from.
                        AppendStartTag(current, view);
                        cut(Frame::Slot::Selected);
                        AppendChildrenAndEnd(current, view);
                    } else {
                        AppendNode(current, view);
                    }
                }
                current += "</";
                current += child.name();
                current += '>';
            } else if (child == sheetData) {
                AppendStartTag(current, child);
                current += '>';
                // Load emptied the element, so the start and end tags are all there is to write
                // around the rows.
                cut(Frame::Slot::SheetData);
                current += "</";
                current += child.name();
                current += '>';
            } else {
                AppendNode(current, child);
            }
        }
        current += "</";
        current += root.name();
        current += '>';
    }
    // The text after the last slot. Serialize counts on it being there, also when it would be
    // empty.
    frame.pieces.push_back(std::move(current));
    frame.split = true;
}

// Counts uses, not different strings: ten cells with the same index count as ten. WritePackage
// adds these up over the sheets for the shared string table.
std::int64_t Worksheet::SharedStringCells() const
{
    std::int64_t count = 0;
    for (const Row& row : m_rows) {
        for (const Cell& cell : row.cells) {
            count += cell.type == CellType::SharedString ? 1 : 0;
        }
    }
    return count;
}

// Puts the pieces and this sheet's values together by turns. PrepareSerialize has to have run
// since the last change to the frame, or there are no pieces to write. The sheet and its frame are
// only read here, so sheets that share a frame can be made at the same time.
std::string Worksheet::Serialize() const
{
    const Frame& frame = *m_frame;
    std::string out;
    std::size_t frameSize = 0;
    for (const std::string& piece : frame.pieces) {
        frameSize += piece.size();
    }
    // Room for the most the rows can take, made at once: the part is not moved as it grows (unless the
    // dimension or view attributes put in are longer than a range's name usually is).
    constexpr std::size_t kSlotsMost = 64;
    const RowMarkup markup(m_prefix);
    std::size_t rowsMost = 0;
    for (const Row& row : m_rows) {
        rowsMost += markup.Most(row);
    }
    out.reserve(frameSize + kSlotsMost + rowsMost);
    for (std::size_t i = 0; i < frame.slots.size(); ++i) {
        out += frame.pieces[i];
        switch (frame.slots[i]) {
        case Frame::Slot::Dimension:
            // After cells were added, or put in order while loading, the range from the part may
            // no longer hold, so it is worked out from the cells.
            if (m_cellsModified) {
                const auto used = UsedRange();
                AppendAttribute(out, "ref", used ? RangeName(*used) : "A1");
            } else if (m_dimension) {
                AppendAttribute(out, "ref", *m_dimension);
            }
            break;
        case Frame::Slot::Selected:
            // A view that had no such attribute, and whose selection was never changed, is written
            // without one again.
            if (m_tabSelected) {
                AppendAttribute(out, "tabSelected", *m_tabSelected);
            }
            break;
        case Frame::Slot::SheetData: SerializeRows(out); break;
        }
    }
    out += frame.pieces.back();
    return out;
}

}  // namespace fyllark::workbook
