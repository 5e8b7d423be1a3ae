/*
 * Renders a template definition as readable text without changing it. TemplateDefinitionText
 * writes its lines in a fixed order and passes cells to CellName and columns to ColumnName, so
 * that unset cells, skipped columns and out-of-range column numbers each get their own mark
 * instead of letters.
 */
#include "template/TemplateDefinitionText.h"

#include <sstream>

#include "platform/ColumnLetters.h"

namespace fyllark::templates {

namespace {

std::string CellName(const CellAddress& cell)
{
    if (cell.row == 0 && cell.column == 0) {
        return "-";
    }
    return ColumnName(cell.column) + std::to_string(cell.row);
}

}  // namespace

std::string ColumnName(std::int16_t column)
{
    if (column == SkipColumn) {
        return "!";
    }
    // 702 is ZZ (26 + 26 * 26), the last two-letter column. Numbers outside 1 to 702 are printed
    // as they are: 703 gives "#703".
    if (column < 1 || column > 702) {
        return "#" + std::to_string(column);
    }
    return platform::ColumnLetters(column);
}

std::string TemplateDefinitionText(const TemplateDefinition& definition)
{
    std::ostringstream out;
    out << "iniPath: " << definition.iniPath << '\n';
    out << "commonTab: " << definition.commonTab << '\n';
    out << "templateTab: " << definition.templateTab << '\n';
    out << "sheetNoCell: " << CellName(definition.sheetNoCell) << '\n';
    out << "nextSheetCell: " << CellName(definition.nextSheetCell) << '\n';
    out << "locationCell: " << CellName(definition.locationCell) << '\n';
    out << "startRow: " << definition.startRow << '\n';
    out << "endRow: " << definition.endRow << '\n';
    out << "rowsPerPage: ";
    // Both end rows count, so rows 10 to 40 give 31. Unless both rows are at least 1 there is no
    // page length to work out.
    if (definition.startRow >= 1 && definition.endRow >= 1) {
        out << (definition.endRow - definition.startRow + 1) << '\n';
    } else {
        out << "-\n";
    }
    out << "columnMap:";
    for (std::size_t i = 0; i < definition.columnMap.size(); ++i) {
        out << (i == 0 ? " " : ",") << ColumnName(definition.columnMap[i]);
    }
    out << '\n';
    out << "dynamicLength: " << (definition.dynamicLength ? "yes" : "no") << '\n';
    out << "headerFields: " << definition.headerFields.size() << '\n';
    for (std::size_t i = 0; i < definition.headerFields.size(); ++i) {
        const HeaderField& field = definition.headerFields[i];
        out << "  " << i << ": ";
        // Slots without a cell are still listed, so the printed number stays the slot index.
        if (field.row == 0 && field.column == 0) {
            out << "(no cell)\n";
            continue;
        }
        out << field.label << " -> " << CellName(CellAddress{field.row, field.column}) << " \"" << field.defaultText
            << "\"\n";
    }
    return out.str();
}

}  // namespace fyllark::templates
