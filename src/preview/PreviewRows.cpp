/*
 * Adds trimmed rows to a preview table and strips blank rows and "/2" endings from it.
 */
#include "preview/PreviewRows.h"

#include "platform/TextCase.h"
#include "preview/Pagination.h"

namespace fyllark::preview {

namespace {

constexpr std::string_view kSlashTwo = "/2";

}  // namespace

int AddPreviewRow(PreviewTable& table, std::vector<std::string_view>& fields, int rowIndex, Colorref colour)
{
    // Brings the table to rowIndex rows so that the appended row gets that index.
    if (rowIndex != table.RowCount()) {
        table.SetRowCount(rowIndex);
    }
    // Narrows the views in the caller's own vector, so the caller sees the trimmed fields
    // afterwards.
    for (std::string_view& field : fields) {
        if (!field.empty() && (field.front() == ' ' || field.back() == ' ')) {
            field = platform::TrimSpaces(field);
        }
    }
    table.AppendRow(fields, colour);
    return table.RowCount();
}

void CleanupEmptyRows(PreviewTable& table)
{
    table.RemoveRowsIf([&table](int row) { return IsEmptyRow(table, row); });
}

void CleanupSlashTwo(PreviewTable& table)
{
    for (int row = 1; row < table.RowCount(); ++row) {
        const int used = table.UsedColumns(row);
        for (int col = 1; col < used; ++col) {
            const std::string_view text = table.Text(row, col);
            // Tested once per cell: "A/2/2" becomes "A/2", and a lone "/2" becomes empty, which
            // can leave a row blank for CleanupEmptyRows.
            if (text.ends_with(kSlashTwo)) {
                table.SetText(row, col, text.substr(0, text.size() - kSlashTwo.size()));
            }
        }
    }
}

}  // namespace fyllark::preview
