// What every implementation of the spreadsheet interface must do alike: the fake the driver's tests
// use and the application on the workbook engine refuse the same things with the same numbers.

#include "generate/ExcelApp.h"

#include <gtest/gtest.h>

#include <functional>

#include "generate/WorkbookExcelApp.h"
#include "generate/support/RecordingExcelApp.h"
#include "support/FakeEnvironment.h"
#include "support/TempDir.h"

namespace fyllark::generate {
namespace {

using testing::RecordingExcelApp;
using testing::TempDir;

// Makes an application with nothing open, and a workbook file with the sheets "Head" and "Page" in dir.
struct Implementation {
    // Becomes the last part of the test's name through the lambda at the end, so it has to be
    // unique and made of characters GoogleTest allows there.
    std::string name;
    // Sets workbook to the path it prepared and leaves the opening to SetUp.
    std::function<std::shared_ptr<ExcelApp>(const TempDir& dir, std::filesystem::path& workbook)> make;
};

// The fake is told which sheets the path holds, whereas MakeEngine puts a real workbook there.
std::shared_ptr<ExcelApp> MakeFake(const TempDir& dir, std::filesystem::path& workbook)
{
    workbook = dir.Path() / "Mall.xlsx";
    auto app = RecordingExcelApp::Create();
    app->AddFile(workbook, {"Head", "Page"});
    return app;
}

// Works on a copy, so that nothing a test saves can reach the shared fixture.
std::shared_ptr<ExcelApp> MakeEngine(const TempDir& dir, std::filesystem::path& workbook)
{
    workbook = dir.Path() / "Mall.xlsx";
    std::filesystem::copy_file(testing::SharedFixture("FBLTAY.xlsx"), workbook);
    return WorkbookExcelApp::Create({}, testing::FakeEnvironment());
}

// Every test runs once per implementation and sees it only through the ExcelApp interface, so an
// error number that differs in one of them fails that run.
class ExcelAppContract : public ::testing::TestWithParam<Implementation> {
protected:
    void SetUp() override
    {
        xl = GetParam().make(dir, workbookPath);
        auto opened = xl->Workbooks().Open(workbookPath, false);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on
        // book being open.
        ASSERT_TRUE(opened) << opened.GetError().description;
        book = opened.Value();
    }

