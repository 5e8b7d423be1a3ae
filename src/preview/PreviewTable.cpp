#include "preview/PreviewTable.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace fyllark::preview {

namespace {

constexpr std::size_t kFirstEditCapacity = std::size_t{64} * 1024;

}  // namespace

PreviewTable::Segment::Segment(std::unique_ptr<char[]> bytes, std::size_t size)
    : m_data(std::move(bytes)), m_size(size), m_capacity(size)
{
}

bool PreviewTable::Segment::Contains(const char* p, std::size_t length) const
{
    if (!m_data || p == nullptr) {
        return false;
    }
    const std::less_equal<const char*> le;
    const char* begin = m_data.get();
    const char* end = begin + m_size;
    return le(begin, p) && le(p, end) && length <= static_cast<std::size_t>(end - p);
}

std::uint32_t PreviewTable::Segment::Append(std::string_view text)
{
    const std::size_t offset = m_size;
    if (m_size + text.size() > m_capacity) {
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

PreviewTable::PreviewTable()
{
    m_segments.emplace_back();
    m_palette.push_back(kStandardColor);
    m_paletteIndex.emplace(kStandardColor, Style{0});
    EnsureRowCapacity(1);
    m_columns.push_back(NewColumn());
    AppendPhysicalRow(0);
    m_rowOrder.push_back(0);
}

PreviewTable::Column PreviewTable::NewColumn() const
{
    Column column;
    column.text = std::make_unique_for_overwrite<TextRef[]>(m_rowCapacity);
    column.style = std::make_unique_for_overwrite<Style[]>(m_rowCapacity);
    std::fill_n(column.text.get(), m_physicalRows, TextRef{});
    std::fill_n(column.style.get(), m_physicalRows, Style{0});
    return column;
}

void PreviewTable::EnsureRowCapacity(std::size_t rows)
{
    if (rows <= m_rowCapacity) {
        return;
    }
    // Grows by an eighth: rows inserted after a load are few, and the table may be huge.
    const std::size_t capacity = std::max({rows, m_rowCapacity + m_rowCapacity / 8, std::size_t{1024}});
    for (Column& column : m_columns) {
        auto text = std::make_unique_for_overwrite<TextRef[]>(capacity);
        std::copy_n(column.text.get(), m_physicalRows, text.get());
        column.text = std::move(text);
        auto style = std::make_unique_for_overwrite<Style[]>(capacity);
        std::copy_n(column.style.get(), m_physicalRows, style.get());
        column.style = std::move(style);
    }
    m_rowCapacity = capacity;
}

bool PreviewTable::Valid(int row, int col) const
{
    return row >= 0 && row < RowCount() && col >= 0 && col < ColCount();
}

void PreviewTable::SetRowCount(int rows)
{
    rows = std::max(rows, 1);
    if (rows == RowCount()) {
        return;
    }
    if (rows == 1) {
        // Everything but the heading goes, and with it the segments the report rows used.
        Segment fresh;
        std::vector<TextRef> heading;
        heading.reserve(m_columns.size());
        const Segment& old = m_segments[m_rowSegment[0]];
        for (const Column& column : m_columns) {
            const TextRef ref = column.text[0];
            if (ref.length == 0) {
                heading.push_back({});
            } else {
                heading.push_back({fresh.Append({old.Data() + ref.offset, ref.length}), ref.length});
            }
        }
        constexpr std::size_t kSmallCapacity = 1024;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            Column& column = m_columns[c];
            const Style headingStyle = column.style[0];
            column.text = std::make_unique_for_overwrite<TextRef[]>(kSmallCapacity);
            column.style = std::make_unique_for_overwrite<Style[]>(kSmallCapacity);
            column.text[0] = heading[c];
            column.style[0] = headingStyle;
        }
        m_physicalRows = 1;
        m_rowCapacity = kSmallCapacity;
        m_segments.clear();
        m_segments.push_back(std::move(fresh));
        m_editSegment = 0;
        m_lastSegment = 0;
        m_rowSegment = {0};
        m_rowSegment.shrink_to_fit();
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

void PreviewTable::SetColCount(int cols)
{
    cols = std::max(cols, 1);
    if (cols < ColCount()) {
        m_columns.resize(static_cast<std::size_t>(cols));
        return;
    }
    while (ColCount() < cols) {
        m_columns.push_back(NewColumn());
    }
}

std::string_view PreviewTable::Text(int row, int col) const
{
    if (!Valid(row, col)) {
        return {};
    }
    const std::uint32_t physical = Physical(row);
    const TextRef ref = m_columns[static_cast<std::size_t>(col)].text[physical];
    if (ref.length == 0) {
        return {};
    }
    return {m_segments[m_rowSegment[physical]].Data() + ref.offset, ref.length};
}

int PreviewTable::SegmentOf(std::string_view text) const
{
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i].Contains(text.data(), text.size())) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::uint32_t PreviewTable::EditSegment(std::size_t bytes)
{
    if (m_segments[m_editSegment].Room() < bytes) {
        m_segments.emplace_back();
        m_editSegment = static_cast<std::uint32_t>(m_segments.size() - 1);
    }
    return m_editSegment;
}

void PreviewTable::RelocateRow(std::uint32_t physical, std::size_t extra)
{
    std::size_t bytes = extra;
    for (const Column& column : m_columns) {
        bytes += column.text[physical].length;
    }
    const std::uint32_t target = EditSegment(bytes);
    const std::uint32_t source = m_rowSegment[physical];
    if (source == target) {
        return;
    }
    for (Column& column : m_columns) {
        TextRef& ref = column.text[physical];
        if (ref.length > 0) {
            const char* from = m_segments[source].Data() + ref.offset;
            ref.offset = m_segments[target].Append({from, ref.length});
        }
    }
    m_rowSegment[physical] = target;
}

void PreviewTable::SetText(int row, int col, std::string_view text)
{
    if (!Valid(row, col)) {
        return;
    }
    const std::uint32_t physical = Physical(row);
    TextRef& ref = m_columns[static_cast<std::size_t>(col)].text[physical];
    if (text.empty()) {
        ref = {};
        return;
    }
    text = text.substr(0, kMaxSegmentBytes);
    const Segment& own = m_segments[m_rowSegment[physical]];
    if (own.Contains(text.data(), text.size())) {
        // Bytes of the row's own segment (a trimmed or shortened text, a text of another cell of
        // the row): referenced, never rewritten, so sharing them is safe.
        ref = {static_cast<std::uint32_t>(text.data() - own.Data()), static_cast<std::uint32_t>(text.size())};
        return;
    }
    std::string copy;
    if (SegmentOf(text) >= 0) {
        // Appending may move the segment the text lies in.
        copy.assign(text);
        text = copy;
    }
    if (m_rowSegment[physical] != m_editSegment || m_segments[m_editSegment].Room() < text.size()) {
        RelocateRow(physical, text.size());
    }
    TextRef& moved = m_columns[static_cast<std::size_t>(col)].text[physical];
    moved = {m_segments[m_editSegment].Append(text), static_cast<std::uint32_t>(text.size())};
}

Colorref PreviewTable::Background(int row, int col) const
{
    if (!Valid(row, col)) {
        return kStandardColor;
    }
    const Style style = m_columns[static_cast<std::size_t>(col)].style[Physical(row)];
    return m_palette[style & kPaletteMask];
}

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

void PreviewTable::CompactPalette()
{
    std::vector<bool> used(m_palette.size(), false);
    used[0] = true;
    for (const Column& column : m_columns) {
        std::for_each_n(column.style.get(), m_physicalRows,
                        [&used](Style style) { used[style & kPaletteMask] = true; });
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
    for (Column& column : m_columns) {
        std::for_each_n(column.style.get(), m_physicalRows, [&remap](Style& style) {
            style = static_cast<Style>((style & ~kPaletteMask) | remap[style & kPaletteMask]);
        });
    }
    m_palette = std::move(palette);
}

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
    const auto paint = [index](Style& style) { style = static_cast<Style>((style & ~kPaletteMask) | index); };
    // All report rows at once: every physical row but the heading, including rows no longer in
    // the table, which nobody reads.
    const bool allReportRows = row1 <= 1 && row2 == RowCount() - 1;
    for (int col = col1; col <= col2; ++col) {
        Style* const styles = m_columns[static_cast<std::size_t>(col)].style.get();
        if (allReportRows) {
            if (row1 == 0) {
                paint(styles[0]);
            }
            std::for_each(styles + 1, styles + m_physicalRows, paint);
        } else {
            for (int row = row1; row <= row2; ++row) {
                paint(styles[Physical(row)]);
            }
        }
    }
}

CellPicture PreviewTable::Picture(int row, int col) const
{
    if (!Valid(row, col)) {
        return CellPicture::None;
    }
    const Style style = m_columns[static_cast<std::size_t>(col)].style[Physical(row)];
    return static_cast<CellPicture>(style >> kPictureShift);
}

void PreviewTable::SetPicture(int row, int col, CellPicture picture)
{
    if (!Valid(row, col)) {
        return;
    }
    Style& style = m_columns[static_cast<std::size_t>(col)].style[Physical(row)];
    style = static_cast<Style>((style & kPaletteMask) | (static_cast<Style>(picture) << kPictureShift));
}

std::uint32_t PreviewTable::AppendPhysicalRow(std::uint32_t segment)
{
    EnsureRowCapacity(m_physicalRows + 1);
    const auto physical = static_cast<std::uint32_t>(m_physicalRows);
    for (Column& column : m_columns) {
        column.text[physical] = TextRef{};
        column.style[physical] = 0;
    }
    ++m_physicalRows;
    m_rowSegment.push_back(segment);
    return physical;
}

void PreviewTable::AppendRow(std::span<const std::string_view> fields, Colorref colour)
{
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
    std::uint32_t rowSegment = m_editSegment;
    const char* base = nullptr;
    if (segment >= 0) {
        rowSegment = static_cast<std::uint32_t>(segment);
        m_lastSegment = rowSegment;
        base = m_segments[rowSegment].Data();
    }
    const Style style = colour == kStandardColor ? Style{0} : StyleFor(colour);
    EnsureRowCapacity(m_physicalRows + 1);
    const std::size_t physical = m_physicalRows;
    const std::size_t count = fields.size();
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        Column& column = m_columns[c];
        TextRef ref{};
        if (c < count && !fields[c].empty()) {
            ref = {static_cast<std::uint32_t>(fields[c].data() - base), static_cast<std::uint32_t>(fields[c].size())};
        }
        column.text[physical] = ref;
        column.style[physical] = style;
    }
    ++m_physicalRows;
    m_rowOrder.push_back(static_cast<std::uint32_t>(physical));
    m_rowSegment.push_back(rowSegment);
}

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
        const std::size_t length = std::min(fields[i].size(), joined.size() - at);
        if (length > 0) {
            refs[i] = {static_cast<std::uint32_t>(base + at), static_cast<std::uint32_t>(length)};
        }
        at += length;
    }
    const Style style = StyleFor(colour);
    EnsureRowCapacity(m_physicalRows + 1);
    const std::size_t physical = m_physicalRows;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        Column& column = m_columns[c];
        column.text[physical] = c < refs.size() ? refs[c] : TextRef{};
        column.style[physical] = style;
    }
    ++m_physicalRows;
    m_rowOrder.push_back(static_cast<std::uint32_t>(physical));
    m_rowSegment.push_back(rowSegment);
}

