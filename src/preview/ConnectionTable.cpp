/*
 * Decides whether a preview table gets an extra first column and inserts it.
 */
#include "preview/ConnectionTable.h"

#include "platform/TextCase.h"

namespace fyllark::preview {

bool ShouldAdjustConnectionTable(bool sectionPresent, std::string_view reportId, bool onRequest)
{
    return (sectionPresent || onRequest) &&
           (platform::EqualsIgnoreCase(reportId, kConnectionTableReportId) || onRequest);
}

void InsertConnectionTableColumn(PreviewTable& table)
{
    const int last = table.ColCount();
    table.SetColCount(last + 1);
    table.MoveColumn(last, 0);
    // Row 0 is skipped as the heading. The former first column is now column 1, so each row's
    // colour, and a location's name, are fetched from there.
    for (int row = 1; row < table.RowCount(); ++row) {
        const Colorref background = table.Background(row, 1);
        table.SetBackground(row, 0, row, 0, background);
        if (background == LocationRowColor) {
            table.SetText(row, 0, table.Text(row, 1));
            table.SetText(row, 1, {});
        }
    }
}

}  // namespace fyllark::preview
