/*
 * Checks the operations that change how a sheet looks: pasted row formats, cleared contents,
 * bottom borders, row breaks and column widths. The tests edit a workbook, save it to a temporary
 * directory and then inspect the raw XML of the saved parts, because styles, element order and
 * counters show only there. Rows and columns are counted from 1 in the calls, sheets from 0, so
 * sheet 1 in a call is sheet2.xml in the package.
 */
#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "support/TempDir.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {
namespace {

using fyllark::testing::SharedFixture;
using fyllark::testing::TempDir;
using testing::MakeZip;
using testing::ParseXmlPart;
using testing::Parts;
using testing::ReadParts;

// Records a failure but cannot end the calling test. The workbook is moved out of the result, so
// the caller owns it.
Workbook OpenOrFail(const std::filesystem::path& path)
{
    auto opened = Workbook::Open(path);
    EXPECT_TRUE(opened) << opened.GetError().message;
    return std::move(opened).Value();
}

// Finds the row by its number and not by its position, since a sheet may leave out empty rows. A
// row that is not there gives a null node, which the tests use to check for absence.
pugi::xml_node RowNode(const pugi::xml_document& sheet, int row)
{
    return sheet.document_element().child("sheetData").find_child_by_attribute("row", "r", std::to_string(row).c_str());
}

// Skips comments and other nodes that are not elements, so that neighbouring elements differ by
// exactly 1 in the index.
std::vector<std::string> ElementOrder(const pugi::xml_document& sheet)
{
    std::vector<std::string> order;
    for (pugi::xml_node child = sheet.document_element().first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            order.emplace_back(child.name());
        }
    }
    return order;
}

TEST(Formatting, RowFormatsArePastedOntoARangeOfRows)
{
    TempDir dir;
    Workbook book = OpenOrFail(SharedFixture("KABEL.xlsx"));
    // Written before the formats are pasted over row 8, so that the last check can show that
    // pasting leaves the text alone.
    ASSERT_TRUE(book.SetCellText(0, 8, 2, "kept"));
    ASSERT_TRUE(book.CopyRowFormats(0, 7, 8, 30));
    ASSERT_TRUE(book.SaveAs(dir.Path() / "out.xlsx"));
    const Parts original = ReadParts(SharedFixture("KABEL.xlsx"));
    const Parts written = ReadParts(dir.Path() / "out.xlsx");
    auto before = ParseXmlPart(original.at("xl/worksheets/sheet1.xml"));
    auto after = ParseXmlPart(written.at("xl/worksheets/sheet1.xml"));
    const pugi::xml_node source = RowNode(*before, 7);
    // The first, a middle and the last row of the target range 8 to 30. Row 31 is checked further
    // down to show that the range ends where it should.
    for (const int row : {8, 19, 30}) {
        SCOPED_TRACE(row);
        const pugi::xml_node target = RowNode(*after, row);
        ASSERT_TRUE(target);
        EXPECT_STREQ(target.attribute("ht").value(), source.attribute("ht").value());
        for (pugi::xml_node cell = source.child("c"); cell; cell = cell.next_sibling("c")) {
            // Keeps only the first character of the reference, so for B7 and row 19 the cell
            // looked up is B19. This holds for columns A to Z; a source cell in AA would be taken
            // for A.
            const std::string column(std::string_view(cell.attribute("r").value()).substr(0, 1));
            const pugi::xml_node pasted =
                target.find_child_by_attribute("c", "r", (column + std::to_string(row)).c_str());
            EXPECT_STREQ(pasted.attribute("s").value(), cell.attribute("s").value()) << column;
        }
    }
    EXPECT_FALSE(RowNode(*after, 31));
    EXPECT_EQ(OpenOrFail(dir.Path() / "out.xlsx").CellText(0, 8, 2).Value(), "kept");
}

