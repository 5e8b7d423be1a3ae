/*
 * Holds the preview grid as a list of row records plus a row order that says which record stands
 * at which table row, so inserting, removing or putting back rows moves indexes and no cells. Cell
 * text lies in byte segments, either adopted file buffers or edit segments that grow by appending,
 * and rows refer to it by offset. An appended line can stay packed, as one line plus its field
 * ends, until a cell change unpacks it into text references and styles. Backgrounds come from
 * cell, rest-of-row and column layers, and stamps from one clock decide which layer is newest.
 * Cutting the table to its heading releases the text and cells of the report rows.
 */
#include "preview/PreviewTable.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "platform/TextCase.h"

namespace fyllark::preview {

namespace {

// The least capacity a segment gets when it grows, so that a run of short edits does not
// reallocate for each one.
constexpr std::size_t kFirstEditCapacity = std::size_t{64} * 1024;

}  // namespace

// Takes over a filled buffer. Capacity equals size, so a non-empty Append here would move the
// bytes to a new buffer.
PreviewTable::Segment::Segment(std::unique_ptr<char[]> bytes, std::size_t size)
    : m_data(std::move(bytes)), m_size(size), m_capacity(size)
{
}

// True when the whole text lies in the segment. The length is compared with the bytes left after
// p, so no sum can overflow: in a segment of 10 bytes, p at offset 8 with length 2 is inside, with
// length 3 it is not.
bool PreviewTable::Segment::Contains(const char* p, std::size_t length) const
{
    if (!m_data || p == nullptr) {
        return false;
    }
    // Pointers into different buffers have no defined order under the built-in operators;
    // std::less_equal gives them a total one.
    const std::less_equal<const char*> le;
    const char* begin = m_data.get();
    const char* end = begin + m_size;
    return le(begin, p) && le(p, end) && length <= static_cast<std::size_t>(end - p);
}

// Adds text at the end and returns its offset. Growing replaces the buffer, so pointers and views
// into the segment end there, while offsets stay good. Capacity stops at kMaxSegmentBytes, so the
// caller has to know that the text fits below it.
std::uint32_t PreviewTable::Segment::Append(std::string_view text)
{
    const std::size_t offset = m_size;
    if (m_size + text.size() > m_capacity) {
        // Doubles, but never goes below the first capacity or below what the text needs: 100,000
        // bytes into an empty segment give a capacity of 100,000, while 10 bytes give 65,536.
        std::size_t capacity = std::max(kFirstEditCapacity, m_capacity * 2);
        capacity = std::min(std::max(capacity, m_size + text.size()), kMaxSegmentBytes);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0) {
            std::memcpy(grown.get(), m_data.get(), m_size);
        }
        // Copy the text before the old buffer goes, in case it lies there.
        if (!text.empty()) {
            std::memcpy(grown.get() + m_size, text.data(), text.size());
        }
        m_data = std::move(grown);
        m_capacity = capacity;
    } else if (!text.empty()) {
        std::memcpy(m_data.get() + m_size, text.data(), text.size());
    }
    m_size += text.size();
    return static_cast<std::uint32_t>(offset);
}

// Sets up the smallest table: one column and one heading row. The heading is physical row 0 and
// stays first in the row order. Palette slot 0 is the standard colour, which is why a style of 0
// can mean unpainted elsewhere.
PreviewTable::PreviewTable()
{
    m_segments.emplace_back();
    m_palette.push_back(kStandardColor);
    m_paletteIndex.emplace(kStandardColor, Style{0});
    m_columns.emplace_back();
    m_rows.emplace_back();
    m_rowOrder.push_back(0);
}

// The upper bits of the cell index choose the block and the lower bits the place in it.
// AllocateCells keeps a row's cells within one block, so the pointer can be indexed across the
// whole row. Not for packed rows, whose index belongs to the end blocks.
PreviewTable::TextRef* PreviewTable::TextsOf(const Row& row) const
{
    return m_blocks[row.cells >> kBlockShift].text.get() + (row.cells & (kBlockCells - 1));
}

PreviewTable::Style* PreviewTable::StylesOf(const Row& row) const
{
    return m_blocks[row.cells >> kBlockShift].style.get() + (row.cells & (kBlockCells - 1));
}

// Hands out count adjoining cells by moving a mark forward; single runs are not given back. The
// cells are uninitialised, so the caller must write each text and style. count may not exceed
// kBlockCells, since a run has to fit in one block.
std::uint32_t PreviewTable::AllocateCells(std::size_t count)
{
    if (count == 0) {
        return 0;
    }
    std::uint64_t first = m_usedCells;
    std::uint64_t block = first >> kBlockShift;
    // A run that would cross a block boundary starts at the next block and the tail is left
    // unused: with 3 cells left, a request for 5 begins at the first cell of the following block.
    if ((first & (kBlockCells - 1)) + count > kBlockCells) {
        ++block;
        first = block << kBlockShift;
    }
    if (block >= m_blocks.size()) {
        // Cell indexes are 32-bit.
        if (block > (std::uint64_t{0xFFFFFFFFu} >> kBlockShift)) {
            throw std::bad_alloc();
        }
        m_blocks.push_back({std::make_unique_for_overwrite<TextRef[]>(kBlockCells),
                            std::make_unique_for_overwrite<Style[]>(kBlockCells)});
    }
    m_usedCells = first + count;
    return static_cast<std::uint32_t>(first);
}