bool PreviewTable::InsertRow(int row)
{
    if (row < 1 || row > RowCount()) {
        return false;
    }
    const std::uint32_t physical = AppendPhysicalRow(m_editSegment);
    m_rowOrder.insert(m_rowOrder.begin() + row, physical);
    return true;
}

bool PreviewTable::RemoveRow(int row)
{
    if (row < 1 || row >= RowCount()) {
        return false;
    }
    m_rowOrder.erase(m_rowOrder.begin() + row);
    ClampCursor();
    return true;
}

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

void PreviewTable::MoveColumn(int from, int to)
{
    if (from < 0 || from >= ColCount() || to < 0 || to >= ColCount() || from == to) {
        return;
    }
    const auto first = m_columns.begin();
    if (from < to) {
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

void PreviewTable::SetCursorRow(int row)
{
    m_cursorRow = std::clamp(row, -1, RowCount() - 1);
}

void PreviewTable::ClampCursor()
{
    m_cursorRow = std::min(m_cursorRow, RowCount() - 1);
}

char* PreviewTable::AdoptText(std::unique_ptr<char[]> bytes, std::size_t size)
{
    size = std::min(size, kMaxSegmentBytes);
    m_segments.emplace_back(std::move(bytes), size);
    return m_segments.back().Data();
}

void PreviewTable::ReserveRows(std::size_t rows)
{
    EnsureRowCapacity(rows);
    m_rowSegment.reserve(rows);
    m_rowOrder.reserve(rows);
}

}  // namespace fyllark::preview