TEST(Formatting, ClearContentsRemovesValuesAndFormulasNotStyles)
{
    TempDir dir;
    Workbook book = OpenOrFail(dir.WriteFile("f.xlsx", MakeZip(testing::FeaturePackage())));
    // The range is given as first row, first column, last row, last column, here A1:B3. C1 and A4
    // lie just outside it and must keep their texts.
    ASSERT_TRUE(book.ClearContents(0, CellRange{1, 1, 3, 2}));
    EXPECT_EQ(book.CellText(0, 1, 1).Value(), "");
    EXPECT_EQ(book.CellText(0, 3, 2).Value(), "");
    EXPECT_EQ(book.CellText(0, 1, 3).Value(), "Rich text");  // outside the range
    EXPECT_EQ(book.CellText(0, 4, 1).Value(), "inline");
    EXPECT_EQ(book.CellStyle(0, 1, 1).Value(), 1);
    ASSERT_TRUE(book.SaveAs(dir.Path() / "out.xlsx"));
    auto sheet = ParseXmlPart(ReadParts(dir.Path() / "out.xlsx").at("xl/worksheets/sheet1.xml"));
    const pugi::xml_node b3 = RowNode(*sheet, 3).find_child_by_attribute("c", "r", "B3");
    // The cell element has to stay because it carries the style, but without a value or formula
    // inside it, and without the type attribute that described the old value.
    EXPECT_TRUE(b3);
    EXPECT_FALSE(b3.first_child());
    EXPECT_FALSE(b3.attribute("t"));
}

TEST(Formatting, BottomBorderIsANewStyleThatKeepsTheRest)
{
    TempDir dir;
    Workbook book = OpenOrFail(dir.WriteFile("f.xlsx", MakeZip(testing::FeaturePackage())));
    ASSERT_TRUE(book.SetBottomBorder(0, CellRange{1, 1, 1, 5}, BorderWeight::Medium));
    // A1:B1 already has the medium line. If the same style were not found and reused, each call
    // would add another one and the counts below would grow.
    ASSERT_TRUE(book.SetBottomBorder(0, CellRange{1, 1, 1, 2}, BorderWeight::Medium));  // twice: nothing new
    const int styled = book.CellStyle(0, 1, 1).Value();
    EXPECT_NE(styled, 1);
    EXPECT_EQ(book.CellStyle(0, 1, 2).Value(), styled);  // same source style, same new style
    ASSERT_TRUE(book.SaveAs(dir.Path() / "out.xlsx"));

    auto styles = ParseXmlPart(ReadParts(dir.Path() / "out.xlsx").at("xl/styles.xml"));
    const pugi::xml_node xfs = styles->document_element().child("cellXfs");
    const pugi::xml_node borders = styles->document_element().child("borders");
    // A1:C1 had style 1; D1:E1 did not exist and got the border on the default style.
    EXPECT_EQ(xfs.attribute("count").as_int(), 6);
    EXPECT_EQ(borders.attribute("count").as_int(), 4);
    // A cell's style is a position counted from 0 in cellXfs, and borderId is one in borders, so
    // both lists are copied to vectors that can be indexed directly.
    std::vector<pugi::xml_node> xf;
    for (pugi::xml_node node = xfs.first_child(); node; node = node.next_sibling()) {
        xf.push_back(node);
    }
    std::vector<pugi::xml_node> border;
    for (pugi::xml_node node = borders.first_child(); node; node = node.next_sibling()) {
        border.push_back(node);
    }
    // Has to stop the test on a wrong size, as the next lines index the vector.
    ASSERT_EQ(xf.size(), 6u);
    const pugi::xml_node added = xf[static_cast<std::size_t>(styled)];
    for (const char* kept : {"numFmtId", "fontId", "fillId", "applyFont", "applyFill", "applyNumberFormat"}) {
        EXPECT_STREQ(added.attribute(kept).value(), xf[1].attribute(kept).value()) << kept;
    }
    // The new border must be a changed copy. Editing the template's border in place would also
    // redraw the other cells that share it.
    const pugi::xml_node newBorder = border[added.attribute("borderId").as_uint()];
    EXPECT_STREQ(newBorder.child("bottom").attribute("style").value(), "medium");
    EXPECT_STREQ(newBorder.child("bottom").child("color").attribute("rgb").value(), "FF0000FF");
    for (const char* side : {"left", "right", "top"}) {
        EXPECT_STREQ(newBorder.child(side).attribute("style").value(), "thin") << side;
    }
    // The template's own style is untouched.
    EXPECT_STREQ(border[1].child("bottom").attribute("style").value(), "thin");
}