// The counterpart of AllocateCells for the field ends of packed rows, with its own blocks and
// mark. While a row is packed, its cells index points here instead of into m_blocks.
std::uint32_t PreviewTable::AllocateEnds(std::size_t count)
{
    if (count == 0) {
        return 0;
    }
    std::uint64_t first = m_usedEnds;
    std::uint64_t block = first >> kBlockShift;
    if ((first & (kBlockCells - 1)) + count > kBlockCells) {
        ++block;
        first = block << kBlockShift;
    }
    if (block >= m_endBlocks.size()) {
        if (block > (std::uint64_t{0xFFFFFFFFu} >> kBlockShift)) {
            throw std::bad_alloc();
        }
        m_endBlocks.push_back(std::make_unique_for_overwrite<std::uint16_t[]>(kBlockCells));
    }
    m_usedEnds = first + count;
    return static_cast<std::uint32_t>(first);
}

std::uint16_t* PreviewTable::EndsOf(const Row& row) const
{
    return m_endBlocks[row.cells >> kBlockShift].get() + (row.cells & (kBlockCells - 1));
}

// Ends count from the start of the line, and a field starts one byte after the end before it. For
// ab, tab, c the ends are 2 and 4, so column 1 starts at 3 and has length 1. Spaces are still in
// the stored line and are dropped at each read.
std::string_view PreviewTable::PackedText(const Row& row, std::size_t col) const
{
    const std::uint16_t* ends = EndsOf(row);
    const std::size_t start = col == 0 ? 0 : ends[col - 1] + std::size_t{1};
    const char* line = m_segments[row.segment].Data() + row.base;
    const std::string_view text(line + start, ends[col] - start);
    // Most fields have no spaces around them: those are not searched for their ends.
    if (!text.empty() && text.front() != ' ' && text.back() != ' ') {
        return text;
    }
    return platform::TrimSpaces(text);
}

// Turns a packed row into one with its own cells; other rows are left as they are. No text is
// copied: each reference points at the trimmed bytes already in the segment. The packed copy is
// kept for reading, because row.cells switches to the other kind of block halfway through.
void PreviewTable::Unpack(std::uint32_t physical)
{
    const Row packed = m_rows[physical];
    if (!packed.packed) {
        return;
    }
    Row row = packed;
    row.packed = 0;
    row.cells = AllocateCells(row.width);
    row.capacity = row.width;
    if (row.width > 0) {
        TextRef* texts = TextsOf(row);
        Style* styles = StylesOf(row);
        const char* data = m_segments[row.segment].Data();
        for (std::size_t c = 0; c < row.width; ++c) {
            const std::string_view text = PackedText(packed, c);
            texts[c] = text.empty() ? TextRef{}
                                    : TextRef{static_cast<std::uint32_t>(text.data() - data),
                                              static_cast<std::uint32_t>(text.size())};
            styles[c] = PaletteAt(packed, physical, c);
        }
    }
    // The styles now include every column fill made so far, so the row counts as painted at the
    // current clock and only later fills may override it.
    row.stamp = m_clock;
    m_rows[physical] = row;
}

// Each paint gets a stamp higher than all before it. At the top of the range the stamps in use are
// first pressed together, which changes stored values, so a stamp must not be held in a local
// variable across this call.
PreviewTable::Stamp PreviewTable::NextStamp()
{
    if (m_clock == std::numeric_limits<Stamp>::max()) {
        RenumberStamps();
    }
    return ++m_clock;
}

