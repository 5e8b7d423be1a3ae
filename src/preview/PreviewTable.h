#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fyllark::preview {

// Windows COLORREF, 0x00BBGGRR. 0 is the grid's standard colour.
using Colorref = std::uint32_t;

inline constexpr Colorref kStandardColor = 0;
inline constexpr Colorref LocationRowColor = 0xC0FFC0;   // light green: a location row
inline constexpr Colorref PageEndColor = 0xC0FFFF;       // light yellow: the last row of a page
inline constexpr Colorref MarkedColumnColor = 0xC0C0FF;  // light red: a column that is not transferred
// The system colour of window backgrounds in the grid's encoding (high bit: a system colour index).
inline constexpr Colorref WindowBackgroundColor = 0x80000005;

enum class CellPicture : std::uint8_t {
    None,
    PageBreak,  // the "Sidbryt" mark of a page-end row
    Blank,      // the empty picture put into a cell to remove a mark
};

enum class ColumnAlignment : std::uint8_t {
    General,
    Left,
    Center,
    Right,
};

// Twips.
inline constexpr int kDefaultColumnWidth = 1200;
inline constexpr int kDefaultRowHeight = 255;
inline constexpr int kDefaultGridWidth = 12795;  // the report view at design size, less its margin
inline constexpr int kDefaultHeadingFontSize = 8;

// The preview grid: row 0 is the heading row, column 0 the location column. Indexes start at 0
// and include the heading row; an empty preview has one row.
//
// Built so that its cost follows the cells an export really has, not rows x widest row: texts
// live in a few large byte segments (a loaded file is adopted as one segment and its cells point
// into it); each row keeps only the cells up to its last non-empty field, in pools of fixed blocks
// that never move, so appending a row touches only that row. A line as loaded keeps 2 bytes a
// cell (where its fields end); a row that is changed gets 8-byte references plus 2-byte styles
// (palette index and picture). Colours painted over whole rows or whole columns are kept
// once per row ("the rest of the row") and once per column, ordered by a paint counter, so that
// painting a column of a million rows or a row of thousands of columns costs one store. The row
// order is a vector of indexes, so inserting or removing a row moves 4 bytes per row. Readers get
// string_views into the segments; they stay valid until the table changes.
class PreviewTable {
public:
    // Row and column indexes are 16-bit signed numbers.
    static constexpr int kMaxColumns = 32'767;

    PreviewTable();

    int RowCount() const { return static_cast<int>(m_rowOrder.size()); }
    // Setting 1 removes every report row; more rows are appended empty with standard colours.
    void SetRowCount(int rows);
    int ColCount() const { return static_cast<int>(m_columns.size()); }
    // 1 .. kMaxColumns. New columns are empty with standard colours.
    void SetColCount(int cols);

    std::string_view Text(int row, int col) const;
    void SetText(int row, int col, std::string_view text);
    // Columns from this one on hold no text in the row (at most ColCount()); lets a walk over a
    // row's texts stop early.
    int UsedColumns(int row) const;

    Colorref Background(int row, int col) const;
    // Paints the rectangle row1..row2, col1..col2 (inclusive). Indexes outside the table are cut.
    void SetBackground(int row1, int col1, int row2, int col2, Colorref colour);

    CellPicture Picture(int row, int col) const;
    void SetPicture(int row, int col, CellPicture picture);

    // Appends a row holding fields[i] in column i, painted with colour; widens the table to
    // fields.size() columns when needed (fields beyond kMaxColumns are dropped). Texts that lie in
    // a segment of this table are referenced, not copied.
    void AppendRow(std::span<const std::string_view> fields, Colorref colour);
    // As AppendRow, each field without its leading and trailing spaces. Fields cut from one line
    // of an adopted text (one separator byte between them, as a loaded export gives them) are kept
    // as 2 bytes a cell until the row is changed.
    void AppendTrimmedRow(std::span<const std::string_view> fields, Colorref colour);
    // Inserts an empty row with standard colours before `row` (1 .. RowCount()).
    bool InsertRow(int row);
    bool RemoveRow(int row);
    // Removes rows first .. first + count - 1 in one step (first >= 1).
    void RemoveRows(int first, int count);
    // A row taken out of the table keeps its cells, so that it can be put back as it was (the
    // preview's undo). Handles stay valid until every report row is removed (SetRowCount(1)); a
    // row put back shows the paints of whole columns made while it was out.
    using RowHandle = std::uint32_t;
    // Removes rows first .. first + count - 1 as RemoveRows does and returns them, in order.
    std::vector<RowHandle> TakeRows(int first, int count);
    // Puts taken rows back before `row` (1 .. RowCount()), in the order given.
    bool PutBackRows(int row, std::span<const RowHandle> rows);
    // Removes every report row for which remove(row) is true; the predicate sees the table as it
    // was before the call. Returns the number of removed rows.
    template <class Predicate>
    int RemoveRowsIf(Predicate remove);

