#pragma once

#include <cstdint>
#include <vector>

#include "preview/PreviewTable.h"

namespace fyllark::preview {

// Row kinds, told by the background of column 0 as everywhere in the program.
bool IsLocationRow(const PreviewTable& table, int row);
bool IsNamedLocationRow(const PreviewTable& table, int row);
// A manual page break, or the unnamed location that opens a report.
bool IsUnnamedLocationRow(const PreviewTable& table, int row);
// Marked as the last row of a page: a data row painted PageEndColor, or a location row carrying
// the page-break mark.
bool IsPageEndRow(const PreviewTable& table, int row);
// A report row whose cells are all blank.
bool IsEmptyRow(const PreviewTable& table, int row);

// Removes the page-end marks of the last ShowPageBreaks.
void ClearPageEndMarks(PreviewTable& table);

// Marks the last row of every page for pages of rowsPerPage report rows, a location row starting
// a new page. Expects the marks to be cleared.
void MarkPageEnds(PreviewTable& table, std::int32_t rowsPerPage);

// A page-end mark on one row. A location row keeps its kind: its column 0 stays LocationRowColor
// and gets the mark, the other cells turn PageEndColor.
void MarkPageEnd(PreviewTable& table, int row);

// A manual page break may go before row: not the heading, not on or directly below a location
// row, and not on a row marked as a page end.
bool CanInsertManualPageBreak(const PreviewTable& table, int row);

enum class RowAction {
    None,
    DeleteLocation,
    InsertManualPageBreak,
    RemoveManualPageBreak,
};

// What a double-click on row does.
RowAction DoubleClickAction(const PreviewTable& table, int row);

// Removes the location at row with its rows, up to the next row with a non-empty column 0, and
// returns them so that they can be put back.
std::vector<PreviewTable::RowHandle> DeleteLocation(PreviewTable& table, int row);

// Inserts an unnamed location row before row.
void InsertManualPageBreak(PreviewTable& table, int row);

}  // namespace fyllark::preview