// Replaces each stamp by its rank among those in use: 0, 7, 40 and 90 become 0, 1, 2 and 3, and
// the clock goes on from its own rank. A stamp field must be both collected and renumbered here,
// or its comparisons with the others turn wrong.
void PreviewTable::RenumberStamps()
{
    // Only the order of the stamps matters: number the ones in use 0, 1, 2, ...
    std::vector<Stamp> used;
    used.reserve(2 * m_rows.size() + m_columns.size() + 3);
    // Zero is always in the list, so that a stamp of 0, older than any paint, stays 0.
    used.push_back(0);
    used.push_back(m_clock);
    used.push_back(m_lastColumnFill);
    for (const Row& row : m_rows) {
        used.push_back(row.stamp);
        used.push_back(row.restStamp);
    }
    for (const Column& column : m_columns) {
        used.push_back(column.fillStamp);
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    const auto renumber = [&used](Stamp& stamp) {
        stamp = static_cast<Stamp>(std::lower_bound(used.begin(), used.end(), stamp) - used.begin());
    };
    renumber(m_clock);
    renumber(m_lastColumnFill);
    for (Row& row : m_rows) {
        renumber(row.stamp);
        renumber(row.restStamp);
    }
    for (Column& column : m_columns) {
        renumber(column.fillStamp);
    }
}

bool PreviewTable::Valid(int row, int col) const
{
    return row >= 0 && row < RowCount() && col >= 0 && col < ColCount();
}

// The heading always remains, so the count is at least 1. Growing adds blank rows. Shrinking to
// more than one row only shortens the row order and keeps the records, so handles from TakeRows
// stay usable; shrinking to one discards the records, and older handles no longer name their rows.
void PreviewTable::SetRowCount(int rows)
{
    rows = std::max(rows, 1);
    if (rows == RowCount()) {
        return;
    }
    if (rows == 1) {
        // Everything but the heading goes, and with it the cells and segments the report rows used.
        const Row old = m_rows[0];
        std::vector<TextRef> texts;
        std::vector<Style> styles;
        Segment fresh;
        // The heading's texts and styles are copied out before the blocks and segments holding
        // them are cleared. They can be read as cells because AppendTrimmedRow alone makes packed
        // rows, and the heading is not one of its rows.
        if (old.width > 0) {
            const Segment& segment = m_segments[old.segment];
            const TextRef* oldTexts = TextsOf(old);
            const Style* oldStyles = StylesOf(old);
            for (std::size_t c = 0; c < old.width; ++c) {
                const TextRef ref = oldTexts[c];
                texts.push_back(ref.length == 0
                                    ? TextRef{}
                                    : TextRef{fresh.Append({segment.Data() + ref.offset, ref.length}), ref.length});
                styles.push_back(oldStyles[c]);
            }
        }
        m_blocks.clear();
        m_usedCells = 0;
        m_endBlocks.clear();
        m_usedEnds = 0;
        Row heading = old;
        heading.segment = 0;
        heading.stamp = 0;
        heading.restStamp = 0;
        heading.capacity = heading.width;
        heading.cells = AllocateCells(heading.width);
        if (heading.width > 0) {
            std::copy(texts.begin(), texts.end(), TextsOf(heading));
            std::copy(styles.begin(), styles.end(), StylesOf(heading));
        }
        m_rows = {heading};
        m_rows.shrink_to_fit();
        // The copied heading text becomes segment 0, and both segment indexes go back to it since
        // they point into this list. Adopted file buffers are freed here, ending all views into
        // them.
        m_segments.clear();
        m_segments.push_back(std::move(fresh));
        m_editSegment = 0;
        m_lastSegment = 0;
        // Column fills do not colour physical row 0, so clearing them leaves the heading's look
        // unchanged. Widths, alignments and heading fonts are kept.
        for (Column& column : m_columns) {
            column.fill = 0;
            column.fillStamp = 0;
            column.fillRows = 0;
        }
        m_clock = 0;
        m_lastColumnFill = 0;
        m_rowOrder = {0};
        m_rowOrder.shrink_to_fit();
        ClampCursor();
        return;
    }
    if (rows < RowCount()) {
        m_rowOrder.resize(static_cast<std::size_t>(rows));
        ClampCursor();
        return;
    }
    while (RowCount() < rows) {
        m_rowOrder.push_back(AppendPhysicalRow(m_editSegment));
    }
}

// Narrowing also cuts the stored width and the painted rest of every record, including rows taken
// out of the table. Without that, going from 10 columns to 4 and back to 10 would bring the old
// texts and colours of columns 4 to 9 back. Packed rows can be cut too, as their ends are read
// from the left.
void PreviewTable::SetColCount(int cols)
{
    cols = std::clamp(cols, 1, kMaxColumns);
    if (cols < ColCount()) {
        m_columns.resize(static_cast<std::size_t>(cols));
        const auto limit = static_cast<std::uint16_t>(cols);
        for (Row& row : m_rows) {
            row.width = std::min(row.width, limit);
            row.restEnd = std::min(row.restEnd, limit);
        }
        return;
    }
    m_columns.resize(static_cast<std::size_t>(cols));
}

// Returns a view into the row's segment, not a copy. It lasts until that segment grows or the
// table is cut to its heading. A cell outside the table or beyond the stored width reads as empty.
std::string_view PreviewTable::Text(int row, int col) const
{
    if (!Valid(row, col)) {
        return {};
    }
    const Row& stored = m_rows[Physical(row)];
    if (static_cast<std::size_t>(col) >= stored.width) {
        return {};
    }
    if (stored.packed) {
        return PackedText(stored, static_cast<std::size_t>(col));
    }
    const TextRef ref = TextsOf(stored)[col];
    if (ref.length == 0) {
        return {};
    }
    return {m_segments[stored.segment].Data() + ref.offset, ref.length};
}

// An upper bound for scanning a row: cells from here on are empty, though cells before it may be
// empty as well.
int PreviewTable::UsedColumns(int row) const
{
    if (row < 0 || row >= RowCount()) {
        return 0;
    }
    return std::min<int>(m_rows[Physical(row)].width, ColCount());
}

// Finds the segment holding all of text, or -1 when it lies outside the table's own memory.
int PreviewTable::SegmentOf(std::string_view text) const
{
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i].Contains(text.data(), text.size())) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Returns a segment with room for bytes more, starting a new one when the current is too full.
// Older segments stay because rows still refer to them. The list may be reallocated, so references
// to a Segment do not survive this call.
std::uint32_t PreviewTable::EditSegment(std::size_t bytes)
{
    if (m_segments[m_editSegment].Room() < bytes) {
        m_segments.emplace_back();
        m_editSegment = static_cast<std::uint32_t>(m_segments.size() - 1);
    }
    return m_editSegment;
}

// A row has one segment number for all its texts, so new text can go into the edit segment only if
// the others move there too. The row must be unpacked. Room is asked for the present texts plus
// extra, so the whole row and the coming text end up in the same segment. The old bytes are left
// behind unused.
void PreviewTable::RelocateRow(std::uint32_t physical, std::size_t extra)
{
    Row& row = m_rows[physical];
    TextRef* texts = row.width > 0 ? TextsOf(row) : nullptr;
    std::size_t bytes = extra;
    for (std::size_t c = 0; c < row.width; ++c) {
        bytes += texts[c].length;
    }
    const std::uint32_t target = EditSegment(bytes);
    const std::uint32_t source = row.segment;
    if (source == target) {
        return;
    }
    for (std::size_t c = 0; c < row.width; ++c) {
        TextRef& ref = texts[c];
        if (ref.length > 0) {
            const char* from = m_segments[source].Data() + ref.offset;
            ref.offset = m_segments[target].Append({from, ref.length});
        }
    }
    row.segment = target;
}

