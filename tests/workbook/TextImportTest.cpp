/*
 * Imports tab-separated text as workbooks and checks which fields stay text and which are stored
 * as numbers. The tests open a file in a temporary directory through Workbook::OpenText and read
 * cells by one-based row and column. The first also saves the workbook and inspects its XML, since
 * cell text alone does not show how a cell is stored.
 */
#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "support/TempDir.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {
namespace {

using fyllark::testing::TempDir;
using testing::ParseXmlPart;
using testing::ReadParts;

TEST(TextImport, FieldsOfTheFirstTwentyColumnsStayText)
{
    TempDir dir;
    // Windows-1252, CR LF, two tabs in a row, and a 21st column that is read the general way.
    std::string line2 = "\t00123\t1/2\t=A1\t\t1E3";
    // The leading tab leaves column 1 empty and puts 1E3 in column 6, so the filler runs from c7
    // to c20 and 0042 lands in column 21.
    for (int column = 7; column <= 20; ++column) {
        line2 += "\tc" + std::to_string(column);
    }
    line2 += "\t0042\tabc";
    const auto path = dir.WriteFile("krdk_report.txt", "% +A01 V\xE4rmecentral\r\n" + line2 + "\r\n");
    auto imported = Workbook::OpenText(path);
    ASSERT_TRUE(imported) << imported.GetError().message;
    Workbook& book = imported.Value();
    EXPECT_EQ(book.SheetName(0), "krdk_report");
    EXPECT_EQ(book.CellText(0, 1, 1).Value(), "% +A01 Värmecentral");
    const char* const expected[] = {"", "00123", "1/2", "=A1", "", "1E3"};
    for (int column = 1; column <= 6; ++column) {
        EXPECT_EQ(book.CellText(0, 2, column).Value(), expected[column - 1]) << column;
    }
    EXPECT_EQ(book.CellText(0, 2, 21).Value(), "0042");
    EXPECT_EQ(book.CellText(0, 2, 22).Value(), "abc");
    // The closing CR LF adds no content: the row after it reads as empty text, not as an error.
    EXPECT_EQ(book.CellText(0, 3, 1).Value(), "");

    // Our own reader opens the saved result: text cells as strings in the text format, the number as a number.
    ASSERT_TRUE(book.SaveAs(dir.Path() / "out.xlsx"));
    auto reread = Workbook::Open(dir.Path() / "out.xlsx");
    ASSERT_TRUE(reread) << reread.GetError().message;
    EXPECT_EQ(reread->CellText(0, 2, 2).Value(), "00123");
    const auto parts = ReadParts(dir.Path() / "out.xlsx");
    auto sheet = ParseXmlPart(parts.at("xl/worksheets/sheet1.xml"));
    const pugi::xml_node row = sheet->document_element().child("sheetData").find_child_by_attribute("row", "r", "2");
    EXPECT_STREQ(row.find_child_by_attribute("c", "r", "B2").attribute("t").value(), "s");
    EXPECT_STREQ(row.find_child_by_attribute("c", "r", "B2").attribute("s").value(), "1");
    // U is column 21: a cell without a t attribute holds a number, although its text reads 0042
    // above.
    EXPECT_FALSE(row.find_child_by_attribute("c", "r", "U2").attribute("t"));
    auto styles = ParseXmlPart(parts.at("xl/styles.xml"));
    // Style indexes count from zero, so s="1" on B2 means the second xf; 49 is the built-in text
    // format.
    EXPECT_EQ(styles->document_element().child("cellXfs").first_child().next_sibling().attribute("numFmtId").as_int(),
              49);
}

TEST(TextImport, ConsecutiveDelimitersCanBeMerged)
{
    TempDir dir;
    TextImportOptions options;
    // Three tabs then count as one and b is in column 2; kept apart, they would put it in column
    // 4.
    options.consecutiveDelimiter = true;
    auto imported = Workbook::OpenText(dir.WriteFile("r.txt", "a\t\t\tb\n"), options);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->CellText(0, 1, 2).Value(), "b");
}

TEST(TextImport, AMissingFileIsReported)
{
    TempDir dir;
    auto imported = Workbook::OpenText(dir.Path() / "saknas.txt");
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.GetError().kind, ErrorKind::NotFound);
    EXPECT_NE(imported.GetError().message.find("saknas.txt"), std::string::npos);
}

}  // namespace
}  // namespace fyllark::workbook