    // Moves a column, the cells of every row (heading included) going with it.
    void MoveColumn(int from, int to);

    int ColumnWidth(int col) const;
    void SetColumnWidth(int col, int width);
    ColumnAlignment Alignment(int col) const;
    void SetAlignment(int col, ColumnAlignment alignment);
    int RowHeight(int row) const;
    void SetRowHeight(int height);
    int GridWidth() const { return m_gridWidth; }
    void SetGridWidth(int width) { m_gridWidth = width; }

    // Font of a heading cell.
    bool HeadingBold(int col) const;
    int HeadingFontSize(int col) const;
    void SetHeadingFont(int col, bool bold, int size);

    // The selected row, -1 when none; kept within the table as rows go.
    int CursorRow() const { return m_cursorRow; }
    void SetCursorRow(int row);

    // Hands a block of text (normally a whole decoded export) to the table and returns where it
    // now lives; the caller may still rewrite those bytes in place before appending rows that
    // point into them. Texts are limited to kMaxSegmentBytes.
    char* AdoptText(std::unique_ptr<char[]> bytes, std::size_t size);
    void ReserveRows(std::size_t rows);

    // The memory the table holds for its cells, rows, columns and texts (capacity, not use).
    std::size_t AllocatedBytes() const;

    static constexpr std::size_t kMaxSegmentBytes = 0xFFFFFFFFu;

private:
    // Lets a test start the paint counter close to where it wraps.
    friend class PreviewTableClock;

    // Trivial, so that arrays of them are allocated without being written.
    struct TextRef {
        std::uint32_t offset;
        std::uint32_t length;
    };

    // A cell's style: palette index in the low 14 bits, picture in the top 2.
    using Style = std::uint16_t;
    static constexpr Style kPaletteMask = 0x3FFF;
    static constexpr int kPictureShift = 14;
    static constexpr std::size_t kMaxPalette = kPaletteMask + 1;
    // Paints are ordered by this counter; renumbered before it would wrap.
    using Stamp = std::uint32_t;

    // A physical row: its first `width` cells are stored; columns width .. restEnd - 1 have the
    // palette index `rest`, later columns the standard colour, unless a column's own paint is
    // later than the row's. Stored styles hold every paint up to `stamp`. A packed row (a line as
    // loaded) stores only where each field ends, from `base` in its segment, and no styles: all its
    // columns up to restEnd have `rest`.
    struct Row {
        std::uint32_t cells = 0;  // index of the first cell (or field end) in its pool
        std::uint16_t width = 0;
        std::uint16_t capacity : 15 = 0;
        std::uint16_t packed : 1 = 0;
        std::uint32_t segment = 0;  // where the texts of the row are
        std::uint32_t base = 0;     // a packed row's line in the segment
        std::uint16_t restEnd = 0;
        Style rest = 0;
        Stamp stamp = 0;
        Stamp restStamp = 0;
    };

    struct Column {
        int width = kDefaultColumnWidth;
        ColumnAlignment alignment = ColumnAlignment::General;
        bool headingBold = false;
        int headingFontSize = kDefaultHeadingFontSize;
        // A paint of every report row: applies to physical rows 1 .. fillRows - 1.
        Style fill = 0;
        Stamp fillStamp = 0;
        std::uint32_t fillRows = 0;
    };

    class Segment {
    public:
        Segment() = default;
        Segment(std::unique_ptr<char[]> bytes, std::size_t size);
        char* Data() const { return m_data.get(); }
        std::size_t Size() const { return m_size; }
        std::size_t Capacity() const { return m_capacity; }
        bool Contains(const char* p, std::size_t length) const;
        // Appends and returns the offset; the segment must have room (see Room).
        std::uint32_t Append(std::string_view text);
        std::size_t Room() const { return kMaxSegmentBytes - m_size; }