// Widening and unpacking come before the cell reference is taken, since both may give the row new
// cells. Clearing a cell drops its reference and leaves the bytes. Clearing one beyond the stored
// width does nothing, so it costs no cells.
void PreviewTable::SetText(int row, int col, std::string_view text)
{
    if (!Valid(row, col)) {
        return;
    }
    const std::uint32_t physical = Physical(row);
    const auto column = static_cast<std::size_t>(col);
    if (column >= m_rows[physical].width) {
        if (text.empty()) {
            return;
        }
        Widen(physical, column + 1);
    }
    Unpack(physical);
    TextRef& ref = TextsOf(m_rows[physical])[column];
    if (text.empty()) {
        ref = {};
        return;
    }
    text = text.substr(0, kMaxSegmentBytes);
    const Segment& own = m_segments[m_rows[physical].segment];
    // A shortened text costs no bytes: a cell at offset 40 holding 12/2, set to its own first two
    // characters, becomes offset 40, length 2.
    if (own.Contains(text.data(), text.size())) {
        // Bytes of the row's own segment (a trimmed or shortened text, a text of another cell of
        // the row): referenced, never rewritten, so sharing them is safe.
        ref = {static_cast<std::uint32_t>(text.data() - own.Data()), static_cast<std::uint32_t>(text.size())};
        return;
    }
    // Declared outside the branch because text may refer to it until the final Append.
    std::string copy;
    if (SegmentOf(text) >= 0) {
        // Appending may move the segment the text lies in.
        copy.assign(text);
        text = copy;
    }
    // After this the row's segment is the edit segment and the text fits, so the offset returned
    // by Append belongs to the segment the row names.
    if (m_rows[physical].segment != m_editSegment || m_segments[m_editSegment].Room() < text.size()) {
        RelocateRow(physical, text.size());
    }
    TextsOf(m_rows[physical])[column] = {m_segments[m_editSegment].Append(text),
                                         static_cast<std::uint32_t>(text.size())};
}

// Finds the colour shown at a cell. The base is the cell's style, or the row's rest colour when
// the cell is not stored or the row is packed; a column fill wins only if its stamp is strictly
// newer. The heading takes no column fill.
PreviewTable::Style PreviewTable::PaletteAt(const Row& row, std::uint32_t physical, std::size_t col) const
{
    Style base = 0;
    Stamp baseStamp = 0;
    if (col < row.width && !row.packed) {
        base = static_cast<Style>(StylesOf(row)[col] & kPaletteMask);
        baseStamp = row.stamp;
    } else if (col < row.restEnd) {
        base = row.rest;
        baseStamp = row.restStamp;
    }
    const Column& column = m_columns[col];
    // The row limit is needed because a cell with no paint of its own has stamp 0. With a fill at
    // stamp 7 when 100 records existed, such a cell in record 120 would pass the stamp test, but
    // 120 is not below 100 and it keeps the standard colour.
    if (column.fillStamp > baseStamp && physical >= 1 && physical < column.fillRows) {
        return column.fill;
    }
    return base;
}

// Writes newer column fills into the stored styles, then raises the row's stamp. This has to come
// before a row is painted or widened: one stamp covers all its cells, and raising it alone would
// hide those fills in the cells not painted. The rest colour has its own stamp and is left alone.
void PreviewTable::Materialize(std::uint32_t physical)
{
    Row& row = m_rows[physical];
    if (row.stamp >= m_lastColumnFill) {
        return;
    }
    if (physical != 0 && row.width > 0 && !row.packed) {
        Style* styles = StylesOf(row);
        for (std::size_t c = 0; c < row.width; ++c) {
            const Column& column = m_columns[c];
            if (column.fillStamp > row.stamp && physical < column.fillRows) {
                styles[c] = static_cast<Style>((styles[c] & ~kPaletteMask) | column.fill);
            }
        }
    }
    row.stamp = m_clock;
}

// Extends the stored cells to width, at most the column count, without changing how the row looks.
// With capacity 4 and width 5 wanted, 8 cells are allocated, if there are that many columns; the
// old cells are abandoned.
void PreviewTable::Widen(std::uint32_t physical, std::size_t width)
{
    width = std::min(width, m_columns.size());
    if (width <= m_rows[physical].width) {
        return;
    }
    Unpack(physical);
    Materialize(physical);
    Row& row = m_rows[physical];
    if (width > row.capacity) {
        // Doubling, so that filling a row column by column stays linear.
        const std::size_t capacity =
            std::min(m_columns.size(), std::max<std::size_t>(width, std::size_t{2} * row.capacity));
        const std::uint32_t cells = AllocateCells(capacity);
        if (row.width > 0) {
            const Row moved{cells, row.width, static_cast<std::uint16_t>(capacity)};
            std::copy_n(TextsOf(row), row.width, TextsOf(moved));
            std::copy_n(StylesOf(row), row.width, StylesOf(moved));
        }
        row.cells = cells;
        row.capacity = static_cast<std::uint16_t>(capacity);
    }
    TextRef* texts = TextsOf(row);
    Style* styles = StylesOf(row);
    // The row's width is raised only after this loop, so PaletteAt still takes the colour from the
    // rest and column layers instead of from cells not yet written.
    for (std::size_t c = row.width; c < width; ++c) {
        texts[c] = {};
        styles[c] = PaletteAt(row, physical, c);
    }
    row.width = static_cast<std::uint16_t>(width);
}

// Paints columns col1 to col2 of one record; pictures stay. The row is unpacked and brought up to
// date first, so that the single new stamp is right for its unpainted cells as well.
void PreviewTable::PaintRow(std::uint32_t physical, std::size_t col1, std::size_t col2, Style index)
{
    const Stamp stamp = NextStamp();
    Unpack(physical);
    Materialize(physical);
    if (col2 >= m_rows[physical].width) {
        Row& row = m_rows[physical];
        // The shortcut needs the paint to join the stored cells, as the rest has one colour. With
        // 3 stored cells and 10 columns, painting 1 to 9 sets cells 1 and 2 and a rest for 3 to 9.
        // Painting 5 to 9 would wrongly colour 3 and 4, so the row is widened instead.
        if (col1 <= row.width && col2 == m_columns.size() - 1) {
            // The paint reaches past the stored cells to the last column: one store for all of them.
            row.rest = index;
            row.restStamp = stamp;
            row.restEnd = static_cast<std::uint16_t>(m_columns.size());
        } else {
            Widen(physical, col2 + 1);
        }
    }
    Row& row = m_rows[physical];
    const std::size_t last = std::min<std::size_t>(col2 + 1, row.width);
    if (col1 < last) {
        Style* styles = StylesOf(row);
        for (std::size_t c = col1; c < last; ++c) {
            styles[c] = static_cast<Style>((styles[c] & ~kPaletteMask) | index);
        }
    }
    row.stamp = stamp;
}

