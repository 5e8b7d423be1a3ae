#include "preview/Pagination.h"

#include "platform/TextCase.h"

namespace fyllark::preview {

bool IsLocationRow(const PreviewTable& table, int row)
{
    return row >= 1 && row < table.RowCount() && table.Background(row, 0) == LocationRowColor;
}

bool IsNamedLocationRow(const PreviewTable& table, int row)
{
    return IsLocationRow(table, row) && !table.Text(row, 0).empty();
}

bool IsUnnamedLocationRow(const PreviewTable& table, int row)
{
    return IsLocationRow(table, row) && table.Text(row, 0).empty();
}

bool IsPageEndRow(const PreviewTable& table, int row)
{
    if (row < 1 || row >= table.RowCount()) {
        return false;
    }
    return table.Background(row, 0) == PageEndColor || table.Picture(row, 0) == CellPicture::PageBreak;
}

bool IsEmptyRow(const PreviewTable& table, int row)
{
    const int used = table.UsedColumns(row);
    for (int col = 0; col < used; ++col) {
        if (!platform::TrimSpaces(table.Text(row, col)).empty()) {
            return false;
        }
    }
    return true;
}

void ClearPageEndMarks(PreviewTable& table)
{
    for (int row = 1; row < table.RowCount(); ++row) {
        const Colorref background = table.Background(row, 0);
        if (background == PageEndColor) {
            table.SetBackground(row, 0, row, 0, WindowBackgroundColor);
        } else if (background != LocationRowColor || (table.Picture(row, 0) != CellPicture::PageBreak &&
                                                      table.Picture(row, 1) != CellPicture::PageBreak)) {
            continue;
        }
        // Column 1 too: a column inserted in front moves the mark there.
        table.SetPicture(row, 0, CellPicture::Blank);
        table.SetPicture(row, 1, CellPicture::Blank);
    }
}

void MarkPageEnd(PreviewTable& table, int row)
{
    const int last = table.ColCount() - 1;
    table.SetPicture(row, 0, CellPicture::PageBreak);
    if (table.Background(row, 0) == LocationRowColor) {
        table.SetBackground(row, 1, row, last, PageEndColor);
    } else {
        table.SetBackground(row, 0, row, last, PageEndColor);
    }
}

void MarkPageEnds(PreviewTable& table, std::int32_t rowsPerPage)
{
    // count: the rows of the current page so far plus the row that opened it (its location row,
    // or the last row of the page before). Until the first location row the heading stands in for
    // that row: data rows at the top of the table fill the first page just as generation fills it,
    // rowsPerPage of them.
    std::int64_t count = 1;
    for (int row = 1; row < table.RowCount(); ++row) {
        if (IsLocationRow(table, row)) {
            if (row > 1) {
                MarkPageEnd(table, row - 1);
            }
            count = 0;
        }
        if (count == rowsPerPage) {
            MarkPageEnd(table, row);
            count = 0;
        }
        ++count;
    }
}

bool CanInsertManualPageBreak(const PreviewTable& table, int row)
{
    if (row < 1 || row >= table.RowCount()) {
        return false;
    }
    if (table.Background(row - 1, 0) == LocationRowColor) {
        return false;
    }
    const Colorref background = table.Background(row, 0);
    return background == kStandardColor || background == WindowBackgroundColor;
}

RowAction DoubleClickAction(const PreviewTable& table, int row)
{
    if (row < 1) {
        return RowAction::None;
    }
    if (IsNamedLocationRow(table, row)) {
        return RowAction::DeleteLocation;
    }
    if (CanInsertManualPageBreak(table, row)) {
        return RowAction::InsertManualPageBreak;
    }
    if (IsUnnamedLocationRow(table, row)) {
        return RowAction::RemoveManualPageBreak;
    }
    return RowAction::None;
}

std::vector<PreviewTable::RowHandle> DeleteLocation(PreviewTable& table, int row)
{
    const int rows = table.RowCount();
    if (row < 1 || row >= rows) {
        return {};
    }
    // The rows that go one by one: this one, then every following row with an empty column 0
    // up to the last row, then the last row too when its column 0 is empty. Removed in one step
    // so that a large group costs one move of the row index.
    int end = row + 1;
    while (end < rows - 1 && table.Text(end, 0).empty()) {
        ++end;
    }
    if (end == rows - 1 && table.Text(end, 0).empty()) {
        ++end;
    }
    return table.TakeRows(row, end - row);
}

void InsertManualPageBreak(PreviewTable& table, int row)
{
    if (!table.InsertRow(row)) {
        return;
    }
    table.SetBackground(row, 0, row, table.ColCount() - 1, LocationRowColor);
}

}  // namespace fyllark::preview