    private:
        std::unique_ptr<char[]> m_data;
        std::size_t m_size = 0;
        std::size_t m_capacity = 0;
    };

    // Cells in blocks of a fixed size that are never moved; a row's cells lie in one block.
    static constexpr int kBlockShift = 16;
    static constexpr std::uint32_t kBlockCells = std::uint32_t{1} << kBlockShift;
    static_assert(kMaxColumns <= static_cast<int>(kBlockCells));
    struct Block {
        std::unique_ptr<TextRef[]> text;
        std::unique_ptr<Style[]> style;
    };

    bool Valid(int row, int col) const;
    std::uint32_t Physical(int row) const { return m_rowOrder[static_cast<std::size_t>(row)]; }
    TextRef* TextsOf(const Row& row) const;
    Style* StylesOf(const Row& row) const;
    // Room for `count` cells in one block; returns the index of the first.
    std::uint32_t AllocateCells(std::size_t count);
    std::uint32_t AllocateEnds(std::size_t count);
    std::uint16_t* EndsOf(const Row& row) const;
    std::string_view PackedText(const Row& row, std::size_t col) const;
    // Turns a packed row into stored cells, showing the same.
    void Unpack(std::uint32_t physical);
    Stamp NextStamp();
    void RenumberStamps();
    Style StyleFor(Colorref colour);
    void CompactPalette();
    // The palette index of a cell that may or may not be stored.
    Style PaletteAt(const Row& row, std::uint32_t physical, std::size_t col) const;
    // Brings the stored styles of a row up to every column paint so far.
    void Materialize(std::uint32_t physical);
    // Stores the row's cells up to `width` (at most ColCount()), keeping what they show.
    void Widen(std::uint32_t physical, std::size_t width);
    void PaintRow(std::uint32_t physical, std::size_t col1, std::size_t col2, Style index);
    std::uint32_t AppendPhysicalRow(std::uint32_t segment);
    void AppendCopiedRow(std::span<const std::string_view> fields, Colorref colour);
    void StoreRow(std::span<const std::string_view> fields, std::uint32_t segment, const char* base,
                  std::span<const TextRef> refs, Colorref colour);
    // Index of a segment that holds the bytes, or -1.
    int SegmentOf(std::string_view text) const;
    // A segment for `bytes` more of edited text.
    std::uint32_t EditSegment(std::size_t bytes);
    // Copies the texts of a physical row into the edit segment, with room for `extra` more bytes.
    void RelocateRow(std::uint32_t physical, std::size_t extra);
    void ClampCursor();

    std::deque<Segment> m_segments;
    std::uint32_t m_editSegment = 0;
    std::uint32_t m_lastSegment = 0;  // where the last appended row's texts were
    std::vector<Block> m_blocks;
    std::uint64_t m_usedCells = 0;                              // next free cell of the pool
    std::vector<std::unique_ptr<std::uint16_t[]>> m_endBlocks;  // packed rows' field ends
    std::uint64_t m_usedEnds = 0;
    std::vector<Row> m_rows;                // by physical row; [0] is the heading
    std::vector<std::uint32_t> m_rowOrder;  // logical row -> physical row; [0] is the heading
    std::vector<Column> m_columns;          // in display order
    std::vector<Colorref> m_palette;
    std::unordered_map<Colorref, Style> m_paletteIndex;
    std::vector<TextRef> m_scratchRefs;  // AppendCopiedRow's, kept to spare an allocation per row
    std::vector<std::string_view> m_scratchFields;
    Stamp m_clock = 0;
    Stamp m_lastColumnFill = 0;  // stamp of the latest whole-column paint
    int m_rowHeight = kDefaultRowHeight;
    int m_gridWidth = kDefaultGridWidth;
    int m_cursorRow = -1;
};

template <class Predicate>
int PreviewTable::RemoveRowsIf(Predicate remove)
{
    std::vector<std::uint32_t> kept;
    kept.reserve(m_rowOrder.size());
    kept.push_back(m_rowOrder.front());
    for (int row = 1; row < RowCount(); ++row) {
        if (!remove(row)) {
            kept.push_back(Physical(row));
        }
    }
    const int removed = RowCount() - static_cast<int>(kept.size());
    m_rowOrder.swap(kept);
    ClampCursor();
    return removed;
}

}  // namespace fyllark::preview