Colorref PreviewTable::Background(int row, int col) const
{
    if (!Valid(row, col)) {
        return kStandardColor;
    }
    const std::uint32_t physical = Physical(row);
    return m_palette[PaletteAt(m_rows[physical], physical, static_cast<std::size_t>(col))];
}

// Gives the palette index of a colour, adding the colour when new. A full palette is compacted
// first, which can renumber it, so an index from an earlier call must already be stored in a row
// or column, not held by the caller.
PreviewTable::Style PreviewTable::StyleFor(Colorref colour)
{
    if (const auto found = m_paletteIndex.find(colour); found != m_paletteIndex.end()) {
        return found->second;
    }
    if (m_palette.size() == kMaxPalette) {
        CompactPalette();
    }
    if (m_palette.size() == kMaxPalette) {
        // So many colours at once cannot come from this program; fall back to the standard one.
        return 0;
    }
    const auto index = static_cast<Style>(m_palette.size());
    m_palette.push_back(colour);
    m_paletteIndex.emplace(colour, index);
    return index;
}

// Drops colours no longer used and renumbers the rest in order: with slots 0, 2 and 4 of five in
// use, they become 0, 1 and 2. Rows taken out of the table count as users, so they keep their
// colours when put back. Packed rows have no styles and contribute their rest colour only.
void PreviewTable::CompactPalette()
{
    std::vector<bool> used(m_palette.size(), false);
    // Slot 0 is kept even when unused, because the standard colour is assumed to be there.
    used[0] = true;
    for (const Row& row : m_rows) {
        if (row.width > 0 && !row.packed) {
            std::for_each_n(StylesOf(row), row.width, [&used](Style style) { used[style & kPaletteMask] = true; });
        }
        used[row.rest] = true;
    }
    for (const Column& column : m_columns) {
        used[column.fill] = true;
    }
    std::vector<Style> remap(m_palette.size(), 0);
    std::vector<Colorref> palette;
    m_paletteIndex.clear();
    for (std::size_t i = 0; i < m_palette.size(); ++i) {
        if (used[i]) {
            remap[i] = static_cast<Style>(palette.size());
            m_paletteIndex.emplace(m_palette[i], remap[i]);
            palette.push_back(m_palette[i]);
        }
    }
    for (Row& row : m_rows) {
        if (row.width > 0 && !row.packed) {
            std::for_each_n(StylesOf(row), row.width, [&remap](Style& style) {
                style = static_cast<Style>((style & ~kPaletteMask) | remap[style & kPaletteMask]);
            });
        }
        row.rest = remap[row.rest];
    }
    for (Column& column : m_columns) {
        column.fill = remap[column.fill];
    }
    m_palette = std::move(palette);
}

// Clips the rectangle to the table and does nothing if it is empty. A range covering all report
// rows is recorded per column, so its cost does not depend on the number of rows; smaller ranges
// are painted row by row.
void PreviewTable::SetBackground(int row1, int col1, int row2, int col2, Colorref colour)
{
    row1 = std::max(row1, 0);
    col1 = std::max(col1, 0);
    row2 = std::min(row2, RowCount() - 1);
    col2 = std::min(col2, ColCount() - 1);
    if (row1 > row2 || col1 > col2) {
        return;
    }
    const Style index = StyleFor(colour);
    const auto first = static_cast<std::size_t>(col1);
    const auto last = static_cast<std::size_t>(col2);
    if (row1 <= 1 && row2 == RowCount() - 1 && row2 >= 1) {
        // All report rows at once: one store per column, which every physical row but the heading
        // takes (rows no longer in the table included, which nobody reads).
        const Stamp stamp = NextStamp();
        for (std::size_t col = first; col <= last; ++col) {
            Column& column = m_columns[col];
            column.fill = index;
            column.fillStamp = stamp;
            column.fillRows = static_cast<std::uint32_t>(m_rows.size());
        }
        // Materialize compares row stamps with this to see whether a row still has a column fill
        // to take in.
        m_lastColumnFill = stamp;
        // Column fills pass over physical row 0, so a range that includes the heading paints it
        // separately.
        if (row1 == 0) {
            PaintRow(0, first, last, index);
        }
        return;
    }
    for (int row = row1; row <= row2; ++row) {
        PaintRow(Physical(row), first, last, index);
    }
}

// The picture sits in the style bits above the palette index, so column fills do not affect it.
// Packed rows have no styles and therefore no pictures.
CellPicture PreviewTable::Picture(int row, int col) const
{
    if (!Valid(row, col)) {
        return CellPicture::None;
    }
    const Row& stored = m_rows[Physical(row)];
    if (static_cast<std::size_t>(col) >= stored.width || stored.packed) {
        return CellPicture::None;
    }
    return static_cast<CellPicture>(StylesOf(stored)[col] >> kPictureShift);
}

// Changes the picture bits only and leaves the row's stamp, so the background is decided as
// before. Setting None beyond the stored cells returns early, as they already read as None.
void PreviewTable::SetPicture(int row, int col, CellPicture picture)
{
    if (!Valid(row, col)) {
        return;
    }
    const std::uint32_t physical = Physical(row);
    const auto column = static_cast<std::size_t>(col);
    if (column >= m_rows[physical].width) {
        if (picture == CellPicture::None) {
            return;
        }
        Widen(physical, column + 1);
    }
    Unpack(physical);
    Style& style = StylesOf(m_rows[physical])[column];
    style = static_cast<Style>((style & kPaletteMask) | (static_cast<Style>(picture) << kPictureShift));
}

