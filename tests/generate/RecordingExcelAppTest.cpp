/*
 * Drives RecordingExcelApp, which keeps workbooks in memory and writes down each call as a line of
 * text, through the Workbooks, Sheets, Cells and Selection calls a generator would make. The tests
 * compare the log with expected lines and then look at the sheets, saved files and save log behind
 * it. A path has to be registered with AddFile before Open finds it, and errors set up beforehand
 * make chosen calls fail. The last test covers the factory that hands out such applications.
 */
#include "generate/support/RecordingExcelApp.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace fyllark::testing {
namespace {

using generate::After;
using generate::ExcelError;
using generate::kErrCannotCreateObject;
using generate::kErrFileNotFound;
using generate::kErrOperationRefused;
using generate::kErrPermissionDenied;

// Gives each test a new application with an empty log that knows one template. Sheet indexes in
// the Excel calls count from 1, so "Head" is sheet 1 and "Page" is sheet 2.
class RecordingExcelAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xl = RecordingExcelApp::Create();
        xl->AddFile(templatePath, {"Head", "Page"});
    }

    const std::filesystem::path templatePath = "/mallar/FBLTAY.xlsx";
    std::shared_ptr<RecordingExcelApp> xl;
};

// Adds one page the way a generator does: copy the template sheet to the end, name the copy, fill
// it and save. The expected lines fix both the order of the calls and their spelling.
TEST_F(RecordingExcelAppTest, RecordsAPageCopyInTheObjectModelsNotation)
{
    auto book = xl->Workbooks().Open(templatePath, true);
    ASSERT_TRUE(book);
    ASSERT_TRUE(xl->Sheets(2).Select());
    // The argument is worked out before Copy runs, so Sheets.Count is logged ahead of the Copy
    // line. The count is 2 at this point, which gives After:=Sheets(2).
    ASSERT_TRUE(xl->Sheets(2).Copy(After{xl->Sheets(xl->Sheets().Count().Value())}));
    // Counted again because the copy has added a sheet: 2 has become 3, and 3 is the index of the
    // copy.
    const int count = xl->Sheets().Count().Value();
    ASSERT_TRUE(xl->Sheets(count).Select());
    ASSERT_TRUE(xl->Sheets(count).SetName("1"));
    const auto sheet = book->Worksheets(count);
    ASSERT_TRUE(sheet.Cells(2, 8).SetValue("1"));
    ASSERT_TRUE(sheet.Range("C5").SetValue("+A01 \"Värme\""));
    ASSERT_TRUE(book->SaveAs("/ut/Rapport.xlsx"));

    // The log uses one form for a cell however it was reached: Range("C5") appears as Cells(5,3),
    // and a sheet taken from the book appears as Sheets(3). Quotes inside a value are doubled, so
    // "Värme" is logged as ""Värme"".
    const std::vector<std::string> expected = {
        R"(Workbooks.Open "/mallar/FBLTAY.xlsx", ReadOnly:=True)",
        R"(Sheets(2).Select)",
        R"(Sheets.Count)",
        R"(Sheets(2).Copy After:=Sheets(2))",
        R"(Sheets.Count)",
        R"(Sheets(3).Select)",
        R"(Sheets(3).Name="1")",
        R"(Sheets(3).Cells(2,8).Value="1")",
        R"(Sheets(3).Cells(5,3).Value="+A01 ""Värme""")",
        R"(ActiveWorkbook.SaveAs "/ut/Rapport.xlsx")",
    };
    EXPECT_EQ(xl->Lines(), expected);
    EXPECT_EQ(xl->SheetNames(), (std::vector<std::string>{"Head", "Page", "1"}));
    EXPECT_EQ(xl->ActiveBook()->FindSheet("1")->Cell(5, 3), "+A01 \"Värme\"");
}

// Formats a long sheet through the selection. The log names the range that was selected and not
// the word Selection, so a wrong Select before a Copy or a PasteSpecial shows up as a different
// line.
TEST_F(RecordingExcelAppTest, RecordsTheFormattingOfALongSheet)
{
    ASSERT_TRUE(xl->Workbooks().Open(templatePath));
    const auto sheet = xl->Worksheets(1);
    // Rows asked of the application belong to the active sheet, which after Open is the first one,
    // hence Sheets(1) in the log.
    ASSERT_TRUE(xl->Rows("9:9").Select());
    ASSERT_TRUE(xl->Selection().Copy());
    ASSERT_TRUE(xl->Rows("10:42").Select());
    ASSERT_TRUE(xl->Selection().PasteSpecial(generate::xlPasteFormats));
    ASSERT_TRUE(sheet.Cells(42, 3).Select());
    ASSERT_TRUE(xl->Selection().Borders(generate::xlEdgeBottom).SetWeight(generate::xlMedium));
    ASSERT_TRUE(sheet.HPageBreaks().Add(sheet.Cells(20, 1)));
    ASSERT_TRUE(xl->SetCutCopyMode(false));
    ASSERT_TRUE(sheet.Cells().Select());
    ASSERT_TRUE(sheet.Cells().EntireColumn().AutoFit());

    // Constants are logged as their numbers, for instance -4122 for xlPasteFormats, and a ReadOnly
    // argument left out is logged as False. EntireColumn leaves no trace of its own: the last call
    // is logged as Cells.AutoFit.
    const std::vector<std::string> expected = {
        R"(Workbooks.Open "/mallar/FBLTAY.xlsx", ReadOnly:=False)",
        R"(Sheets(1).Rows("9:9").Select)",
        R"(Sheets(1).Rows("9:9").Copy)",
        R"(Sheets(1).Rows("10:42").Select)",
        R"(Sheets(1).Rows("10:42").PasteSpecial Paste:=-4122)",
        R"(Sheets(1).Cells(42,3).Select)",
        R"(Sheets(1).Cells(42,3).Borders(9).Weight=-4138)",
        R"(Sheets(1).HPageBreaks.Add Before:=Cells(20,1))",
        R"(CutCopyMode=False)",
        R"(Sheets(1).Cells.Select)",
        R"(Sheets(1).Cells.AutoFit)",
    };
    EXPECT_EQ(xl->Lines(), expected);
    const auto* head = xl->ActiveBook()->FindSheet("Head");
    // A break is kept under the row it was added before, so the one added at Cells(20,1) is 20.
    EXPECT_EQ(head->rowBreaks, (std::set<int>{20}));
    EXPECT_EQ(head->bottomBorders, (std::set<std::pair<int, int>>{{42, 3}}));
}

// Covers the three ways of choosing which call fails: by kind, by text in its line and by its
// place in the log. A failed call still takes a number and a line, but has no effect on cells or
// files.
TEST_F(RecordingExcelAppTest, InjectedErrorsFailTheChosenCallAndChangeNothing)
{
    const ExcelError inUse{kErrPermissionDenied, "Permission denied"};
    const ExcelError refused{kErrOperationRefused, "refused"};
    // The three rules do not overlap. The second SaveAs is call 5, the first line with Cells(8,1)
    // is call 3, and FailAt picks call 6 directly. Adding a recorded call to this test would move
    // the last one.
    xl->FailOn(RecordingExcelApp::kSaveAs, 2, inUse);
    xl->FailOnLine("Cells(8,1)", 1, refused);
    xl->FailAt(6, ExcelError{68, "Device unavailable"});

    auto book = xl->Workbooks().Open(templatePath);  // call 1
    ASSERT_TRUE(book);
    // Fetching a sheet is not logged, so it takes no number between calls 1 and 2.
    const auto page = book->Worksheets(2);
    EXPECT_TRUE(book->SaveAs("/ut/X-1.xlsx"));                                    // call 2
    EXPECT_EQ(page.Cells(8, 1).SetValue("lost").Number(), kErrOperationRefused);  // call 3
    EXPECT_TRUE(page.Cells(8, 1).SetValue("kept"));                          // call 4: only the first such line fails
    EXPECT_EQ(book->SaveAs("/ut/X-2.xlsx").Number(), kErrPermissionDenied);  // call 5
    EXPECT_EQ(page.Cells(9, 1).SetValue("x").Number(), 68);                  // call 6
    EXPECT_TRUE(book->SaveAs("/ut/X-3.xlsx"));                               // call 7

    EXPECT_EQ(xl->Calls().size(), 7U);
    // The list counts from 0, so index 4 is call 5. Its line is the normal one with the error
    // number added as a trailing comment.
    EXPECT_TRUE(xl->Calls()[4].failed);
    EXPECT_EQ(xl->Calls()[4].line, R"(ActiveWorkbook.SaveAs "/ut/X-2.xlsx"  ' error 70)");
    EXPECT_EQ(page.Cells(8, 1).Value().Value(), "kept");
    EXPECT_EQ(page.Cells(9, 1).Value().Value(), "");
    EXPECT_EQ(xl->SavedFile("/ut/X-2.xlsx"), nullptr);
    EXPECT_EQ(book->FullName().Value(), "/ut/X-3.xlsx");
}

// A saved file is a snapshot: later changes to the open workbook must not reach it until the next
// Save, and after SaveAs they go to the new file.
TEST_F(RecordingExcelAppTest, SavedFilesHoldTheCellsAsTheyWereWhenSaved)
{
    // One file per page, as single-sheet generation writes them.
    auto book = xl->Workbooks().Open(templatePath);
    ASSERT_TRUE(book);
    const auto page = book->Worksheets(2);
    ASSERT_TRUE(book->SaveAs("/ut/X-1.xlsx"));
    ASSERT_TRUE(page.Cells(8, 1).SetValue("page 1"));
    ASSERT_TRUE(book->Save());
    // The workbook still holds page 1 when it moves to X-2, so this file has "page 1" in it until
    // the Save at the end.
    ASSERT_TRUE(book->SaveAs("/ut/X-2.xlsx"));
    // Removes the row carried over from page 1. Without it, X-2 would end up with both "page 1"
    // and "page 2".
    ASSERT_TRUE(page.Range("A8:A40").ClearContents());
    ASSERT_TRUE(page.Cells(9, 1).SetValue("page 2"));
    ASSERT_TRUE(book->Save());

    EXPECT_EQ(xl->SaveLog(),
              (std::vector<std::filesystem::path>{"/ut/X-1.xlsx", "/ut/X-1.xlsx", "/ut/X-2.xlsx", "/ut/X-2.xlsx"}));
    const auto* first = xl->SavedFile("/ut/X-1.xlsx");
    const auto* second = xl->SavedFile("/ut/X-2.xlsx");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The sheets of a saved file are a plain list counted from 0, so sheets[1] is the sheet
    // reached as Worksheets(2) above.
    EXPECT_EQ(first->sheets[1].Cell(8, 1), "page 1");
    EXPECT_EQ(first->sheets[1].Cell(9, 1), "");
    EXPECT_EQ(second->sheets[1].Cell(8, 1), "");
    EXPECT_EQ(second->sheets[1].Cell(9, 1), "page 2");
}

// A workbook opened read-only can neither be saved nor saved under its own path, and a refused
// attempt leaves no saved file behind.
TEST_F(RecordingExcelAppTest, OpenOfAnUnknownFileAndSaveOverAReadOnlyOneFail)
{
    EXPECT_EQ(xl->Workbooks().Open("/mallar/saknas.xlsx").Number(), kErrFileNotFound);
    auto book = xl->Workbooks().Open(templatePath, true);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->Save().Number(), kErrPermissionDenied);
    EXPECT_EQ(book->SaveAs(templatePath).Number(), kErrPermissionDenied);
    EXPECT_EQ(xl->SavedFile(templatePath), nullptr);
}

// With touchSavedFiles set, SaveAs also creates a file on disk, for code that checks that its
// output exists. The target folder then has to exist too, otherwise the save fails with path not
// found.
TEST_F(RecordingExcelAppTest, SavedFilesCanBeLeftOnDisk)
{
    TempDir dir;
    xl->touchSavedFiles = true;
    auto book = xl->Workbooks().Open(templatePath);
    ASSERT_TRUE(book);
    ASSERT_TRUE(book->SaveAs(dir.Path() / "out.xlsx"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "out.xlsx"));
    EXPECT_EQ(book->SaveAs(dir.Path() / "missing" / "out.xlsx").Number(), generate::kErrPathNotFound);
}

TEST(RecordingExcelAppFactory, CreatesApplicationsOrFailsAsTold)
{
    RecordingExcelAppFactory factory;
    // Runs on the new application before the caller gets it, which is why the Open below already
    // finds /a.xlsx.
    factory.prepare = [](RecordingExcelApp& app) { app.AddFile("/a.xlsx", {"Blad1"}); };
    auto app = factory.CreateObject(generate::kExcelApplicationClass);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app.Value()->Workbooks().Open("/a.xlsx"));
    EXPECT_EQ(factory.apps.size(), 1U);

    // From here on CreateObject fails with this error. The class name asked for is still recorded,
    // so classNames has two entries after one success and one failure.
    factory.createError = ExcelError{kErrCannotCreateObject, "ActiveX component can't create object"};
    EXPECT_EQ(factory.CreateObject(generate::kExcelApplicationClass).Number(), kErrCannotCreateObject);
    EXPECT_EQ(factory.classNames, (std::vector<std::string>{"Excel.Application", "Excel.Application"}));
}

}  // namespace
}  // namespace fyllark::testing
