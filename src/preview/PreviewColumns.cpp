/*
 * Fits, aligns and paints the columns of a preview table, reading widths, captions and row colours
 * from the table itself and keeping no state between calls.
 */
#include "preview/PreviewColumns.h"

#include <cmath>

#include "platform/TextCase.h"

namespace fyllark::preview {

void LayoutPreviewColumns(PreviewTable& table)
{
    // Capped first because the other columns share what column 0 leaves: with grid 9000, column 0
    // cut from 1200 to 800 and five columns, each gets 8200 / 4 = 2050.
    if (table.ColumnWidth(0) > kLocationColumnMaxWidth) {
        table.SetColumnWidth(0, kLocationColumnMaxWidth);
    }
    // Returning here also keeps the share below from dividing by zero.
    if (table.ColCount() == 1) {
        table.SetColumnWidth(0, table.GridWidth() - kSingleColumnMargin);
        return;
    }
    const double share =
        static_cast<double>(table.GridWidth() - table.ColumnWidth(0)) / static_cast<double>(table.ColCount() - 1);
    // Nearest twip, halves to even, as the integer conversion the layout was made with rounds.
    const int width = static_cast<int>(std::nearbyint(share));
    for (int col = 1; col < table.ColCount(); ++col) {
        table.SetColumnWidth(col, width);
    }
}

void AlignColumnsLeft(PreviewTable& table)
{
    for (int col = 0; col < table.ColCount(); ++col) {
        table.SetAlignment(col, ColumnAlignment::Left);
    }
}

void MarkColumns(PreviewTable& table)
{
    const int rows = table.RowCount();
    const int cols = table.ColCount();
    if (rows <= 1) {
        return;
    }
    for (int col = 1; col < cols; ++col) {
        const bool skipped = platform::TrimSpaces(table.Text(0, col)) == kSkipCaption;
        table.SetBackground(1, col, rows - 1, col, skipped ? MarkedColumnColor : WindowBackgroundColor);
    }
    // Must follow the column pass, which paints over location rows too; that pass skips column 0,
    // so it still tells the row kind.
    for (int row = 1; row < rows; ++row) {
        if (table.Background(row, 0) == LocationRowColor) {
            table.SetBackground(row, 1, row, cols - 1, LocationRowColor);
        }
    }
}

}  // namespace fyllark::preview