// Adds a blank record without placing it; the caller enters the returned index into the row order.
// Its stamps start at the current clock, so column fills made earlier do not count as newer.
std::uint32_t PreviewTable::AppendPhysicalRow(std::uint32_t segment)
{
    Row row;
    row.segment = segment;
    row.stamp = m_clock;
    row.restStamp = m_clock;
    m_rows.push_back(row);
    return static_cast<std::uint32_t>(m_rows.size() - 1);
}

// Adds a row at the end, widening the table if needed and ignoring fields past kMaxColumns. When
// all non-empty fields lie in one segment the row refers to them there; otherwise they are copied
// to the edit segment. Empty fields have no say in this.
void PreviewTable::AppendRow(std::span<const std::string_view> fields, Colorref colour)
{
    if (fields.size() > static_cast<std::size_t>(kMaxColumns)) {
        fields = fields.first(static_cast<std::size_t>(kMaxColumns));
    }
    if (fields.size() > m_columns.size()) {
        SetColCount(static_cast<int>(fields.size()));
    }
    // Where the texts are: all in one segment of ours (a loaded file, most likely the segment of
    // the row before), or elsewhere.
    int segment = -1;
    for (const std::string_view field : fields) {
        if (field.empty()) {
            continue;
        }
        if (segment < 0) {
            segment = m_segments[m_lastSegment].Contains(field.data(), field.size()) ? static_cast<int>(m_lastSegment)
                                                                                     : SegmentOf(field);
            if (segment < 0) {
                AppendCopiedRow(fields, colour);
                return;
            }
        } else if (!m_segments[static_cast<std::size_t>(segment)].Contains(field.data(), field.size())) {
            AppendCopiedRow(fields, colour);
            return;
        }
    }
    // Stays in force when every field is empty. No base is needed then, as StoreRow stores none of
    // them.
    std::uint32_t rowSegment = m_editSegment;
    const char* base = nullptr;
    if (segment >= 0) {
        rowSegment = static_cast<std::uint32_t>(segment);
        m_lastSegment = rowSegment;
        base = m_segments[rowSegment].Data();
    }
    StoreRow(fields, rowSegment, base, {}, colour);
}

// Stores a row packed when its fields are consecutive pieces of one line in a segment, one byte
// apart. Otherwise the fields are trimmed here and go to AppendRow. Both ways read the same, since
// PackedText trims on reading.
void PreviewTable::AppendTrimmedRow(std::span<const std::string_view> fields, Colorref colour)
{
    if (fields.size() > static_cast<std::size_t>(kMaxColumns)) {
        fields = fields.first(static_cast<std::size_t>(kMaxColumns));
    }
    // One line of a segment of ours: every field starts one byte after the one before ends.
    const char* const line = fields.empty() ? nullptr : fields.front().data();
    bool packable = line != nullptr;
    for (std::size_t i = 1; packable && i < fields.size(); ++i) {
        packable = fields[i].data() == fields[i - 1].data() + fields[i - 1].size() + 1;
    }
    const std::size_t span =
        packable ? static_cast<std::size_t>(fields.back().data() + fields.back().size() - line) : 0;
    int segment = -1;
    // Field ends are 16-bit offsets from the line start, so a line longer than 65,535 bytes cannot
    // be packed.
    if (packable && span <= std::numeric_limits<std::uint16_t>::max()) {
        segment =
            m_segments[m_lastSegment].Contains(line, span) ? static_cast<int>(m_lastSegment) : SegmentOf({line, span});
    }
    if (segment < 0) {
        // The vector is a member so that its memory is reused from row to row. AppendRow reads its
        // fields from it and must not change it.
        m_scratchFields.assign(fields.begin(), fields.end());
        for (std::string_view& field : m_scratchFields) {
            field = platform::TrimSpaces(field);
        }
        AppendRow(m_scratchFields, colour);
        return;
    }
    if (fields.size() > m_columns.size()) {
        SetColCount(static_cast<int>(fields.size()));
    }
    const Style style = colour == kStandardColor ? Style{0} : StyleFor(colour);
    std::size_t width = fields.size();
    while (width > 0 && platform::TrimSpaces(fields[width - 1]).empty()) {
        --width;
    }
    m_lastSegment = static_cast<std::uint32_t>(segment);
    Row row;
    row.packed = 1;
    row.segment = m_lastSegment;
    row.base = static_cast<std::uint32_t>(line - m_segments[m_lastSegment].Data());
    row.stamp = m_clock;
    row.restStamp = m_clock;
    if (width > 0) {
        row.cells = AllocateEnds(width);
        row.width = static_cast<std::uint16_t>(width);
        std::uint16_t* ends = EndsOf(row);
        // For ab, tab, space, c, tab the three fields end at 2, 5 and 6. The last is blank and
        // dropped, so width is 2 and the ends 2 and 5 are stored.
        for (std::size_t c = 0; c < width; ++c) {
            ends[c] = static_cast<std::uint16_t>(fields[c].data() + fields[c].size() - line);
        }
    }
    // One value colours the whole row over the columns that exist now; columns added later show
    // the standard colour. A standard row needs no rest at all.
    if (style != 0) {
        row.rest = style;
        row.restEnd = static_cast<std::uint16_t>(m_columns.size());
    }
    m_rowOrder.push_back(static_cast<std::uint32_t>(m_rows.size()));
    m_rows.push_back(row);
}