TEST(Formatting, RowBreaksGoInOrderWhereTheSchemaWantsThem)
{
    TempDir dir;
    Workbook book = OpenOrFail(SharedFixture("FBLTAY.xlsx"));
    // Added out of order and with 41 twice, so the list has to be both sorted and free of
    // duplicates. Row 1 is refused, as there is no row above it to break after.
    ASSERT_TRUE(book.AddRowBreak(1, 41));
    ASSERT_TRUE(book.AddRowBreak(1, 20));
    ASSERT_TRUE(book.AddRowBreak(1, 41));
    EXPECT_FALSE(book.AddRowBreak(1, 1));
    EXPECT_EQ(book.Info().sheets[1].rowBreaks, (std::vector<int>{20, 41}));
    ASSERT_TRUE(book.SaveAs(dir.Path() / "out.xlsx"));
    auto sheet = ParseXmlPart(ReadParts(dir.Path() / "out.xlsx").at("xl/worksheets/sheet2.xml"));
    const pugi::xml_node breaks = sheet->document_element().child("rowBreaks");
    EXPECT_EQ(breaks.attribute("count").as_int(), 2);
    EXPECT_EQ(breaks.attribute("manualBreakCount").as_int(), 2);
    // The file names the row above the break, so a break before row 20 is stored as 19.
    EXPECT_EQ(breaks.first_child().attribute("id").as_int(), 19);
    EXPECT_STREQ(breaks.first_child().attribute("man").value(), "1");
    const std::vector<std::string> order = ElementOrder(*sheet);
    // An element that is missing gets the position past the end, so it cannot pass for a neighbour
    // in the comparisons below.
    const auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_EQ(at("rowBreaks"), at("headerFooter") + 1);
    EXPECT_EQ(at("drawing"), at("rowBreaks") + 1);
}

TEST(Formatting, ColumnWidthsFitTheLongestText)
{
    TempDir dir;
    // Each line becomes a row and each tab starts a new column. The longest texts stand in
    // different rows, row 3 for column 1 and row 1 for column 2, so looking at the first row alone
    // is not enough.
    const auto text = dir.WriteFile("rapport.txt", "kort\tett betydligt längre fält\n"
                                                   "x\ty\n"
                                                   "en längre text\n");
    auto imported = Workbook::OpenText(text);
    ASSERT_TRUE(imported) << imported.GetError().message;
    ASSERT_TRUE(imported->FitColumnWidths(0));
    ASSERT_TRUE(imported->SaveAs(dir.Path() / "out.xlsx"));
    auto sheet = ParseXmlPart(ReadParts(dir.Path() / "out.xlsx").at("xl/worksheets/sheet1.xml"));
    std::map<int, double> widths;
    for (pugi::xml_node col = sheet->document_element().child("cols").child("col"); col;
         col = col.next_sibling("col")) {
        // One col element can cover a span of columns, so it is spread out to one entry per column
        // before the widths are compared.
        for (int c = col.attribute("min").as_int(); c <= col.attribute("max").as_int(); ++c) {
            widths[c] = col.attribute("width").as_double();
            // The text format of the import survives the split of the column span.
            EXPECT_STREQ(col.attribute("style").value(), "1") << c;
        }
    }
    EXPECT_GE(widths[1], 14.0);  // "en längre text"
    // Column 2's text of 25 characters would not fit in 20, so this bound shows that the columns
    // are measured separately.
    EXPECT_LT(widths[1], 20.0);
    EXPECT_GE(widths[2], 26.0);  // "ett betydligt längre fält"
    // Only two columns hold text. The other 18 of the imported span must still be covered once the
    // first two have been split off.
    EXPECT_EQ(widths.size(), 20u);
}

}  // namespace
}  // namespace fyllark::workbook
