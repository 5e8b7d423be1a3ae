/*
 * Checks what writing cell text does to a workbook, both in memory and in the saved file. Most
 * tests open a package in a fresh temporary folder, call SetCellText, save, and then look at the
 * result through a second Workbook or directly in the XML parts of the saved zip. Reopening shows
 * that a text survives the round trip; the raw XML shows how it was stored, which a reader would
 * hide. Sheets are counted from 0 but rows and columns from 1, so sheet 0 is sheet1.xml and row 1,
 * column 1 is A1.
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

// Takes the parts by value so a test can replace one of them before the package is zipped and
// opened. The check is EXPECT and not ASSERT because gtest's fatal assertions compile only in
// functions that return void.
Workbook OpenFeatures(const TempDir& dir, Parts parts = testing::FeaturePackage())
{
    auto opened = Workbook::Open(dir.WriteFile("features.xlsx", MakeZip(parts)));
    EXPECT_TRUE(opened) << opened.GetError().message;
    return std::move(opened).Value();
}

// Leaves the saved file in the folder, so a test can go on to read its raw parts; callers that do
// so rely on the default name out.xlsx.
Workbook SaveAndReopen(Workbook& book, const TempDir& dir, const char* name = "out.xlsx")
{
    EXPECT_TRUE(book.SaveAs(dir.Path() / name));
    auto reopened = Workbook::Open(dir.Path() / name);
    EXPECT_TRUE(reopened) << reopened.GetError().message;
    return std::move(reopened).Value();
}

// Matches unprefixed element names only, so a sheet written with a namespace prefix has to be
// checked as text instead.
pugi::xml_node CellNode(const pugi::xml_document& sheet, const char* ref)
{
    for (pugi::xml_node row = sheet.document_element().child("sheetData").child("row"); row;
         row = row.next_sibling("row")) {
        if (pugi::xml_node cell = row.find_child_by_attribute("c", "r", ref)) {
            return cell;
        }
    }
    // A null pugixml node gives empty attributes and children, so callers can chain lookups
    // without testing the result first.
    return {};
}

// Texts that a converting writer would change: numbers, dates, formulas, XML and OOXML specials.
const char* const kTrickyTexts[] = {
    "0012",
    "1/2",
    "=A1",
    "1E3",
    "-0",
    "TRUE",
    "  lead and trail  ",
    "tab\there",
    "two\nlines",
    "cr\r\nlf",
    "\x01"
    "bell\x07"
    "end\x1F",
    "_x0041_",
    "_x005F_",
    "a_xZZZZ_b",
    "<&>\"'",
    "Ställverk Älvsby ÅÖB",
    "\xE2\x9A\xA1 \xF0\x9F\x94\x8C",
    "\xEF\xBF\xBE",
    " ",
};

TEST(CellWrite, TextIsStoredExactlyAsAString)
{
    TempDir dir;
    auto opened = Workbook::Open(SharedFixture("FBLTAY.xlsx"));
    ASSERT_TRUE(opened);
    int row = 8;
    for (const char* text : kTrickyTexts) {
        ASSERT_TRUE(opened->SetCellText(1, row++, 2, text)) << text;
    }
    Workbook reread = SaveAndReopen(opened.Value(), dir);
    // Starts again at the first written row, so each text is compared with the cell it went into.
    row = 8;
    for (const char* text : kTrickyTexts) {
        EXPECT_EQ(reread.CellText(1, row++, 2).Value(), text);
    }
    // Stored as shared strings, with the control characters escaped the OOXML way.
    const Parts parts = ReadParts(dir.Path() / "out.xlsx");
    auto sheet = ParseXmlPart(parts.at("xl/worksheets/sheet2.xml"));
    EXPECT_STREQ(CellNode(*sheet, "B8").attribute("t").value(), "s");
    EXPECT_STREQ(CellNode(*sheet, "B8").attribute("s").value(), "28");
    // The texts start at row 8, so B10 holds the third one, "=A1". It must be a plain string and
    // not have become a formula.
    EXPECT_FALSE(CellNode(*sheet, "B10").child("f"));
    const std::string& strings = parts.at("xl/sharedStrings.xml");
    EXPECT_NE(strings.find("_x0001_bell_x0007_end_x001F_"), std::string::npos);
    // A text that already looks like an escape needs its first underscore escaped, or a reader
    // would turn "_x0041_" into "A".
    EXPECT_NE(strings.find("_x005F_x0041_"), std::string::npos);
    // XML parsers turn a raw CR LF into a single LF, so the CR survives only as an escape; the LF
    // can stay as it is.
    EXPECT_NE(strings.find("cr_x000D_\nlf"), std::string::npos);
}

TEST(CellWrite, TheSameTextIsSharedOnce)
{
    TempDir dir;
    Workbook book = OpenFeatures(dir);
    for (int row = 10; row < 20; ++row) {
        ASSERT_TRUE(book.SetCellText(0, row, 1, "-W1001"));
    }
    ASSERT_TRUE(book.SetCellText(0, 20, 1, "Kabel"));  // already in the template's table
    ASSERT_TRUE(book.SaveAs(dir.Path() / "out.xlsx"));
    auto strings = ParseXmlPart(ReadParts(dir.Path() / "out.xlsx").at("xl/sharedStrings.xml"));
    // Ten writes of "-W1001" add one entry to the table, and "Kabel" adds none because it is found
    // there.
    EXPECT_EQ(strings->document_element().attribute("uniqueCount").as_int(), 4);
    // Template cells A1:C1, the other sheet's A1, and the eleven written here.
    EXPECT_EQ(strings->document_element().attribute("count").as_int(), 15);
}

TEST(CellWrite, EmptyTextEmptiesTheCellAndKeepsItsStyle)
{
    TempDir dir;
    Workbook book = OpenFeatures(dir);
    ASSERT_TRUE(book.SetCellText(0, 1, 1, ""));
    EXPECT_EQ(book.CellText(0, 1, 1).Value(), "");
    // The style index is still 1, so clearing the text did not reset the cell's formatting.
    EXPECT_EQ(book.CellStyle(0, 1, 1).Value(), 1);
}

TEST(CellWrite, ANewCellTakesItsRowsOrColumnsStyle)
{
    TempDir dir;
    Workbook book = OpenFeatures(dir);
    struct Case {
        int row;
        int column;
        int style;
        const char* why;
    };
    // The order of precedence is the cell's own style, then a custom-formatted row's, then the
    // column's, then 0. An existing cell without a style counts as having style 0: C3 stays at 0
    // although column C would give a new cell style 2.
    const Case cases[] = {
        {1, 1, 1, "the cell's own style"},
        {2, 5, 3, "row 2 is custom-formatted"},
        {2, 2, 3, "the row's format wins over the column's"},
        {10, 3, 2, "column C has a style, row 10 does not exist"},
        {3, 3, 0, "row 3 is not custom-formatted and C3 exists without a style"},
        {3, 5, 0, "neither row nor column has a style"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(book.SetCellText(0, c.row, c.column, "x"));
    }
    Workbook reread = SaveAndReopen(book, dir);
    for (const Case& c : cases) {
        EXPECT_EQ(reread.CellStyle(0, c.row, c.column).Value(), c.style) << c.why;
    }
}

TEST(CellWrite, RowsAndCellsStayInOrder)
{
    TempDir dir;
    Workbook book = OpenFeatures(dir);
    // The order is mixed on purpose: rows 6 and 30 must go in before the existing row 50, B50
    // before E50, and D1 between C1 and E1. Appending alone would give a file with rows or cells
    // out of order.
    const std::pair<int, int> writes[] = {{50, 5}, {6, 1}, {50, 2}, {1, 5}, {30, 3}, {6, 4}, {1, 4}, {2, 3}};
    for (const auto& [row, column] : writes) {
        ASSERT_TRUE(book.SetCellText(0, row, column, CellName(row, column)));
    }
    ASSERT_TRUE(book.SaveAs(dir.Path() / "out.xlsx"));
    auto sheet = ParseXmlPart(ReadParts(dir.Path() / "out.xlsx").at("xl/worksheets/sheet1.xml"));
    std::vector<std::string> seen;
    int lastRow = 0;
    for (pugi::xml_node row = sheet->document_element().child("sheetData").child("row"); row;
         row = row.next_sibling("row")) {
        // The strict comparison also catches a row that was written twice.
        EXPECT_GT(row.attribute("r").as_int(), lastRow);
        lastRow = row.attribute("r").as_int();
        std::string rowCells;
        for (pugi::xml_node cell = row.child("c"); cell; cell = cell.next_sibling("c")) {
            rowCells += std::string(cell.attribute("r").value()) + " ";
        }
        seen.push_back(std::to_string(lastRow) + ": " + rowCells);
        if (lastRow == 1) {
            // The template's spans no longer cover the row's cells: they must not stay wrong.
            EXPECT_STRNE(row.attribute("spans").value(), "1:3");
        }
    }
    const std::vector<std::string> expected = {"1: A1 B1 C1 D1 E1 ", "2: A2 C2 ", "3: A3 B3 C3 ", "4: A4 B4 ",
                                               "6: A6 D6 ",          "30: C30 ",  "50: B50 E50 "};
    EXPECT_EQ(seen, expected);
    // The used range must grow with the writes: column E comes from E1 and E50, row 50 from the
    // last row.
    EXPECT_STREQ(sheet->document_element().child("dimension").attribute("ref").value(), "A1:E50");
}

// A sheet whose elements carry a namespace prefix is written with it: new rows and cells, shared strings,
// and the cells it had (a number, a style, a formula) as they were.
TEST(CellWrite, APrefixedSheetIsWrittenWithItsPrefix)
{
    TempDir dir;
    // Only the x prefix is bound to the spreadsheet namespace and there is no default one, so an
    // element written without the prefix would belong to no namespace.
    const std::string sheet =
        std::string(testing::kXmlHead) +
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
        "<x:row r=\"2\"><x:c r=\"A2\" s=\"1\"><x:v>7</x:v></x:c><x:c r=\"C2\"><x:f>A2*2</x:f><x:v>14</x:v></x:c>"
        "</x:row></x:sheetData></x:worksheet>";
    auto opened = Workbook::Open(dir.WriteFile("prefixed.xlsx", MakeZip(testing::OneSheetPackage(sheet))));
    ASSERT_TRUE(opened) << opened.GetError().message;
    Workbook book = std::move(opened).Value();
    ASSERT_TRUE(book.SetCellText(0, 2, 2, "mellan"));
    // Column 27 is the first with two letters, AA, and the row lies far below the existing one, so
    // a new row has to be created.
    ASSERT_TRUE(book.SetCellText(0, 1000000, 27, "l\xC3\xA5ngt ner"));
    Workbook reopened = SaveAndReopen(book, dir);
    EXPECT_EQ(reopened.CellText(0, 2, 1).Value(), "7");
    EXPECT_EQ(reopened.CellText(0, 2, 2).Value(), "mellan");
    // A formula cell reads as its stored result, here 14, and not as the formula.
    EXPECT_EQ(reopened.CellText(0, 2, 3).Value(), "14");
    EXPECT_EQ(reopened.CellText(0, 1000000, 27).Value(), "l\xC3\xA5ngt ner");
    const std::string written = ReadParts(dir.Path() / "out.xlsx").at("xl/worksheets/sheet1.xml");
    // Matching A2 and B2 as one string also proves that the new cell stands directly after A2.
    EXPECT_NE(written.find("<x:row r=\"2\"><x:c r=\"A2\" s=\"1\"><x:v>7</x:v></x:c><x:c r=\"B2\" t=\"s\"><x:v>"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("<x:c r=\"C2\"><x:f>A2*2</x:f>"), std::string::npos) << written;
    EXPECT_NE(written.find("<x:row r=\"1000000\"><x:c r=\"AA1000000\" t=\"s\"><x:v>"), std::string::npos) << written;
    EXPECT_EQ(written.find("<row"), std::string::npos) << written;
    // The space after the name keeps longer element names that start with c from matching.
    EXPECT_EQ(written.find("<c "), std::string::npos) << written;
}

TEST(CellWrite, CellsOfEveryKindReadBack)
{
    TempDir dir;
    Workbook book = OpenFeatures(dir);
    const auto at = [&](int row, int column) { return book.CellText(0, row, column).Value(); };
    EXPECT_EQ(at(1, 1), "Kabel");
    EXPECT_EQ(at(1, 2), " Typ ");
    EXPECT_EQ(at(1, 3), "Rich text");
    EXPECT_EQ(at(3, 1), "2");
    EXPECT_EQ(at(3, 2), "4");
    EXPECT_EQ(at(3, 3), "TRUE");
    EXPECT_EQ(at(4, 1), "inline");
    EXPECT_EQ(at(4, 2), "xinline");
    // A cell that was never written reads as empty text, not as an error.
    EXPECT_EQ(at(9, 4), "");
}

TEST(CellWrite, CellsOutsideTheSheetAreRefused)
{
    TempDir dir;
    Workbook book = OpenFeatures(dir);
    // These cells lie just outside each limit: row or column 0, one past the maximum, and a sheet
    // index on either side of the package's two sheets.
    const std::tuple<int, int, int> cells[] = {{0, 0, 1}, {0, 1, 0}, {0, kMaxRows + 1, 1}, {0, 1, kMaxColumns + 1},
                                               {2, 1, 1}, {-1, 1, 1}};
    for (const auto& [sheet, row, column] : cells) {
        const Status status = book.SetCellText(sheet, row, column, "x");
        ASSERT_FALSE(status);
        EXPECT_EQ(status.GetError().kind, ErrorKind::InvalidArgument);
    }
    // The maximums are themselves valid, so the bottom right corner can be written.
    EXPECT_TRUE(book.SetCellText(0, kMaxRows, kMaxColumns, "the last cell"));
}

TEST(CellWrite, OverwritingASharedFormulaKeepsItsDependentsValid)
{
    TempDir dir;
    Parts parts = testing::FeaturePackage();
    // A1 holds the only text of shared formula 0; A2 and A3 merely point to it by index and carry
    // their last results, 4 and 6.
    parts["xl/worksheets/sheet2.xml"] =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*2</f><v>2</v></c><c "
        "r=\"B1\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row></sheetData></worksheet>";
    Workbook book = OpenFeatures(dir, parts);
    // Replacing A1 removes the formula that A2 and A3 depend on.
    ASSERT_TRUE(book.SetCellText(1, 1, 1, "text"));
    ASSERT_TRUE(book.SaveAs(dir.Path() / "out.xlsx"));
    auto sheet = ParseXmlPart(ReadParts(dir.Path() / "out.xlsx").at("xl/worksheets/sheet2.xml"));
    // No cell may refer to a shared formula whose master is gone; the last values stay.
    EXPECT_FALSE(CellNode(*sheet, "A2").child("f"));
    EXPECT_STREQ(CellNode(*sheet, "A3").child("v").text().get(), "6");
}

}  // namespace
}  // namespace fyllark::workbook