// Shared end of AppendRow and AppendCopiedRow. References come ready in refs, one for each field,
// or are worked out from base, which must then be the start of the segment holding the non-empty
// fields.
void PreviewTable::StoreRow(std::span<const std::string_view> fields, std::uint32_t segment, const char* base,
                            std::span<const TextRef> refs, Colorref colour)
{
    const Style style = colour == kStandardColor ? Style{0} : StyleFor(colour);
    // Trailing empty fields are not stored: the row reads the same without them.
    std::size_t width = fields.size();
    while (width > 0 && fields[width - 1].empty()) {
        --width;
    }
    Row row;
    row.segment = segment;
    row.stamp = m_clock;
    row.restStamp = m_clock;
    if (width > 0) {
        row.cells = AllocateCells(width);
        row.width = static_cast<std::uint16_t>(width);
        row.capacity = row.width;
        TextRef* texts = TextsOf(row);
        for (std::size_t c = 0; c < width; ++c) {
            const std::string_view field = fields[c];
            if (!refs.empty()) {
                texts[c] = refs[c];
            } else if (field.empty()) {
                texts[c] = {};
            } else {
                texts[c] = {static_cast<std::uint32_t>(field.data() - base), static_cast<std::uint32_t>(field.size())};
            }
        }
        std::fill_n(StylesOf(row), width, style);
    }
    if (style != 0) {
        row.rest = style;
        row.restEnd = static_cast<std::uint16_t>(m_columns.size());
    }
    m_rowOrder.push_back(static_cast<std::uint32_t>(m_rows.size()));
    m_rows.push_back(row);
}

// The fields are joined before anything is appended, because some may lie in the edit segment and
// growing it would move them. A single append also keeps the row within one segment.
void PreviewTable::AppendCopiedRow(std::span<const std::string_view> fields, Colorref colour)
{
    std::string joined;
    for (const std::string_view field : fields) {
        joined.append(field);
    }
    if (joined.size() > kMaxSegmentBytes) {
        joined.resize(kMaxSegmentBytes);
    }
    const std::uint32_t rowSegment = EditSegment(joined.size());
    const std::uint32_t base = m_segments[rowSegment].Append(joined);
    std::vector<TextRef>& refs = m_scratchRefs;
    refs.assign(fields.size(), TextRef{});
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Offsets follow from the lengths: ab, an empty field and cde at base 100 give 100 with
        // length 2, an empty reference, and 102 with length 3. If the joined text was cut at the
        // segment limit, the field at the cut is shortened and later ones become empty.
        const std::size_t length = std::min(fields[i].size(), joined.size() - at);
        if (length > 0) {
            refs[i] = {static_cast<std::uint32_t>(base + at), static_cast<std::uint32_t>(length)};
        }
        at += length;
    }
    StoreRow(fields, rowSegment, nullptr, refs, colour);
}

// Puts a blank row before row, or at the end when row equals the row count. Position 0 is refused
// so that the heading stays first.
bool PreviewTable::InsertRow(int row)
{
    if (row < 1 || row > RowCount()) {
        return false;
    }
    const std::uint32_t physical = AppendPhysicalRow(m_editSegment);
    m_rowOrder.insert(m_rowOrder.begin() + row, physical);
    return true;
}

// Takes the row out of the order; its record and text remain until the table is cut to its
// heading.
bool PreviewTable::RemoveRow(int row)
{
    if (row < 1 || row >= RowCount()) {
        return false;
    }
    m_rowOrder.erase(m_rowOrder.begin() + row);
    ClampCursor();
    return true;
}

// Removes a range with one move of the row order. A first below 1 becomes 1 with the count
// unchanged, so 0 and 3 remove rows 1 to 3; a range past the end stops at the last row.
void PreviewTable::RemoveRows(int first, int count)
{
    first = std::max(first, 1);
    const int last = std::min(first + std::max(count, 0), RowCount());
    if (first >= last) {
        return;
    }
    m_rowOrder.erase(m_rowOrder.begin() + first, m_rowOrder.begin() + last);
    ClampCursor();
}

// The handles are record indexes. Rows taken out still follow column moves, column cuts and fills
// of all report rows, so they match the table's columns when put back.
std::vector<PreviewTable::RowHandle> PreviewTable::TakeRows(int first, int count)
{
    first = std::max(first, 1);
    const int last = std::min(first + std::max(count, 0), RowCount());
    if (first >= last) {
        return {};
    }
    std::vector<RowHandle> taken(m_rowOrder.begin() + first, m_rowOrder.begin() + last);
    RemoveRows(first, last - first);
    return taken;
}

// Every handle is checked before the first is inserted, so a refusal leaves the table unchanged.
// The heading's index 0 is refused. The caller gives each handle back once, because two entries
// with the same index would share one record.
bool PreviewTable::PutBackRows(int row, std::span<const RowHandle> rows)
{
    if (row < 1 || row > RowCount() || std::any_of(rows.begin(), rows.end(), [this](RowHandle handle) {
            return handle == 0 || handle >= m_rows.size();
        })) {
        return false;
    }
    m_rowOrder.insert(m_rowOrder.begin() + row, rows.begin(), rows.end());
    return true;
}

