/*
 * Checks the readable text made from a template definition, and that column names agree with the
 * reader that parses them. Items that were not set must show as "-" or "(no cell)" instead of as
 * zeros.
 */
#include "template/TemplateDefinitionText.h"

#include <gtest/gtest.h>

#include "template/CellAddress.h"

namespace fyllark::templates {
namespace {

TEST(ColumnName, RoundTripsThroughTheCellAddressReader)
{
    // 702 is ZZ, 26 + 26 * 26, so this covers every name of one or two letters.
    for (int column = 1; column <= 702; ++column) {
        const std::string name = ColumnName(static_cast<std::int16_t>(column));
        EXPECT_EQ(ParseCellAddress(name + "1").column, column) << name;
    }
    EXPECT_EQ(ColumnName(27), "AA");
    EXPECT_EQ(ColumnName(SkipColumn), "!");
}

TEST(TemplateDefinitionText, UndefinedItemsAreShownAsSuch)
{
    TemplateDefinition definition;
    definition.sheetNoCell = {2, 8};
    definition.startRow = 8;
    // Column 28 is AB, one past AA.
    definition.columnMap = {1, SkipColumn, 28};
    definition.headerFields = {HeaderField{"Rev", "A", 9, 3, ""}, HeaderField{}};
    const std::string text = TemplateDefinitionText(definition);
    EXPECT_NE(text.find("sheetNoCell: H2\nnextSheetCell: -\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rowsPerPage: -\ncolumnMap: A,!,AB\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  0: Rev -> C9 \"A\"\n  1: (no cell)\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace fyllark::templates
