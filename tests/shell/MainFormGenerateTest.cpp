/*
 * Runs whole generations through the main form against a recording Excel application, then checks
 * the written workbooks, the messages, the output folder and the form's state. A typical test
 * selects a template, loads a report, sets the modes and start number, and starts the run; the
 * form reads that state when it generates, so the setup has to come first. Output appears either
 * as one workbook with a sheet per page, as one file per page, or as a single long sheet. Tests
 * that run several cases share one form, which is why messages, settings and output files are
 * reset between cases where they would blur the result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "generate/ExcelError.h"
#include "platform/Paths.h"
#include "shell/MainFormGenerateFixture.h"
#include "shell/SettingKeys.h"

namespace fyllark::testing {
namespace {

using Strings = std::vector<std::string>;
using platform::MessageIcon;
namespace settings = shell::settings;

// A location begins a new page and so does a full one: 40 rows of L1 at 33 a page give pages of 33
// and 7, and L2's 10 rows start a third page although the second still has room.
TEST_F(GenerateTest, LocationsAndFullPagesBeginPageSheetsNumberedAndLinked)
{
    UseGenerationTemplate(33);
    LoadReport(ReportText(Join(Group("L1", 40), Group("L2", 10))));
    Generate(Out("Rapport.xlsx"));

    // The streamed text is evaluated when the expectation fails and not otherwise, so front() is
    // not called on an empty list.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.Texts().front();
    const File& file = Written(Out("Rapport.xlsx"));
    EXPECT_EQ(SheetNames(file), (Strings{"Head", "Page", "1", "2", "3"}));
    // Each string is sheet name, page number, next page's number, location and count of data rows.
    // The last page has "-" in place of a next number.
    EXPECT_EQ(Pages(file, 33), (Strings{"1|1|2|L1|33", "2|2|3|L1|7", "3|3|-|L2|10"}));
    // Rows continue on the next page in order, in the mapped columns.
    EXPECT_EQ(file.sheets[3].Cell(8, 1), "d34");
    // Index 3 is sheet "2", since the common-texts sheet and the page template come first. Data
    // starts at row 8, so report row 34, the first one after a page of 33, lands there.
    EXPECT_EQ(file.sheets[3].Cell(8, 3), "y34");
    // The tenth row of L2 lies at 8 + 9 = 17.
    EXPECT_EQ(file.sheets[4].Cell(17, 2), "x10");
    // Header texts on the common-texts sheet; "." became today's date when the definition was read.
    EXPECT_EQ(file.sheets[0].Cell(3, 3), "R-1");
    EXPECT_EQ(file.sheets[0].Cell(4, 3), std::string(kToday));
    // The page template stays without data, and the template file is never written.
    EXPECT_EQ(Page(file.sheets[1], 33), "Page||||0");
    for (const fs::path& saved : App().SaveLog()) {
        EXPECT_NE(saved, templatePath);
    }
    EXPECT_EQ(form->txtExcelFilename(), Out("Rapport.xlsx").string());
    // The box still shows the start number after three pages; the run does not move it on.
    EXPECT_EQ(form->cboSheetNo().text, "1");
    EXPECT_FALSE(form->BusyPointer());
    EXPECT_TRUE(App().IsVisible());
}

// Pages hold two rows here, so short reports reach each boundary: a page exactly full, a page left
// by a new location, and a location without rows.
TEST_F(GenerateTest, PageBoundaries)
{
    struct Case {
        const char* what;
        Strings lines;
        std::string start;
        Strings pages;
    };
    // With "098", A's two rows fill 098, B's three rows split into 099 with two and 100 with one;
    // the leading zero is kept while the number has three digits. In the last case A's page is
    // full when B's row arrives, and B must open page 2 directly rather than leave an empty page
    // between them.
    const Case cases[] = {
        {"three-digit start number keeps its width and grows past it",
         Join(Group("A", 2), Group("B", 3)),
         "098",
         {"098|098|099|A|2", "099|099|100|B|2", "100|100|-|B|1"}},
        {"unnamed location row: a new page under the previous name",
         Join(Join(Group("A", 1), Strings{"%"}), Strings{"\td2\tx\ty"}),
         "1",
         {"1|1|2|A|1", "2|2|-|A|1"}},
        {"two location rows in a row: a page without data",
         Join(Strings{"%A"}, Group("B", 1)),
         "1",
         {"1|1|2|A|0", "2|2|-|B|1"}},
        {"a page full just before a location row leaves no empty page",
         Join(Group("A", 2), Group("B", 1)),
         "1",
         {"1|1|2|A|2", "2|2|-|B|1"}},
    };
    // One template serves all cases; what varies is the report and the start number.
    UseGenerationTemplate(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadReport(ReportText(c.lines));
        form->SetBoxText(shell::SelectionBox::SheetNo, c.start);
        Generate(Out("R.xlsx"));
        EXPECT_EQ(Pages(Written(Out("R.xlsx")), 2), c.pages);
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

// The n-th element of COLUMNS names the sheet column that receives report column n. "!" drops that
// report column, and report columns beyond the last element are dropped too.
TEST_F(GenerateTest, ColumnMapDecidesWhichReportColumnsAreWritten)
{
    struct Case {
        std::string columns;
        Strings row8;  // columns A..E of the first data row
    };
    const Case cases[] = {
        // Five report columns, three elements: columns 4 and 5 are not transferred.
        {"A,B,C", {"d1", "x1", "y1", "", ""}},
        // "!" first: report column 1 is not transferred.
        {"!,B,C,D,E", {"", "x1", "y1", "z1", "w1"}},
        // Report column 1 to column E, 2 to A.
        {"E,A", {"x1", "", "", "", "d1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        // The column map is part of the template definition, so the definition is written and read
        // anew for each case.
        UseGenerationTemplate(5, c.columns);
        LoadReport(ReportText({"%L", "\td1\tx1\ty1\tz1\tw1"}));
        Generate(Out("R.xlsx"));
        // Index 2 is the first page sheet, after the common-texts sheet and the page template.
        const Sheet& page = Written(Out("R.xlsx")).sheets.at(2);
        Strings row8;
        for (int column = 1; column <= 5; ++column) {
            row8.push_back(page.Cell(8, column));
        }
        EXPECT_EQ(row8, c.row8);
    }
}

// With INFINITE=1 the rows of all locations follow each other on the first sheet and no page
// sheets are made. The page size of two does not split anything: B's three rows stay together.
TEST_F(GenerateTest, DynamicLengthWritesOneLongSheetWithPageBreaks)
{
    UseGenerationTemplate(2, "A,!,C", {"INFINITE=1"});
    LoadReport(ReportText(Join(Join(Group("A", 2), Group("B", 3)), Group("C", 1))));
    Generate(Out("Lista.xlsx"));

    EXPECT_TRUE(dialogs.messages.empty());
    const File& file = Written(Out("Lista.xlsx"));
    ASSERT_EQ(SheetNames(file), (Strings{"Head", "Page"}));
    const Sheet& head = file.sheets[0];
    Strings column1;
    // Six data rows fill rows 8 to 13; row 14 is read as well to show that nothing was written
    // below them.
    for (int row = 8; row <= 14; ++row) {
        column1.push_back(head.Cell(row, 1));
    }
    EXPECT_EQ(column1, (Strings{"d1", "d2", "d1", "d2", "d3", "d1", ""}));
    EXPECT_EQ(head.Cell(8, 2), "");  // "!" column
    // The dropped second column leaves a gap; the third report column still goes to its own column
    // C.
    EXPECT_EQ(head.Cell(8, 3), "y1");
    // A break above the first row of each location after the first.
    EXPECT_EQ(head.rowBreaks, (std::set<int>{10, 13}));
    // No page cells but the last next-sheet mark.
    EXPECT_EQ(head.Cell(2, 8), "");
    // These two cells hold the page number and the location on an ordinary page.
    EXPECT_EQ(head.Cell(5, 3), "");
    EXPECT_EQ(head.Cell(4, 8), "-");
    // Formats of row 9 down to the row below the last data row, and a medium bottom edge there up to
    // the largest mapped column.
    EXPECT_EQ(App().Lines(RecordingExcelApp::kPasteSpecial),
              (Strings{"Sheets(1).Rows(\"10:14\").PasteSpecial Paste:=-4122"}));
    // Row 14 is the one below the last data row, 13. Column 2 gets its edge although no data goes
    // there, because the edge runs unbroken up to the largest mapped column, C.
    EXPECT_EQ(head.bottomBorders, (std::set<std::pair<int, int>>{{14, 1}, {14, 2}, {14, 3}}));
    // Copying formats puts Excel in copy mode, which has to be ended before the run is over.
    EXPECT_FALSE(App().InCopyMode());
    // The count is of locations here, not sheets. Cut into pages of two rows, the same report
    // would have given 1 + 2 + 1 = 4.
    EXPECT_EQ(form->GenerationStatus(), "Klart: 3 sidor skrivna till " + Out("Lista.xlsx").string());
}

// A signed 16-bit row counter ends at 32767, so 40000 rows show that neither the reading nor the
// writing of rows depends on one.
TEST_F(GenerateTest, LongSheetHoldsMoreRowsThanSixteenBitsCount)
{
    UseGenerationTemplate(2, "A", {"INFINITE=1"});
    std::string report = "%A\r\n";
    constexpr int kRows = 40000;
    for (int i = 1; i <= kRows; ++i) {
        report += "\t" + std::to_string(i) + "\r\n";
    }
    LoadReport(report);
    Generate(Out("Lista.xlsx"));
    EXPECT_TRUE(dialogs.messages.empty());
    const Sheet& head = Written(Out("Lista.xlsx")).sheets.at(0);
    // Data row 32768 is the first that such a counter could not hold. It lies at sheet row 8 +
    // 32767 = 32775.
    EXPECT_EQ(head.Cell(8 + 32767, 1), "32768");
    EXPECT_EQ(head.Cell(8 + kRows - 1, 1), std::to_string(kRows));
}

// Whether the page template sheet exists is known once the workbook is open, so Excel does start
// here. The run must then close it again without having saved anything.
TEST_F(GenerateTest, WorkbookWithoutThePageTemplateSheetStopsBeforeWriting)
{
    UseGenerationTemplate(5, "A,B,C", {}, {"Head", "Blad2"});
    LoadReport(ReportText(Group("L", 2)));
    Generate(Out("R.xlsx"));

    // An assertion rather than an expectation, because the lines below index both messages.
    ASSERT_EQ(dialogs.messages.size(), 2U);
    EXPECT_EQ(dialogs.messages[0], (platform::Message{"Fliken 'Page' saknas i excelfilen", MessageIcon::Information,
                                                      platform::MessageButtons::Ok, ""}));
    EXPECT_EQ(dialogs.messages[1], (platform::Message{"Redigera mallfilen så att den uppfyller kraven.",
                                                      MessageIcon::None, platform::MessageButtons::Ok, ""}));
    EXPECT_TRUE(App().HasQuit());
    EXPECT_TRUE(App().SaveLog().empty());
    EXPECT_FALSE(fs::exists(Out("R.xlsx")));
    EXPECT_FALSE(form->BusyPointer());
}

// Each page becomes a file named after the chosen output with "-" and the page number added, so
// X.xlsx itself is not created.
TEST_F(GenerateTest, SingleSheetModeWritesOneFilePerPage)
{
    UseGenerationTemplate(3);
    SingleSheet(true);
    // X-1 from an earlier run is replaced without a question.
    dir.WriteFile("ut/X-1.xlsx", "old");
    LoadReport(ReportText(Join(Group("A", 3), Group("B", 1))));
    dialogs.AnswerWarning(true);
    Generate(Out("X.xlsx"));

    EXPECT_EQ(dialogs.warningsShown, 1);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(fs::exists(Out("X.xlsx")));
    // The old file's content must be gone, not merely a file of that name present.
    EXPECT_NE(ReadAll(Out("X-1.xlsx")), "old");
    const File& first = Written(Out("X-1.xlsx"));
    const File& second = Written(Out("X-2.xlsx"));
    // No "Page" sheet remains: in this mode the page template sheet itself takes the page's number
    // as its name instead of being copied.
    ASSERT_EQ(SheetNames(first), (Strings{"Head", "1"}));
    ASSERT_EQ(SheetNames(second), (Strings{"Head", "2"}));
    EXPECT_EQ(Page(first.sheets[1], 3), "1|1|2|A|3");
    // The data columns were cleared before the second page: only its own row is left.
    EXPECT_EQ(Page(second.sheets[1], 3), "2|2|-|B|1");
    // Row 9 held A's second row on the first page. The same sheet is filled again for the next
    // file, so without clearing it "x2" would appear here.
    EXPECT_EQ(second.sheets[1].Cell(9, 2), "");
    EXPECT_EQ(first.sheets[0].Cell(3, 3), "R-1");
    // Of the files written, the last one is opened.
    EXPECT_EQ(launcher.openedDocuments, (Strings{Out("X-2.xlsx").string()}));
}

// With the preview let go, the table shrinks to its heading row, but not before the run has taken
// its rows from it. Both runs must therefore give the same pages.
TEST_F(GenerateTest, AFormUsedForOneRunLetsThePreviewGoAndWritesTheSameDocument)
{
    UseGenerationTemplate(3);
    LoadReport(ReportText(Join(Group("A", 4), Group("B", 1))));
    const int rows = form->fgPreView().RowCount();
    Generate(Out("Kvar.xlsx"));
    // Kept as plain strings, so that the second run can be compared with the first.
    const Strings kept = Pages(Written(Out("Kvar.xlsx")), 3);
    EXPECT_EQ(form->fgPreView().RowCount(), rows);
    EXPECT_EQ(form->fgPreView().Text(2, 1), "d1");

    // A second run: the report's rows are still there to fill it, and only then let go.
    form->SetPreviewKeptAfterGeneration(false);
    Generate(Out("Slapp.xlsx"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Pages(Written(Out("Slapp.xlsx")), 3), kept);
    EXPECT_EQ(kept, (Strings{"1|1|2|A|3", "2|2|3|A|1", "3|3|-|B|1"}));
    // One row is the heading row alone.
    EXPECT_EQ(form->fgPreView().RowCount(), 1);
    EXPECT_EQ(form->GenerationStatus(), "Klart: 3 sidor skrivna till " + Out("Slapp.xlsx").string());
}

TEST_F(GenerateTest, SingleSheetWarning)
{
    UseGenerationTemplate(3);
    SingleSheet(true);
    LoadReport(ReportText(Group("A", 1)));

    // Declining the warning ends the run before the save dialog and before Excel is started, so no
    // save answer is prepared.
    dialogs.AnswerWarning(false);
    form->GenerateWorkbook();
    EXPECT_TRUE(dialogs.saveRequests.empty());
    EXPECT_TRUE(excel.apps.empty());
    // The choices were stored before the warning.
    EXPECT_EQ(form->Settings().ReadSetting(settings::kPageNoLen, ""), "1");

    Setting(settings::kShowSingleSheetWarning, "0");
    Generate(Out("X.xlsx"));
    // Still one, from the declined run: with the setting at "0" the second run asks nothing.
    EXPECT_EQ(dialogs.warningsShown, 1);
    EXPECT_TRUE(fs::exists(Out("X-1.xlsx")));
}

// A page file that cannot be replaced is reported and kept, and the remaining rows are still
// written under later page numbers instead of the run ending.
TEST_F(GenerateTest, SingleSheetPageFileInUseIsNamedAndTheRunGoesOn)
{
    UseGenerationTemplate(1);
    SingleSheet(true);
    Setting(settings::kShowSingleSheetWarning, "0");
    dir.WriteFile("ut/X-2.xlsx", "kept");
    // A read-only file stands in for one that another program holds open.
    fs::permissions(Out("X-2.xlsx"), fs::perms::owner_read | fs::perms::group_read);
    LoadReport(ReportText(Join(Join(Group("A", 1), Group("B", 1)), Group("C", 1))));
    Generate(Out("X.xlsx"));

    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0], (platform::Message{"Filen " + Out("X-2.xlsx").string() +
                                                          " används och kan ej skrivas över.\rAnge annat filnamn.",
                                                      MessageIcon::Stop, platform::MessageButtons::Ok, "Filfel"}));
    EXPECT_EQ(window.titles, (Strings{"Fyllark"}));
    EXPECT_EQ(ReadAll(Out("X-2.xlsx")), "kept");
    // The first page was finished before the second was refused, so it names 2 as its next page.
    EXPECT_EQ(Page(Written(Out("X-1.xlsx")).sheets.at(1), 1), "1|1|2|A|1");
    // Page 2 could not begin, so B's row found the page full and began page 3.
    EXPECT_EQ(Page(Written(Out("X-3.xlsx")).sheets.at(1), 1), "3|3|4|B|1");
    // Losing page 2 shifts the numbers: B goes to 3 and C to 4, though three one-row pages would
    // otherwise end at 3.
    EXPECT_EQ(Page(Written(Out("X-4.xlsx")).sheets.at(1), 1), "4|4|-|C|1");
}

// One file per page and one long sheet are both asked for. The long sheet wins: a single file with
// the output's own name and no page number added.
TEST_F(GenerateTest, SingleSheetWithDynamicLengthWritesTheOutputNameNotTheTemplate)
{
    UseGenerationTemplate(2, "A,B,C", {"INFINITE=1"});
    SingleSheet(true);
    Setting(settings::kShowSingleSheetWarning, "0");
    LoadReport(ReportText(Join(Group("A", 2), Group("B", 1))));
    Generate(Out("X.xlsx"));

    // A's two rows take 8 and 9, so B's first row is at 10.
    EXPECT_EQ(Written(Out("X.xlsx")).sheets[0].Cell(10, 1), "d1");
    // The saves go to a partial file belonging to the output, which also shows that none went to
    // the template.
    for (const fs::path& saved : App().SaveLog()) {
        EXPECT_TRUE(generate::IsPartialOf(saved, Out("X.xlsx"))) << saved;
    }
}

// The same error number is treated in two ways: a refused border costs only looks, so the run
// continues, while a refused cell or sheet name would lose content, so it ends.
TEST_F(GenerateTest, RefusedFormattingIsSkippedButARefusedCellEndsTheRun)
{
    UseGenerationTemplate(2, "A,B,C", {"INFINITE=1"});
    prepareApp = [](RecordingExcelApp& app) {
        app.FailOn(RecordingExcelApp::kBorderWeight, 1, {generate::kErrOperationRefused, "refused"});
    };
    LoadReport(ReportText(Group("L", 2)));
    Generate(Out("R.xlsx"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Written(Out("R.xlsx")).sheets.at(0).Cell(9, 2), "x2");

    // A data cell, a header text or a page cell left empty would lose a row: the run ends.
    for (const char* line : {"Cells(8,2).Value=\"x1\"", "Cells(3,3).Value", "Sheets(3).Name=", "Cells(2,8).Value"}) {
        // The four calls are, in order, a data cell, a header text on the common-texts sheet, the
        // name of the first page sheet and that page's number.
        SCOPED_TRACE(line);
        dialogs.messages.clear();
        // The run before the loop left a finished R.xlsx, which would make the check for a missing
        // file fail.
        fs::remove(Out("R.xlsx"));
        // Replaces the long-sheet definition used above, since page sheets and page cells have to
        // be written for these calls to occur.
        UseGenerationTemplate(5);
        prepareApp = [line](RecordingExcelApp& app) {
            app.FailOnLine(line, 1, {generate::kErrOperationRefused, "Det gick inte."});
        };
        LoadReport(ReportText(Group("L", 2)));
        Generate(Out("R.xlsx"));
        EXPECT_EQ(dialogs.messages, (std::vector<platform::Message>{{"1004 - Det gick inte.", MessageIcon::Stop,
                                                                     platform::MessageButtons::Ok, "Fel"}}));
        // The recorded calls hold no Save, so the cells written before the failure did not end up
        // in a finished document.
        EXPECT_EQ(App().Lines(RecordingExcelApp::kSave), Strings{});
        EXPECT_FALSE(fs::exists(Out("R.xlsx")));
        EXPECT_EQ(PartialsBeside(Out("R.xlsx")), std::vector<fs::path>{});
        EXPECT_EQ(form->GenerationStatus(), "");
        EXPECT_FALSE(form->BusyPointer());
    }
}

// A data row that comes before any location still needs a page to go to. It opens the first one
// with an empty location instead of landing on the common-texts sheet.
TEST_F(GenerateTest, RowsBeforeTheFirstLocationBeginTheFirstPage)
{
    UseGenerationTemplate(2);
    // Without empty rows the unnamed location that opens such a report is gone.
    Setting(settings::kIncludeEmptyRows, "0");
    const Strings report =
        Join(Strings{"	d1	x1	y1", "	d2	x2	y2", "	d3	x3	y3"}, Group("B", 1, 4));
    LoadReport(ReportText(report));
    // Checks the premise: the first table row must be a data row, or the test would exercise the
    // ordinary path.
    ASSERT_EQ(Table().front().substr(0, 1), "D");

    Generate(Out("R.xlsx"));
    EXPECT_TRUE(dialogs.messages.empty());
    const File& file = Written(Out("R.xlsx"));
    // The empty fourth field is the missing location. Three rows at two a page give pages 1 and 2,
    // and B then opens page 3.
    EXPECT_EQ(Pages(file, 2), (Strings{"1|1|2||2", "2|2|3||1", "3|3|-|B|1"}));
    // The common-texts sheet has its header texts and nothing else.
    EXPECT_EQ(file.sheets[0].cells.size(), 2U);
    EXPECT_EQ(form->GenerationStatus(), "Klart: 3 sidor skrivna till " + Out("R.xlsx").string());

    // One file per page, also for a report without any location row.
    SingleSheet(true);
    Setting(settings::kShowSingleSheetWarning, "0");
    LoadReport(ReportText(Strings{"	d1	x1	y1", "	d2	x2	y2", "	d3	x3	y3"}));
    Generate(Out("X.xlsx"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(fs::exists(Out("X.xlsx")));
    EXPECT_EQ(Page(Written(Out("X-1.xlsx")).sheets.at(1), 2), "1|1|2||2");
    EXPECT_EQ(Page(Written(Out("X-2.xlsx")).sheets.at(1), 2), "2|2|-||1");
    // The drawing number and the date, and no stray page cells, in a page file as well.
    EXPECT_EQ(Written(Out("X-2.xlsx")).sheets.at(0).cells.size(), 2U);
}

TEST_F(GenerateTest, APageWithoutRowsIsSaidWhenTheTemplateIsChosenAndNoRunStarts)
{
    // Pages of zero rows: the end row lies above the start row.
    UseGenerationTemplate(0);
    LoadReport(ReportText(Group("L", 2)));
    // Loading the template has already produced the message; clearing it lets the choice in the
    // box be checked by itself.
    dialogs.messages.clear();
    form->SetBoxText(shell::SelectionBox::RdsFile, "Mall.xlsx");
    const std::string said = "Ini-filen " + (dir.Path() / "mallar" / "Mall.ini").string() +
                             "\rhar slutraden ENDROW=7 ovanför startraden STARTROW=8, så en sida får inga rader.";
    EXPECT_EQ(dialogs.Texts(), Strings{said});

    dialogs.messages.clear();
    // Starting a run repeats the same message and goes no further: no Excel, and nothing in the
    // output folder.
    Generate(Out("R.xlsx"));
    EXPECT_EQ(dialogs.Texts(), Strings{said});
    EXPECT_TRUE(form->TemplateInvalid());
    EXPECT_TRUE(excel.apps.empty());
    EXPECT_TRUE(fs::is_empty(Out("")));
}

// Each case exceeds a limit by the smallest step or collides with one sheet name. The run has to
// find this out before writing, so that no document with missing or cut content is left.
TEST_F(GenerateTest, WhatTheDocumentCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    // One character more than the 32767 a cell holds.
    const std::string longText(32768, 'x');
    struct Case {
        const char* what;
        Strings sheets;  // of the template
        Strings extraDefinitionLines;
        std::string start;
        Strings report;
        std::string output;
        std::string message;
    };
    // Six rows at five a page need pages 1 and 2, and 2 is taken. 31 zeros and a 1 make 32
    // characters against the 31 a sheet name may have. From row 30000 a sheet of 65536 rows has
    // room for 65536 - 30000 + 1 = 35537 rows, one fewer than the report's. In the last two cases
    // the location line and two data lines come first, so the long text is in report row 4.
    const Case cases[] = {
        {"the template has a sheet named as a page",
         {"Head", "Page", "2"},
         {},
         "1",
         Group("L", 6),
         "R.xlsx",
         "Fliken '2' finns redan i mallen; sidan med nummer 2 kan inte få det namnet.\rByt namn på fliken i mallen "
         "eller välj ett annat startnummer."},
        {"in single-sheet mode the page template sheet is renamed, but no other sheet",
         {"Head", "Page", "001"},
         {},
         "001",
         Group("L", 1),
         "X.xlsx",
         "Fliken '001' finns redan i mallen; sidan med nummer 001 kan inte få det namnet.\rByt namn på fliken i "
         "mallen eller välj ett annat startnummer."},
        {"a start number longer than a sheet name",
         {"Head", "Page"},
         {},
         std::string(31, '0') + "1",
         Group("L", 1),
         "R.xlsx",
         "Startnumret '" + std::string(31, '0') +
             "1' ger bladnamn med 32 tecken, men ett bladnamn får ha högst 31 "
             "tecken."},
        {"a long sheet of the binary kind holds 65536 rows",
         {"Head", "Page"},
         {"STARTROW=30000", "INFINITE=1"},
         "1",
         Group("L", 35538),
         "R.xls",
         "Rapporten har 35538 datarader, men från startraden 30000 ryms bara 35537 rader på ett kalkylblad."},
        {"a report cell longer than a cell holds",
         {"Head", "Page"},
         {},
         "1",
         Join(Group("L", 2), Strings{"	d3	" + longText}),
         "R.xlsx",
         "Texten i rapportens rad 4, kolumn 2 har 32768 tecken, men en cell rymmer högst 32767 tecken."},
        {"a location name longer than a cell holds",
         {"Head", "Page"},
         {},
         "1",
         Join(Group("L", 2), Group(longText, 1)),
         "R.xlsx",
         "Placeringen i rapportens rad 4 har 32768 tecken, men en cell rymmer högst 32767 tecken."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.messages.clear();
        // Starting from a new, empty folder makes the check below speak for this case alone.
        fs::remove_all(Out(""));
        fs::create_directories(Out(""));
        UseGenerationTemplate(5, "A,B,C", c.extraDefinitionLines, c.sheets);
        // The output name X.xlsx doubles as the mark of the case that runs in single-sheet mode.
        SingleSheet(c.output == "X.xlsx");
        Setting(settings::kShowSingleSheetWarning, "0");
        LoadReport(ReportText(c.report));
        form->SetBoxText(shell::SelectionBox::SheetNo, c.start);
        Generate(Out(c.output));
        EXPECT_EQ(dialogs.messages, (std::vector<platform::Message>{
                                        {c.message, MessageIcon::Exclamation, platform::MessageButtons::Ok, "Fel"}}));
        // Some refusals need the template's sheet names and so come after Excel has started,
        // others come before. App() is asked only when an application was created; otherwise the
        // first half already settles it.
        EXPECT_TRUE(excel.apps.empty() || App().SaveLog().empty());
        EXPECT_TRUE(fs::is_empty(Out("")));
        EXPECT_EQ(form->GenerationStatus(), "");
        EXPECT_FALSE(form->BusyPointer());
    }
    SingleSheet(false);

    // The longest text a cell holds goes through, and a header text is checked as well.
    dialogs.messages.clear();
    UseGenerationTemplate(5);
    LoadReport(ReportText(Strings{"%L", "	d1	" + longText.substr(1)}));
    // Dropping one character gives exactly 32767, which must pass unshortened.
    Generate(Out("R.xlsx"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Written(Out("R.xlsx")).sheets.at(2).Cell(8, 2).size(), 32767U);
    // Field 0 is "Ritning". Its text goes to the common-texts sheet, so the limit applies there
    // too, and the message names the field instead of a report row.
    form->SetFieldText(0, longText);
    Generate(Out("R.xlsx"));
    EXPECT_EQ(dialogs.Texts(),
              (Strings{"Texten i fältet 'Ritning' har 32768 tecken, men en cell rymmer högst 32767 tecken."}));
}

// Certain error numbers have a message of their own, which replaces the text that came with the
// error. Others, such as 75 here, are shown as the number and that text.
TEST_F(GenerateTest, ErrorsEndTheRunWithTheirMessage)
{
    struct Case {
        int number;
        platform::Message message;
    };
    const Case cases[] = {
        {68, {"Enheten ej läsbar/tillgänglig.", MessageIcon::None, platform::MessageButtons::Ok, ""}},
        {70,
         {"Filen används, kan ej skriva över.\rAnge annat filnamn", MessageIcon::Stop, platform::MessageButtons::Ok,
          "Filfel"}},
        {429,
         {"Kan ej starta Microsoft Excel.\rKontrollera installationen.", MessageIcon::Stop,
          platform::MessageButtons::Ok, "Active-X fel"}},
        {75, {"75 - Det gick inte.", MessageIcon::Stop, platform::MessageButtons::Ok, "Fel"}},
    };
    UseGenerationTemplate(5);
    LoadReport(ReportText(Group("L", 3)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        dialogs.messages.clear();
        prepareApp = [&c](RecordingExcelApp& app) {
            // The second data row fails, so the run is already under way with one row written.
            app.FailOnLine("Cells(9,1).Value", 1, {c.number, "Det gick inte."});
        };
        Generate(Out("R.xlsx"));
        EXPECT_EQ(dialogs.messages, (std::vector<platform::Message>{c.message}));
        EXPECT_FALSE(form->BusyPointer());
        // The run ended there: nothing after the failing row was written, and no document.
        EXPECT_EQ(App().Lines(RecordingExcelApp::kSave), Strings{});
        EXPECT_FALSE(fs::exists(Out("R.xlsx")));
        EXPECT_EQ(PartialsBeside(Out("R.xlsx")), std::vector<fs::path>{});
        EXPECT_TRUE(window.titles.empty());
    }

    dialogs.messages.clear();
    // A failure to create Excel at all must give the same message as error 429 in the middle of a
    // run.
    excel.createError = generate::ExcelError{generate::kErrCannotCreateObject, "no"};
    Generate(Out("R.xlsx"));
    EXPECT_EQ(dialogs.messages, (std::vector<platform::Message>{cases[2].message}));
}

// The run works on a partial file beside the output, so a failure at the third data row leaves the
// earlier document's bytes alone and takes the partial file away.
TEST_F(GenerateTest, FailedRunLeavesTheEarlierOutputAsItWas)
{
    UseGenerationTemplate(5);
    LoadReport(ReportText(Group("L", 3)));
    dir.WriteFile("ut/R.xlsx", "earlier");
    prepareApp = [](RecordingExcelApp& app) { app.FailOnLine("Cells(10,1).Value", 1, {61, "Disken är full."}); };
    Generate(Out("R.xlsx"));
    EXPECT_EQ(dialogs.Texts(), (Strings{"61 - Disken är full."}));
    EXPECT_EQ(ReadAll(Out("R.xlsx")), "earlier");
    EXPECT_EQ(PartialsBeside(Out("R.xlsx")), std::vector<fs::path>{});
}

// The target is tested before Excel is started, so a run that could not be saved costs no work.
TEST_F(GenerateTest, ReadOnlyOutputOrMissingFolderIsRefusedBeforeAnythingIsWritten)
{
    UseGenerationTemplate(5);
    LoadReport(ReportText(Group("L", 1)));
    dir.WriteFile("ut/R.xlsx", "earlier");
    fs::permissions(Out("R.xlsx"), fs::perms::owner_read);
    Generate(Out("R.xlsx"));
    EXPECT_EQ(dialogs.Texts(), (Strings{"Filen används, kan ej skriva över.\rAnge annat filnamn"}));
    EXPECT_EQ(ReadAll(Out("R.xlsx")), "earlier");
    EXPECT_TRUE(excel.apps.empty());

    dialogs.messages.clear();
    Generate(dir.Path() / "saknas" / "R.xlsx");
    ASSERT_EQ(dialogs.messages.size(), 1U);
    // Only the leading number is compared, not the text that follows it.
    EXPECT_EQ(dialogs.messages[0].text.substr(0, 5), "76 - ");
    // The missing folder must not be created as a side effect.
    EXPECT_FALSE(fs::exists(dir.Path() / "saknas"));
}

// Choosing the template as output is refused like a file in use. The same must hold when a page
// number added to a harmless output name happens to produce the template's name.
TEST_F(GenerateTest, TheTemplateIsNeverChosenAsTheOutput)
{
    UseGenerationTemplate(1);
    LoadReport(ReportText(Group("L", 2)));
    const std::string before = ReadAll(templatePath);
    Generate(templatePath);
    EXPECT_EQ(dialogs.Texts(), (Strings{"Filen används, kan ej skriva över.\rAnge annat filnamn"}));
    EXPECT_TRUE(excel.apps.empty());

    // Nor a page file that happens to have its name.
    dialogs.messages.clear();
    SingleSheet(true);
    Setting(settings::kShowSingleSheetWarning, "0");
    // Two rows at one a page give Mall-1.xlsx and Mall-2.xlsx from the output Mall.xlsx, so the
    // template is renamed to be what page 2 would overwrite.
    fs::rename(templatePath, dir.Path() / "mallar" / "Mall-2.xlsx");
    fs::rename(dir.Path() / "mallar" / "Mall.ini", dir.Path() / "mallar" / "Mall-2.ini");
    form->SetFileIni((dir.Path() / "mallar").string(), {"Mall-2.ini"});
    form->SetBoxText(shell::SelectionBox::RdsFile, "Mall-2.xlsx");
    form->LoadTemplateDefinition();
    // The member has to follow the rename, since the check below reads the template through it.
    templatePath = dir.Path() / "mallar" / "Mall-2.xlsx";
    Generate(dir.Path() / "mallar" / "Mall.xlsx");
    EXPECT_EQ(dialogs.Texts(), (Strings{"Filen " + (dir.Path() / "mallar" / "Mall-2.xlsx").string() +
                                        " används och kan ej skrivas över.\rAnge annat filnamn."}));
    EXPECT_EQ(ReadAll(templatePath), before);
    // Page 1 does not collide and is written; the refusal concerns the one page file.
    EXPECT_TRUE(fs::exists(dir.Path() / "mallar" / "Mall-1.xlsx"));
}

TEST_F(GenerateTest, SaveDialogAndOutputName)
{
    UseGenerationTemplate(5);
    const fs::path report = LoadReport(ReportText(Group("L", 1)));
    // Joining with an empty name adds the trailing separator that the dialog's folder is expected
    // to have.
    const std::string reportFolder = (report.parent_path() / "").string();
    Generate(Out("Första.xlsx"));
    ASSERT_EQ(dialogs.saveRequests.size(), 1U);
    // Nothing saved yet: beside the report, not in the program's folder.
    EXPECT_EQ(dialogs.saveRequests[0],
              (platform::SaveFileRequest{"Ange filnamn för fil som skall skapas", "(Kalkylblad *.xlsx)|*.xlsx",
                                         reportFolder, "", 563202}));
    // The folder of a finished output is stored and becomes the dialog's starting folder next
    // time.
    EXPECT_EQ(form->Settings().ReadSetting(settings::kResultPath, ""), Out("").string());

    // A name typed without the workbook kind gets the template's; the earlier output is untouched.
    const std::string earlier = ReadAll(Out("Första.xlsx"));
    Generate(Out("Andra"));
    EXPECT_EQ(form->txtExcelFilename(), Out("Andra.xlsx").string());
    Written(Out("Andra.xlsx"));
    EXPECT_EQ(ReadAll(Out("Första.xlsx")), earlier);
    EXPECT_EQ(dialogs.saveRequests.back().initialDirectory, Out("").string());

    // Cancelled: the name box is emptied and nothing starts.
    const std::size_t apps = excel.apps.size();
    // An empty name stands for a cancelled dialog.
    Generate("");
    EXPECT_EQ(form->txtExcelFilename(), "");
    EXPECT_EQ(excel.apps.size(), apps);

    // A stored folder that is gone: beside the report again; without a report either, the folder
    // is left to the dialog.
    Setting(settings::kResultPath, Out("borta/").string());
    Generate("");
    EXPECT_EQ(dialogs.saveRequests.back().initialDirectory, reportFolder);
    fs::remove(report);
    // This report's folder does not exist either, so neither place can offer a starting folder.
    SetBoxQuietly(shell::SelectionBox::KrdkDump, (dir.Path() / "borta" / "krdk_report.txt").string());
    Generate("");
    EXPECT_EQ(dialogs.saveRequests.back().initialDirectory, "");
}

// The start number must be an integer and the last page's number at most 32767. The second rule
// depends on the page count, so the same start number can pass with one row and fail with three.
TEST_F(GenerateTest, PreconditionsAndStartNumbers)
{
    struct Case {
        const char* start;
        int rows;
        std::string message;  // empty: the run goes through
    };
    // Five rows at two a page make three pages, so 32766 leads to 32768. Three rows make two pages
    // and take 32767 there as well. The twenty-digit number exceeds 64 bits, yet its last page
    // must be given exactly, two higher, and "0032766" must keep its seven digits.
    const Case cases[] = {
        {"12a", 1, "Startnumret '12a' är inte ett heltal."},
        {" 1", 1, "Startnumret ' 1' är inte ett heltal."},
        {"32767", 1, ""},
        {"32766", 5,
         "Sidnumren räcker inte: med startnumret 32766 får sista sidan nummer 32768, men högsta möjliga är 32767."},
        {"32767", 3,
         "Sidnumren räcker inte: med startnumret 32767 får sista sidan nummer 32768, men högsta möjliga är 32767."},
        {"99999999999999999999", 1,
         "Sidnumren räcker inte: med startnumret 99999999999999999999 får sista sidan nummer 99999999999999999999, "
         "men högsta möjliga är 32767."},
        {"99999999999999999999", 5,
         "Sidnumren räcker inte: med startnumret 99999999999999999999 får sista sidan nummer 100000000000000000001, "
         "men högsta möjliga är 32767."},
        {"0032766", 5,
         "Sidnumren räcker inte: med startnumret 0032766 får sista sidan nummer 0032768, men högsta möjliga är 32767."},
    };
    UseGenerationTemplate(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        dialogs.messages.clear();
        LoadReport(ReportText(Group("L", c.rows)));
        form->SetBoxText(shell::SelectionBox::SheetNo, c.start);
        const std::size_t apps = excel.apps.size();
        // Text that is not an integer is refused without a save name, so an answer is prepared
        // only for the other cases.
        if (c.message.empty() || c.message.starts_with("Sidnumren")) {
            dialogs.AnswerSave(Out("R.xlsx").string());
        }
        form->GenerateWorkbook();
        if (c.message.empty()) {
            EXPECT_TRUE(dialogs.messages.empty());
            EXPECT_EQ(Pages(Written(Out("R.xlsx")), 2), (Strings{"32767|32767|-|L|1"}));
        } else {
            EXPECT_EQ(dialogs.Texts(), (Strings{c.message}));
            // Comparing with the count taken before the run shows that no further Excel was
            // started for a refused number.
            EXPECT_EQ(excel.apps.size(), apps);
        }
    }
}

}  // namespace
}  // namespace fyllark::testing