// Moves one column and shifts those between by one place, in all records including rows taken out.
// Stored cells and column settings turn the same way, so a cell keeps its relation to its column's
// fill.
void PreviewTable::MoveColumn(int from, int to)
{
    if (from < 0 || from >= ColCount() || to < 0 || to >= ColCount() || from == to) {
        return;
    }
    const auto f = static_cast<std::size_t>(from);
    const auto t = static_cast<std::size_t>(to);
    const std::size_t lo = std::min(f, t);
    const std::size_t hi = std::max(f, t);
    // With columns A B C D, moving 1 to 3 gives A C D B, and moving 3 to 1 gives A D B C.
    const auto rotate = [f, t](auto* cells) {
        if (f < t) {
            std::rotate(cells + f, cells + f + 1, cells + t + 1);
        } else {
            std::rotate(cells + t, cells + f, cells + f + 1);
        }
    };
    for (std::uint32_t physical = 0; physical < m_rows.size(); ++physical) {
        const std::size_t stored = m_rows[physical].width;
        const std::size_t restEnd = m_rows[physical].restEnd;
        if (lo >= stored && (restEnd <= lo || restEnd > hi)) {
            // The columns that move are all of the rest of the row or all beyond it.
            continue;
        }
        Unpack(physical);
        const Row row = m_rows[physical];
        const std::size_t width = row.width;
        // Storing one extra cell avoids widening the row all the way to the source column, which
        // would cost a full row of cells for every record.
        if (hi >= width && f > t && t < width) {
            // A column from beyond the stored cells comes in among them (a column inserted in front):
            // the row grows by one cell, showing what that column showed.
            const Style moved = PaletteAt(row, physical, f);
            Widen(physical, width + 1);
            Row& grown = m_rows[physical];
            TextRef* texts = TextsOf(grown);
            Style* styles = StylesOf(grown);
            std::copy_backward(texts + t, texts + width, texts + width + 1);
            std::copy_backward(styles + t, styles + width, styles + width + 1);
            texts[t] = {};
            styles[t] = moved;
            // If the rest reached past the source column, the shift stays inside it and its end
            // holds. Otherwise its columns move right by one: with 3 stored cells, a rest up to 5
            // and column 8 moved to 0, columns 3 and 4 become 4 and 5, and the end becomes 6.
            if (row.restEnd > f) {
                grown.restEnd = row.restEnd;
            } else {
                grown.restEnd = row.restEnd > width ? static_cast<std::uint16_t>(row.restEnd + 1) : 0;
            }
            continue;
        }
        // Every column in the moved range needs a stored cell before the cells can be rotated.
        Widen(physical, hi + 1);
        const Row& widened = m_rows[physical];
        rotate(TextsOf(widened));
        rotate(StylesOf(widened));
    }
    // The columns turn last, because PaletteAt and Materialize look up fills by the old positions
    // during the loop.
    const auto first = m_columns.begin();
    if (f < t) {
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else {
        std::rotate(first + to, first + from, first + from + 1);
    }
}

int PreviewTable::ColumnWidth(int col) const
{
    return col >= 0 && col < ColCount() ? m_columns[static_cast<std::size_t>(col)].width : 0;
}

void PreviewTable::SetColumnWidth(int col, int width)
{
    if (col >= 0 && col < ColCount()) {
        m_columns[static_cast<std::size_t>(col)].width = std::max(width, 0);
    }
}

ColumnAlignment PreviewTable::Alignment(int col) const
{
    return col >= 0 && col < ColCount() ? m_columns[static_cast<std::size_t>(col)].alignment : ColumnAlignment::General;
}

void PreviewTable::SetAlignment(int col, ColumnAlignment alignment)
{
    if (col >= 0 && col < ColCount()) {
        m_columns[static_cast<std::size_t>(col)].alignment = alignment;
    }
}

// One height applies to the whole table, whatever the row.
int PreviewTable::RowHeight(int /*row*/) const
{
    return m_rowHeight;
}

void PreviewTable::SetRowHeight(int height)
{
    m_rowHeight = std::max(height, 0);
}

bool PreviewTable::HeadingBold(int col) const
{
    return col >= 0 && col < ColCount() && m_columns[static_cast<std::size_t>(col)].headingBold;
}

int PreviewTable::HeadingFontSize(int col) const
{
    return col >= 0 && col < ColCount() ? m_columns[static_cast<std::size_t>(col)].headingFontSize
                                        : kDefaultHeadingFontSize;
}

void PreviewTable::SetHeadingFont(int col, bool bold, int size)
{
    if (col >= 0 && col < ColCount()) {
        m_columns[static_cast<std::size_t>(col)].headingBold = bold;
        m_columns[static_cast<std::size_t>(col)].headingFontSize = size;
    }
}

// Limits the cursor to the table's rows, with -1 as the lowest value.
void PreviewTable::SetCursorRow(int row)
{
    m_cursorRow = std::clamp(row, -1, RowCount() - 1);
}

// Called after rows go away. The cursor keeps its index, not its row, and is lowered only when it
// would lie past the last row.
void PreviewTable::ClampCursor()
{
    m_cursorRow = std::min(m_cursorRow, RowCount() - 1);
}

// Takes ownership of a text buffer as a new segment and returns its start, so that the caller can
// cut fields from it. It does not become the edit segment, so it is not appended to and the
// pointer holds until the table is cut to its heading. Bytes past kMaxSegmentBytes are not part of
// the segment.
char* PreviewTable::AdoptText(std::unique_ptr<char[]> bytes, std::size_t size)
{
    size = std::min(size, kMaxSegmentBytes);
    m_segments.emplace_back(std::move(bytes), size);
    return m_segments.back().Data();
}

// Sets capacity only; the row count does not change.
void PreviewTable::ReserveRows(std::size_t rows)
{
    m_rows.reserve(rows);
    m_rowOrder.reserve(rows);
}

// Counts reserved capacity, not the part in use. The palette lookup and the scratch vectors are
// left out, so the sum is an estimate.
std::size_t PreviewTable::AllocatedBytes() const
{
    std::size_t bytes = m_blocks.size() * kBlockCells * (sizeof(TextRef) + sizeof(Style));
    bytes += m_endBlocks.size() * kBlockCells * sizeof(std::uint16_t);
    bytes += m_rows.capacity() * sizeof(Row) + m_rowOrder.capacity() * sizeof(std::uint32_t);
    bytes += m_columns.capacity() * sizeof(Column) + m_palette.capacity() * sizeof(Colorref);
    for (const Segment& segment : m_segments) {
        bytes += segment.Capacity();
    }
    return bytes;
}

}  // namespace fyllark::preview