    // Declared first and therefore destroyed last: the folder outlives the application and the
    // workbook that use files in it.
    TempDir dir;
    std::filesystem::path workbookPath;
    std::shared_ptr<ExcelApp> xl;
    ExcelWorkbook book;
};

TEST_P(ExcelAppContract, SheetNamesAreRefusedAsTheSpreadsheetRefusesThem)
{
    // The 32 letters are one more than a sheet name may have; the 31 accepted further down mark
    // the other side of the limit.
    const std::string refused[] = {
        "",         std::string(32, 'x'), "a:b", "a\\b", "a/b", "a?b", "a*b", "a[b", "a]b", "'quoted",
        "quoted'",  "tab\there",
        "HEAD",      // another sheet's name in other case
        "history",   // reserved
        "\xC3\x28",  // not UTF-8
    };
    for (const std::string& name : refused) {
        const ExcelStatus status = xl->Sheets(2).SetName(name);
        EXPECT_EQ(status.Number(), kErrOperationRefused) << "'" << name << "'";
        // A refusal must leave the old name in place, which also gives every round the same
        // starting point.
        EXPECT_EQ(xl->Sheets(2).Name().Value(), "Page") << "'" << name << "'";
    }

    // The limit counts characters: the Swedish name has 30 of them but 38 bytes, so counting bytes
    // against 31 would refuse it.
    const std::string accepted[] = {
        std::string(31, 'x'),
        "Ställverk Älvsby åäö ÅÄÖ 12345",  // 30 characters, more bytes
        "PAGE",                            // its own name in other case
        "Blad 1 (2)",
        "it's",
        "001",
    };
    for (const std::string& name : accepted) {
        const ExcelStatus status = xl->Sheets(2).SetName(name);
        EXPECT_TRUE(status) << "'" << name << "': " << (status ? "" : status.GetError().description);
        EXPECT_EQ(xl->Sheets(2).Name().Value(), name);
    }
}

TEST_P(ExcelAppContract, AnotherSheetsNameIsRefusedWhateverTheCaseOfSwedishLetters)
{
    ASSERT_TRUE(xl->Sheets(1).SetName("Älvsby"));
    // Comparing without regard to case must reach beyond ASCII, where Ä and ä differ in their
    // second UTF-8 byte. The last name is accepted because only whole names clash.
    EXPECT_EQ(xl->Sheets(2).SetName("äLVSBY").Number(), kErrOperationRefused);
    EXPECT_EQ(xl->Sheets(2).SetName("ÄLVSBY").Number(), kErrOperationRefused);
    EXPECT_TRUE(xl->Sheets(2).SetName("Älvsby 2"));
}

TEST_P(ExcelAppContract, CellsOutsideTheSheetAreRefused)
{
    // Zero, negative numbers and one step past each limit of 1048576 rows and 16384 columns.
    const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {-1, -1}, {1048577, 1}, {1, 16385}};
    const ExcelSheet sheet = book.Worksheets(2);
    for (const auto& [row, column] : outside) {
        // Cells gives back a range even for an impossible position. The range carries the error,
        // and every later use of it must answer with the same number.
        const ExcelRange cell = sheet.Cells(row, column);
        EXPECT_EQ(cell.Status().Number(), kErrOperationRefused) << row << "," << column;
        EXPECT_EQ(cell.SetValue("x").Number(), kErrOperationRefused) << row << "," << column;
        EXPECT_EQ(cell.Value().Number(), kErrOperationRefused) << row << "," << column;
    }
    ASSERT_TRUE(sheet.Cells(1048576, 16384).SetValue("corner"));
    // XFD is the last column: 24 * 676 + 6 * 26 + 4 = 16384. Reading by address what was written
    // by number ties the two ways of naming a cell together.
    EXPECT_EQ(sheet.Range("XFD1048576").Value().Value(), "corner");
    ASSERT_TRUE(sheet.Cells(1, 1).SetValue("first"));
    EXPECT_EQ(sheet.Range("$A$1").Value().Value(), "first");
}

TEST_P(ExcelAppContract, AddressesAreReadAsTheSpreadsheetReadsThem)
{
    const ExcelSheet sheet = book.Worksheets(2);
    // XFE1 is column 16385, one too far. The last entry shows that leading zeros are not accepted
    // without bound, although $B$021 is read further down.
    for (const char* bad : {"", "A0", "A00", "XFE1", "A1:", "1A", "Page!A1", "A1:B2:C3", "A 1", "A00000001"}) {
        EXPECT_EQ(sheet.Range(bad).Status().Number(), kErrOperationRefused) << bad;
    }
    for (const char* bad : {"", "0", "0:3", "1:1048577", "a:b", "8:"}) {
        EXPECT_EQ(sheet.Rows(bad).Status().Number(), kErrOperationRefused) << bad;
    }
    // Corners in either order and any case give the same block.
    ASSERT_TRUE(sheet.Range("c30:b20").SetValue("v"));
    // The corners "c30:b20" mean B20:C30, so both ends hold the value and row 31 does not.
    EXPECT_EQ(sheet.Cells(20, 2).Value().Value(), "v");
    EXPECT_EQ(sheet.Cells(30, 3).Value().Value(), "v");
    EXPECT_EQ(sheet.Cells(31, 3).Value().Value(), "");
    // Cells 25,3 and 20,2 span B20:C25, so row 26 keeps its value.
    ASSERT_TRUE(sheet.Range(sheet.Cells(25, 3), sheet.Cells(20, 2)).ClearContents());
    EXPECT_EQ(sheet.Cells(20, 2).Value().Value(), "");
    EXPECT_EQ(sheet.Cells(26, 2).Value().Value(), "v");
    // Leading zeros of a row number are read past, as the spreadsheet reads "A01".
    ASSERT_TRUE(sheet.Range("$B$021").SetValue("w"));
    // This cell was emptied by the clearing above, so the value can only come from the write to
    // $B$021.
    EXPECT_EQ(sheet.Cells(21, 2).Value().Value(), "w");
    // A block cannot span two sheets.
    EXPECT_EQ(sheet.Range(sheet.Cells(1, 1), book.Worksheets(1).Cells(2, 2)).Status().Number(), kErrOperationRefused);
}

TEST_P(ExcelAppContract, SheetHandlesFollowTheirSheetAndIndexesAreChecked)
{
    // The handle is taken while "Page" is the second sheet. The copy goes in after the first and
    // pushes "Page" to third place; the handle must follow the sheet, not the position.
    const ExcelSheet page = xl->Sheets(2);
    ASSERT_TRUE(xl->Sheets(1).Copy(After{xl->Sheets(1)}));
    EXPECT_EQ(xl->Sheets().Count().Value(), 3);
    EXPECT_EQ(page.Name().Value(), "Page");
    EXPECT_EQ(xl->Sheets(3).Name().Value(), "Page");
    // The copy is the active sheet.
    EXPECT_EQ(xl->ActiveSheet().Name().Value(), xl->Sheets(2).Name().Value());

    // With three sheets, 4 is the first index too high. The error has to travel through Worksheets
    // and Cells to the final write.
    for (int index : {0, 4, -1}) {
        EXPECT_EQ(xl->Sheets(index).Name().Number(), kErrSubscriptOutOfRange) << index;
        EXPECT_EQ(book.Worksheets(index).Cells(1, 1).SetValue("x").Number(), kErrSubscriptOutOfRange) << index;
    }
}

TEST_P(ExcelAppContract, SelectionIsOfTheActiveSheet)
{
    ASSERT_TRUE(xl->Sheets(2).Select());
    ASSERT_TRUE(xl->Rows("9:9").Select());
    // A whole row is an area from column 1 to the last column, written as first row, first column,
    // last row, last column. The active cell is its upper left corner.
    EXPECT_EQ(xl->Selection().Ref().area, (CellArea{9, 1, 9, kMaxSheetColumns}));
    EXPECT_EQ(xl->ActiveCell().Row(), 9);
    EXPECT_EQ(xl->ActiveCell().Column(), 1);

    ASSERT_TRUE(xl->Sheets(2).Cells(12, 3).Select());
    EXPECT_EQ(xl->ActiveCell().Ref().area, (CellArea{12, 3, 12, 3}));
    // Only the active sheet's cells can be selected.
    EXPECT_EQ(xl->Sheets(1).Cells(1, 1).Select().Number(), kErrOperationRefused);
}

TEST_P(ExcelAppContract, PastingNeedsSomethingCopied)
{
    ASSERT_TRUE(xl->Sheets(2).Select());
    EXPECT_EQ(xl->Rows("10:12").PasteSpecial(xlPasteFormats).Number(), kErrOperationRefused);
    ASSERT_TRUE(xl->Rows("9:9").Copy());
    EXPECT_TRUE(xl->Rows("10:12").PasteSpecial(xlPasteFormats));
    // Ending the copy mode forgets the copied row, so the same paste that just succeeded is
    // refused again.
    ASSERT_TRUE(xl->SetCutCopyMode(false));
    EXPECT_EQ(xl->Rows("10:12").PasteSpecial(xlPasteFormats).Number(), kErrOperationRefused);
}

TEST_P(ExcelAppContract, BordersTakeOnlyBorderWeightsAndWritesAreBounded)
{
    const ExcelSheet sheet = book.Worksheets(2);
    // The cast forces a number into the enumeration that is not one of its weights, so the check
    // has to happen at run time.
    EXPECT_EQ(sheet.Cells(9, 1).Borders(xlEdgeBottom).SetWeight(static_cast<XlBorderWeight>(3)).Number(),
              kErrOperationRefused);
    EXPECT_TRUE(sheet.Cells(9, 1).Borders(xlEdgeBottom).SetWeight(xlMedium));
    // The block has 16384 * 100 = 1638400 cells. It must be refused as a whole, and the empty A1
    // shows that no cell was filled before the refusal.
    EXPECT_EQ(sheet.Range("A1:XFD100").SetValue("x").Number(), kErrOperationRefused);
    EXPECT_EQ(sheet.Cells(1, 1).Value().Value(), "");
}

TEST_P(ExcelAppContract, TextsLongerThanACellHoldsAreRefused)
{
    const ExcelSheet sheet = book.Worksheets(2);
    // Counted as the spreadsheet counts: a letter outside the basic plane takes two units.
    const std::string longest = std::string(32765, 'x') + "\xF0\x9F\x98\x80";
    // 32765 letters plus two units make 32767, exactly the limit, although the text is 32769 bytes
    // long. One more letter tips it over.
    ASSERT_TRUE(sheet.Cells(1, 1).SetValue(longest));
    EXPECT_EQ(sheet.Cells(1, 1).Value().Value(), longest);
    EXPECT_EQ(sheet.Cells(1, 2).SetValue(longest + "x").Number(), kErrOperationRefused);
    EXPECT_EQ(sheet.Cells(1, 3).SetValue(std::string(32768, 'x')).Number(), kErrOperationRefused);
    EXPECT_EQ(sheet.Cells(1, 3).Value().Value(), "");
}

TEST_P(ExcelAppContract, NoPageBreakAboveTheFirstRow)
{
    const ExcelSheet sheet = book.Worksheets(2);
    // A break is placed above the given cell, and row 1 has nothing above it. A cell of another
    // sheet is refused as well, even though its row would do.
    EXPECT_EQ(sheet.HPageBreaks().Add(sheet.Cells(1, 1)).Number(), kErrOperationRefused);
    EXPECT_TRUE(sheet.HPageBreaks().Add(sheet.Cells(2, 1)));
    EXPECT_EQ(sheet.HPageBreaks().Add(book.Worksheets(1).Cells(5, 1)).Number(), kErrOperationRefused);
}

TEST_P(ExcelAppContract, HandlesThatReferToNothingSaySo)
{
    // Handles made without an application must answer with an error number instead of failing on
    // access.
    EXPECT_EQ(ExcelSheet().Name().Number(), kErrObjectNotSet);
    EXPECT_EQ(ExcelWorkbook().Save().Number(), kErrObjectNotSet);
    EXPECT_EQ(ExcelRange().SetValue("x").Number(), kErrObjectNotSet);

    const ExcelSheet sheet = book.Worksheets(2);
    // Taken before the workbook closes, to show that an old handle notices that its workbook is
    // gone.
    const ExcelRange cell = sheet.Cells(8, 1);
    ASSERT_TRUE(book.Close(false));
    EXPECT_EQ(xl->ActiveWorkbook().Status().Number(), kErrObjectNotSet);
    EXPECT_EQ(xl->Sheets().Count().Number(), kErrObjectNotSet);
    EXPECT_EQ(cell.SetValue("x").Number(), kErrObjectNotSet);

    ASSERT_TRUE(xl->Quit());
    // After Quit the missing application takes precedence: the same cell write that gave
    // kErrObjectNotSet above must now give kErrApplicationGone. Open returns a result with a
    // value, so ToStatus brings it to the type of the others in the list.
    for (const ExcelStatus& status : {sheet.SetName("x"), cell.SetValue("x"), book.Save(), xl->SetVisible(true),
                                      xl->Quit(), xl->Workbooks().Open(workbookPath).ToStatus()}) {
        EXPECT_EQ(status.Number(), kErrApplicationGone);
    }
}

TEST_P(ExcelAppContract, ClosingMakesTheLastOpenedWorkbookActive)
{
    // The same file is opened a second time and must count as a workbook of its own, with its own
    // Id.
    auto second = xl->Workbooks().Open(workbookPath, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(xl->ActiveWorkbook().Id(), second->Id());
    EXPECT_EQ(xl->Workbooks().Count().Value(), 2);
    // Only sheets of the active workbook can be selected, and sheets are copied within their own.
    EXPECT_EQ(book.Worksheets(1).Select().Number(), kErrOperationRefused);
    EXPECT_EQ(book.Worksheets(1).Copy(After{second->Worksheets(1)}).Number(), kErrOperationRefused);
    // The refused copy must not have added a sheet to the other workbook.
    EXPECT_EQ(second->Sheets().Count().Value(), 2);
    ASSERT_TRUE(second->Close(false));
    EXPECT_EQ(xl->ActiveWorkbook().Id(), book.Id());
    EXPECT_EQ(second->Sheets().Count().Number(), kErrObjectNotSet);
}

// Runs each test for both implementations and names the runs after them, so that a failure report
// ends in Recording or Engine instead of an index.
INSTANTIATE_TEST_SUITE_P(Implementations, ExcelAppContract,
                         ::testing::Values(Implementation{"Recording", MakeFake}, Implementation{"Engine", MakeEngine}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fyllark::generate
