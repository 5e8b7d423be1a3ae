#include "preview/PreviewRows.h"

#include "platform/TextCase.h"

namespace fyllark::preview {

namespace {

constexpr std::string_view kSlashTwo = "/2";

}  // namespace

int AddPreviewRow(PreviewTable& table, std::vector<std::string_view>& fields, int rowIndex, Colorref colour)
{
    if (rowIndex != table.RowCount()) {
        table.SetRowCount(rowIndex);
    }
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
    const int cols = table.ColCount();
    table.RemoveRowsIf([&table, cols](int row) {
        for (int col = 0; col < cols; ++col) {
            if (!platform::TrimSpaces(table.Text(row, col)).empty()) {
                return false;
            }
        }
        return true;
    });
}

void CleanupSlashTwo(PreviewTable& table)
{
    for (int row = 1; row < table.RowCount(); ++row) {
        for (int col = 1; col < table.ColCount(); ++col) {
            const std::string_view text = table.Text(row, col);
            if (text.ends_with(kSlashTwo)) {
                table.SetText(row, col, text.substr(0, text.size() - kSlashTwo.size()));
            }
        }
    }
}

}  // namespace fyllark::preview
