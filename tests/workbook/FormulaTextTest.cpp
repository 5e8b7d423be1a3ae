/*
 * Checks the two text operations that keep formulas valid when a sheet gets another name: quoting
 * a name where needed, and replacing references to one sheet.
 */
#include <gtest/gtest.h>

#include "workbook/FormulaText.h"

namespace fyllark::workbook {
namespace {

TEST(FormulaText, SheetNamesAreQuotedWhenAFormulaNeedsIt)
{
    // Names that could be read as a number, a cell reference or a logical value are quoted, as are
    // names with other characters. An apostrophe inside is doubled.
    const std::pair<const char*, const char*> cases[] = {
        {"Page", "Page"},      {"Page_2.b", "Page_2.b"}, {"Page 2", "'Page 2'"},
        {"1", "'1'"},          {"001", "'001'"},         {"A1", "'A1'"},
        {"XFD1", "'XFD1'"},    {"R1C1", "'R1C1'"},       {"Ställverk", "'Ställverk'"},
        {"Kim's", "'Kim''s'"}, {"a-b", "'a-b'"},         {"TRUE", "'TRUE'"},
    };
    for (const auto& [name, quoted] : cases) {
        EXPECT_EQ(QuoteSheetName(name), quoted) << name;
    }
}

TEST(FormulaText, OnlyReferencesToTheSheetAreReplaced)
{
    // Case does not matter, but longer names, string literals, references to other workbooks and a
    // bare name without an exclamation mark stay untouched.
    const std::tuple<const char*, const char*> cases[] = {
        {"Data!$A$1:$H$40", "'Sida 2'!$A$1:$H$40"},
        {"'Data'!$1:$1,Data!$A:$A", "'Sida 2'!$1:$1,'Sida 2'!$A:$A"},
        {"data!A1+DATA!B2", "'Sida 2'!A1+'Sida 2'!B2"},
        {"Database!A1+MyData!A1", "Database!A1+MyData!A1"},
        {"\"Data!A1\"&Data!A1", "\"Data!A1\"&'Sida 2'!A1"},
        {"[1]Data!A1", "[1]Data!A1"},
        {"'[1]Data'!A1", "'[1]Data'!A1"},
        {"SUM(Data)", "SUM(Data)"},
    };
    for (const auto& [formula, expected] : cases) {
        EXPECT_EQ(ReplaceSheetReferences(formula, "Data", "Sida 2"), expected) << formula;
    }
    // The doubled apostrophe is undone before comparing, and Page needs no quotes.
    EXPECT_EQ(ReplaceSheetReferences("'Kim''s'!A1", "Kim's", "Page"), "Page!A1");
}

}  // namespace
}  // namespace fyllark::workbook
