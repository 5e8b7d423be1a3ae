// fyllark-cli generate on the realistic templates and reports: the document read back holds the
// report's rows, page by page, as exact text; LibreOffice prints it with the expected pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "e2e/CliRunner.h"
#include "generate/EditingTools.h"
#include "generate/LibreOfficeConverter.h"
#include "generate/PageFilling.h"
#include "generate/ScratchFolder.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "platform/Progress.h"
#include "preview/ExportFileLoader.h"
#include "preview/Pagination.h"
#include "preview/PreviewRows.h"
#include "preview/PreviewTable.h"
#include "support/TempDir.h"
#include "workbook/Workbook.h"

namespace fyllark {
namespace {

namespace fs = std::filesystem;
using testing::RunCli;
using testing::SharedFixture;
using testing::TempDir;
using Strings = std::vector<std::string>;

// An unreadable file gives an empty string, which the comparisons then report. Binary mode matters
// for the line ends and signatures checked below.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Empty when the program isn't on the search path. Tests check HasLibreOffice before they
// dereference the result for soffice or pdfinfo.
std::optional<fs::path> Tool(std::string_view name)
{
    return platform::FindProgram(name, platform::ProcessEnvironment());
}

// One page as the report says it should be: its location and its rows' report columns.
struct ExpectedPage {
    std::string location;
    // Each row starts at report column 1, so report column n is found at index n - 1.
    std::vector<Strings> rows;
};

// The report as the preview loads it, cut into pages: a location begins a page, and so does a
// full one, which keeps its location.
std::vector<ExpectedPage> ExpectedPages(const std::string& report, int rowsPerPage, bool keepSlashTwo = true)
{
    preview::PreviewTable table;
    platform::NoProgress progress;
    // Has to be EXPECT, since gtest's fatal assertions only work in functions that return void.
    EXPECT_EQ(preview::LoadExportFile(table, SharedFixture(report).string(), progress).status,
              preview::ExportLoadStatus::Loaded);
    if (!keepSlashTwo) {
        preview::CleanupSlashTwo(table);
    }
    std::vector<ExpectedPage> pages;
    // Carried from row to row, so that a page begun because the last one was full gets the same
    // location.
    std::string location;
    // Starts at 1: table row 0 never becomes a page row.
    for (int row = 1; row < table.RowCount(); ++row) {
        if (preview::IsLocationRow(table, row)) {
            // A location row without text still begins a page but keeps the name before it.
            if (!table.Text(row, 0).empty()) {
                location = table.Text(row, 0);
            }
            pages.push_back({location, {}});
            continue;
        }
        // With 33 rows per page, a location with 70 rows gives pages of 33, 33 and 4. Rows ahead
        // of any location get a page with an empty location; that test comes first because back()
        // must not be called on an empty vector.
        if (pages.empty() || static_cast<int>(pages.back().rows.size()) == rowsPerPage) {
            pages.push_back({location, {}});
        }
        Strings cells;
        // Column 0 holds the location text and is left out of the cells.
        for (int col = 1; col < table.ColCount(); ++col) {
            cells.emplace_back(table.Text(row, col));
        }
        pages.back().rows.push_back(std::move(cells));
    }
    return pages;
}

// A written document, opened with the engine (an .xls through LibreOffice's copy).
workbook::Workbook OpenWritten(const fs::path& path)
{
    fs::path readable = path;
    // Declared outside the if so that the scratch folder lives until the converted copy in it has
    // been opened.
    std::unique_ptr<generate::ScratchFolder> scratch;
    if (path.extension() == ".xls") {
        auto made = generate::ScratchFolder::Create();
        EXPECT_TRUE(made.IsOk());
        scratch = std::move(made.Value());
        const generate::LibreOfficeConverter converter({}, platform::ProcessEnvironment());
        auto converted = converter.Convert(path, "xlsx", generate::kOoxmlImportFilter, scratch->Path(), "read it", 17);
        EXPECT_TRUE(converted.IsOk()) << (converted ? "" : converted.GetError().description);
        readable = converted.Value();
    }
    auto opened = workbook::Workbook::Open(readable);
    EXPECT_TRUE(opened.IsOk()) << (opened ? "" : opened.GetError().message);
    return std::move(opened.Value());
}

// Sheets count from 0, rows and columns from 1, so (0, 2, 8) is H2 on the first sheet. A read
// error comes back as its message in angle brackets, which makes the comparison fail and show the
// reason.
std::string Cell(const workbook::Workbook& book, int sheet, int row, int column)
{
    auto text = book.CellText(sheet, row, column);
    return text ? text.Value() : "<" + text.GetError().message + ">";
}

// FBLTAY: a page sheet's rows 8..40; columns A..F are report columns 1..6, G is 8.
void ExpectFbltayPage(const workbook::Workbook& book, int sheet, const ExpectedPage& page, std::size_t index,
                      std::size_t count)
{
    // Report column 7 is not on the sheet. Column G takes report column 8, which is index 7 in the
    // row's cells.
    const int reportColumn[] = {1, 2, 3, 4, 5, 6, 8};
    const std::string number = std::to_string(index + 1);
    // A fatal assertion leaves only this helper, so the caller goes on to the next page.
    ASSERT_EQ(book.SheetName(sheet), number);
    ASSERT_EQ(Cell(book, sheet, 2, 8), number);
    // H2 has the page's number and H4 the next page's. Of four pages, the first has "1" and "2",
    // the last "4" and "-".
    ASSERT_EQ(Cell(book, sheet, 4, 8), index + 1 == count ? "-" : std::to_string(index + 2));
    ASSERT_EQ(Cell(book, sheet, 5, 3), page.location) << "page " << number;
    // All 33 rows are read, also those past the page's last. A page of five rows fills rows 8 to
    // 12, and rows 13 to 40 must be blank, so text left over from the template or another page is
    // caught.
    for (int r = 0; r < 33; ++r) {
        for (int k = 0; k < 7; ++k) {
            const std::string expected = r < static_cast<int>(page.rows.size())
                                             ? page.rows[r][static_cast<std::size_t>(reportColumn[k] - 1)]
                                             : "";
            ASSERT_EQ(Cell(book, sheet, 8 + r, k + 1), expected) << "page " << number << " row " << r;
        }
    }
}

// The whole document: the template's two sheets, then the pages.
void ExpectFbltayPages(const workbook::Workbook& book, const std::vector<ExpectedPage>& pages)
{
    // Counted first, so that the page indexes used below exist in the document.
    ASSERT_EQ(book.SheetCount(), 2 + static_cast<int>(pages.size()));
    EXPECT_EQ(book.SheetName(0), "Head");
    EXPECT_EQ(book.SheetName(1), "Page");
    for (std::size_t p = 0; p < pages.size(); ++p) {
        ExpectFbltayPage(book, 2 + static_cast<int>(p), pages[p], p, pages.size());
    }
    EXPECT_EQ(Cell(book, 0, 3, 3), "Ställverk Norra");
}

int PdfPages(const fs::path& pdf)
{
    // Dereferenced without a check, so a test must have seen HasLibreOffice return true before it
    // comes here.
    const auto pdfinfo = Tool("pdfinfo");
    platform::ProcessRequest request;
    request.program = *pdfinfo;
    request.arguments = {pdf.string()};
    const auto run = platform::RunProcess(request);
    const auto at = run.output.find("Pages:");
    // Skips the six characters of "Pages:"; stoi passes over the blanks before the number. Output
    // without that line gives -1, which no expected page count equals.
    return at == std::string::npos ? -1 : std::stoi(run.output.substr(at + 6));
}

class GenerateCli : public ::testing::Test {
protected:
    platform::ProcessResult Generate(const std::string& report, const std::string& workbook, const fs::path& output,
                                     Strings extra = {})
    {
        // The fixtures are shared between tests, so a run that changed its template would spoil
        // the others. The bytes are compared before and after each run.
        const std::string before = ReadAll(SharedFixture(workbook));
        Strings args{"--report",   SharedFixture(report).string(),
                     "--template", SharedFixture(workbook).string(),
                     "--output",   output.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        auto result = RunCli("generate", args);
        EXPECT_EQ(ReadAll(SharedFixture(workbook)), before) << "the template was written";
        return result;
    }

    // soffice makes the PDF and pdfinfo counts its pages, so one without the other is not enough.
    static bool HasLibreOffice() { return Tool("soffice") && Tool("pdfinfo"); }

    // gtest builds a new fixture object for each test, so every test begins with a folder of its
    // own.
    TempDir dir;
};

TEST_F(GenerateCli, EveryReportWithTheDrawingTemplateHoldsItsRowsPageByPage)
{
    for (const char* report : {"export_small.txt", "export_medium.txt", "export_large.txt"}) {
        // 33 is the number of rows on a page sheet, 8 to 40. The expected pages don't depend on
        // the template and are worked out once per report.
        const std::vector<ExpectedPage> pages = ExpectedPages(report, 33);
        for (const char* workbook : {"FBLTAY.xlsx", "FBLTAY.xlsm"}) {
            SCOPED_TRACE(std::string(report) + " " + workbook);
            // The output takes the template's extension. The names repeat from report to report,
            // so later reports also replace an earlier document.
            const fs::path output = dir.Path() / (std::string("out") + fs::path(workbook).extension().string());
            const auto run = Generate(report, workbook, output);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            // The path must be the very first line printed, alone on its line.
            EXPECT_EQ(run.output.substr(0, output.string().size() + 1), output.string() + "\n");
            ExpectFbltayPages(OpenWritten(output), pages);
        }
    }
    // What the table of the fixtures says.
    EXPECT_EQ(ExpectedPages("export_small.txt", 33).size(), 4U);
    // A fixed count guards the expectation itself: a mistake in ExpectedPages shared with the
    // program would otherwise pass unseen.
    EXPECT_EQ(ExpectedPages("export_large.txt", 33).size(), 1154U);
}

TEST_F(GenerateCli, SingleSheetModeWritesEachPageToAFileOfItsOwn)
{
    const std::vector<ExpectedPage> pages = ExpectedPages("export_small.txt", 33);
    const auto run = Generate("export_small.txt", "FBLTAY.xlsx", dir.Path() / "blad.xlsx", {"--single-sheet"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The name asked for only serves as the base of the numbered names; no file gets it unchanged.
    EXPECT_FALSE(fs::exists(dir.Path() / "blad.xlsx"));
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // File numbers count from 1, so page index 0 is in blad-1.xlsx.
        const fs::path file = dir.Path() / ("blad-" + std::to_string(p + 1) + ".xlsx");
        EXPECT_NE(run.output.find(file.string() + "\n"), std::string::npos) << file;
        const workbook::Workbook book = OpenWritten(file);
        // The common-texts sheet and one page, which puts the page at index 1 and not 2.
        ASSERT_EQ(book.SheetCount(), 2);
        EXPECT_EQ(Cell(book, 0, 5, 3), "E-1012-301");
        // Index and count are those of the whole run, so H4 still names the next page although
        // that page is in another file.
        ExpectFbltayPage(book, 1, pages[p], p, pages.size());
    }
    // The number after the last page must not exist, which catches an extra, empty page.
    EXPECT_FALSE(fs::exists(dir.Path() / ("blad-" + std::to_string(pages.size() + 1) + ".xlsx")));
}

TEST_F(GenerateCli, PreviewOptionsReachTheDocument)
{
    // With false, the cleanup the option asks for is applied to the expected rows too. The last
    // check of the test compares report column 6 of the first row with and without cleanup, to
    // show that the option had something to change.
    const std::vector<ExpectedPage> pages = ExpectedPages("export_small.txt", 33, false);
    const fs::path output = dir.Path() / "utan.xlsx";
    const auto run = Generate("export_small.txt", "FBLTAY.xlsx", output,
                              {"--no-slash-two", "--start-number", "1", "--field", "Rev=B", "--field", "datum=."});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const workbook::Workbook book = OpenWritten(output);
    ExpectFbltayPages(book, pages);
    EXPECT_EQ(Cell(book, 0, 9, 3), "B");
    // A lone "." for the date must be replaced by something: the cell may hold neither the dot nor
    // nothing. The text itself isn't compared.
    EXPECT_NE(Cell(book, 0, 8, 3), ".");
    EXPECT_FALSE(Cell(book, 0, 8, 3).empty());
    // The fixture has trailing "/2" on a third of its cross references; none are left.
    EXPECT_NE(ExpectedPages("export_small.txt", 33)[0].rows[0][5], pages[0].rows[0][5]);
}

TEST_F(GenerateCli, ListTemplateWritesOneLongSheetWithABreakPerLocation)
{
    const fs::path output = dir.Path() / "lista.xlsx";
    const auto run =
        Generate("export_small.txt", "KABEL.xlsx", output, {"--field", "projekt=Provprojekt", "--start-number", "7"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const workbook::Workbook book = OpenWritten(output);
    ASSERT_EQ(book.SheetCount(), 1);
    EXPECT_EQ(Cell(book, 0, 2, 2), "Provprojekt");
    EXPECT_EQ(Cell(book, 0, 4, 5), "-");
    // A page size of 1048576 rows is never reached by this report, so pages are cut at locations
    // only and each becomes one section.
    std::vector<ExpectedPage> sections = ExpectedPages("export_small.txt", 1 << 20);
    // The list's first data row on the sheet.
    int row = 6;
    std::vector<int> breaks;
    for (const ExpectedPage& section : sections) {
        // The first section gets no break. Each later one has its break at its own first row: if
        // the first section had ten rows, the second would begin at row 16 and 16 would be
        // recorded.
        if (row != 6) {
            breaks.push_back(row);
        }
        for (const Strings& cells : section.rows) {
            // Columns A to D are report columns 1 to 4, and E is report column 8, hence index 7.
            ASSERT_EQ((Strings{Cell(book, 0, row, 1), Cell(book, 0, row, 2), Cell(book, 0, row, 3),
                               Cell(book, 0, row, 4), Cell(book, 0, row, 5)}),
                      (Strings{cells[0], cells[1], cells[2], cells[3], cells[7]}))
                << row;
            ++row;
        }
    }
    // row now stands just below the last data row, so this shows that the list ends where the
    // report does.
    EXPECT_EQ(Cell(book, 0, row, 1), "");
    // The whole list is compared, so a break too many fails just as a missing one does.
    EXPECT_EQ(book.Info().sheets.at(0).rowBreaks, breaks);
}

TEST_F(GenerateCli, LibreOfficePrintsThePagesAndTheBinaryTemplateGivesABinaryDocument)
{
    if (!HasLibreOffice()) {
        GTEST_SKIP() << "LibreOffice (soffice) and poppler-utils are needed for this test";
    }
    // The template's two sheets print a page each, then one page per page sheet.
    const fs::path xlsx = dir.Path() / "ritning.xlsx";
    // One run makes both the workbook and the PDF. The small report gives four pages at 33 rows
    // each, as an earlier test pins down.
    auto run = Generate("export_small.txt", "FBLTAY.xlsx", xlsx, {"--pdf", (dir.Path() / "ritning.pdf").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(PdfPages(dir.Path() / "ritning.pdf"), 2 + 4);

    const fs::path xls = dir.Path() / "ritning.xls";
    run = Generate("export_small.txt", "FBLTAY.xls", xls, {"--pdf", (dir.Path() / "ritning-xls.pdf").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Tells a real binary workbook from an .xlsx that merely got the .xls name, since that would
    // begin as a zip file. The explicit length keeps the comparison to exactly eight bytes.
    EXPECT_EQ(ReadAll(xls).substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    // OpenWritten converts the .xls to .xlsx before reading it, so the contents go through the
    // same checks as the other templates.
    ExpectFbltayPages(OpenWritten(xls), ExpectedPages("export_small.txt", 33));
    EXPECT_EQ(PdfPages(dir.Path() / "ritning-xls.pdf"), 2 + 4);

    // The list prints a page per location at least; the breaks are where the locations begin.
    run = Generate("export_small.txt", "KABEL.xlsx", dir.Path() / "lista.xlsx",
                   {"--pdf", (dir.Path() / "lista.pdf").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Only a lower limit, because a location with many rows may run over several printed pages.
    EXPECT_GE(PdfPages(dir.Path() / "lista.pdf"), 3);
}

// The report editing tool starts Calc with these import options; converted headless with the same
// options, the fields must come out unchanged: no numbers, dates, formulas or quotes taken out.
TEST_F(GenerateCli, ReportImportOptionsKeepEveryFieldAsText)
{
    if (!HasLibreOffice()) {
        GTEST_SKIP() << "LibreOffice (soffice) is needed for this test";
    }
    // Each field tempts an import to change it: leading zeros, a fraction that looks like a date,
    // an empty field, a formula, quotes inside text, a decimal comma and a single-byte Å. The hex
    // escape ends at the s, which is no hex digit.
    const fs::path report = dir.WriteFile("rapport.txt", "%A\r\n\t00123\t1/2\t\t=SUM(1)\t\"q\"x\t3,5\t\xC5sa\r\n");
    // The arguments come from the program's own function, and the middle one is passed on below,
    // so the test follows any change to the import options.
    const Strings editing = generate::CalcTextImportArguments(report.string(), false);
    ASSERT_EQ(editing.size(), 3U);
    ASSERT_EQ(editing[0], "--calc");
    ASSERT_EQ(editing[2], report.string());
    platform::ProcessRequest request;
    request.program = *Tool("soffice");
    // A profile of its own keeps this run apart from a LibreOffice that may be open already; with
    // a shared profile the new process could hand its work to the running one.
    request.arguments = {"-env:UserInstallation=" + generate::FileUrl(dir.Path() / "profil"),
                         "--headless",
                         "--convert-to",
                         "csv:Text - txt - csv (StarCalc):9,34,76,1",
                         editing[1],
                         "--outdir",
                         (dir.Path() / "ut").string(),
                         report.string()};
    // Starting with an empty profile takes time, so the limit is generous.
    request.timeout = std::chrono::seconds(240);
    const auto run = platform::RunProcess(request);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Calc writes text cells quoted and numbers bare, so every field here came in as text.
    EXPECT_EQ(ReadAll(dir.Path() / "ut" / "rapport.csv"),
              "\"%A\"\t\t\t\t\t\t\t\n\t\"00123\"\t\"1/2\"\t\t\"=SUM(1)\"\t\"\"\"q\"\"x\"\t\"3,5\"\t\"Åsa\"\n");
}

// The fixture's export with its first rows moved in front of the title lines' first location.
std::string ReportWithRowsBeforeTheFirstLocation(int rowsBefore)
{
    // The rows are copied in front and also stay in their old place, so the fixture's own pages
    // come out unchanged after the added one.
    const std::string whole = ReadAll(SharedFixture("export_small.txt"));
    std::vector<std::string> lines;
    // Each line keeps its line end: the length is end - at plus two for "\r\n". The file must end
    // with "\r\n", as the step to the next line relies on finding one.
    for (std::size_t at = 0; at < whole.size();) {
        const std::size_t end = whole.find("\r\n", at);
        lines.push_back(whole.substr(at, end - at + 2));
        at = end + 2;
    }
    // Lines 0 and 1 are the title and column lines, 2 the first location.
    std::string report = lines[0] + lines[1];
    for (int i = 0; i < rowsBefore; ++i) {
        report += lines[3 + static_cast<std::size_t>(i)];
    }
    for (std::size_t i = 2; i < lines.size(); ++i) {
        report += lines[i];
    }
    return report;
}

TEST_F(GenerateCli, RowsBeforeTheFirstLocationBeginTheFirstPage)
{
    const fs::path report = dir.WriteFile("tidig.txt", ReportWithRowsBeforeTheFirstLocation(5));
    const fs::path output = dir.Path() / "tidig.xlsx";
    // Called without the Generate helper, which looks up the report among the shared fixtures;
    // this one is in the test's own folder.
    auto run = RunCli("generate", {"--report", report.string(), "--template", SharedFixture("FBLTAY.xlsx").string(),
                                   "--output", output.string(), "--no-empty-rows"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const workbook::Workbook book = OpenWritten(output);
    // The common-texts sheet keeps its labels and gets its header texts only.
    EXPECT_EQ(Cell(book, 0, 8, 2), "Datum");
    EXPECT_EQ(Cell(book, 0, 9, 2), "Rev");
    EXPECT_EQ(Cell(book, 0, 9, 3), "A");
    EXPECT_EQ(Cell(book, 0, 8, 1), "");
    // An unnamed first page with the five rows, then the fixture's four pages.
    ASSERT_EQ(book.SheetCount(), 2 + 5);
    EXPECT_EQ(book.SheetName(2), "1");
    // No location came before these rows, so the page's location cell is empty.
    EXPECT_EQ(Cell(book, 2, 5, 3), "");
    EXPECT_EQ(Cell(book, 2, 4, 8), "2");
    // Five rows from row 8 end at row 12, so this is the last one and row 13 must be blank.
    EXPECT_EQ(Cell(book, 2, 12, 1), "-W1001");
    EXPECT_EQ(Cell(book, 2, 13, 1), "");
    // Taken from the unchanged fixture. The added page pushes each of its pages one step on: page
    // index 0 is now sheet 3 and is named "2".
    const std::vector<ExpectedPage> pages = ExpectedPages("export_small.txt", 33);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        ASSERT_EQ(book.SheetName(3 + static_cast<int>(p)), std::to_string(p + 2));
        EXPECT_EQ(Cell(book, 3 + static_cast<int>(p), 5, 3), pages[p].location);
        EXPECT_EQ(Cell(book, 3 + static_cast<int>(p), 8, 1), pages[p].rows.front()[0]);
    }

    // A report without any location line, one file per page.
    const std::string lines = ReportWithRowsBeforeTheFirstLocation(10);
    // Cuts at the first line break followed by a %, where the first location line begins; the +2
    // keeps the line end of the row before. What is left is the title and column lines and ten
    // rows.
    const fs::path bare = dir.WriteFile("utan.txt", lines.substr(0, lines.find("\r\n%") + 2));
    run = RunCli("generate", {"--report", bare.string(), "--template", SharedFixture("FBLTAY.xlsx").string(),
                              "--output", (dir.Path() / "blad.xlsx").string(), "--no-empty-rows", "--single-sheet"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(fs::exists(dir.Path() / "blad.xlsx"));
    const workbook::Workbook page = OpenWritten(dir.Path() / "blad-1.xlsx");
    // The tenth row is at 8 + 9 = 17. With only one page there is no next number, so H4 has "-".
    EXPECT_EQ(Cell(page, 1, 17, 1), "-W1001");
    EXPECT_EQ(Cell(page, 1, 4, 8), "-");
    EXPECT_EQ(Cell(page, 0, 8, 2), "Datum");
}

TEST_F(GenerateCli, WhatTheDocumentCannotHoldEndsTheRunBeforeAnythingIsWritten)
{
    // A template with a sheet named as the second page will be.
    auto named = workbook::Workbook::Open(SharedFixture("FBLTAY.xlsx"));
    ASSERT_TRUE(named.IsOk());
    // The small report has a page numbered 2, so this sheet takes a name that the page needs.
    ASSERT_TRUE(named.Value().RenameSheet(0, "2").IsOk());
    fs::create_directories(dir.Path() / "tvaan");
    ASSERT_TRUE(named.Value().SaveAs(dir.Path() / "tvaan" / "FBLTAY.xlsx").IsOk());
    std::string ini = ReadAll(SharedFixture("FBLTAY.ini"));
    // The ini must follow the renamed sheet, so that the run gets as far as the clash of names. 11
    // is the length of "Common=Head".
    ini.replace(ini.find("Common=Head"), 11, "Common=2");
    dir.WriteFile("tvaan/FBLTAY.ini", ini);
    // A list longer than a sheet, and a cell longer than a cell holds.
    std::string huge = "%A\r\n";
    // From row 6 a sheet of 1048576 rows has room for 1048571. The loop writes 1048572, just one
    // too many, so the limit is tested at its edge.
    for (int i = 0; i < 1048576 - 6 + 2; ++i) {
        huge += "\t-W1\r\n";
    }
    const fs::path hugeReport = dir.WriteFile("lang.txt", huge);
    // The long text is on the report's third line. The tab that begins the line leaves column 0
    // empty, -W2 is column 1 and the text column 2, which are the numbers the message must give.
    const fs::path longCell = dir.WriteFile("cell.txt", "%A\r\n\t-W1\r\n\t-W2\t" + std::string(40000, 'x') + "\r\n");

    struct Case {
        const char* what;
        std::string report;
        std::string workbook;
        Strings extra;
        // Looked for as a part of the output, so it may be just the end of a longer message.
        std::string message;
    };
    const std::string small = SharedFixture("export_small.txt").string();
    const std::string drawing = SharedFixture("FBLTAY.xlsx").string();
    // Leading zeros count towards the name's length: 31 zeros and a 1 make 32 characters, though
    // the value is 1. The other start number doesn't fit in 64 bits, yet the message must give the
    // exact sum: four pages from 99999999999999999999 end three higher, at 100000000000000000002.
    const Case cases[] = {
        {"a sheet named as a page",
         small,
         (dir.Path() / "tvaan" / "FBLTAY.xlsx").string(),
         {},
         "[exclamation] Fel:\n    Fliken '2' finns redan i mallen; sidan med nummer 2 kan inte få det namnet.\n"},
        {"a start number longer than a sheet name",
         small,
         drawing,
         {"--start-number", std::string(31, '0') + "1"},
         "ger bladnamn med 32 tecken, men ett bladnamn får ha högst 31 tecken.\n"},
        {"a start number far past the last page",
         small,
         drawing,
         {"--start-number", "99999999999999999999"},
         "med startnumret 99999999999999999999 får sista sidan nummer 100000000000000000002, men högsta möjliga är "
         "32767.\n"},
        {"more rows than a sheet",
         hugeReport.string(),
         SharedFixture("KABEL.xlsx").string(),
         {},
         "Rapporten har 1048572 datarader, men från startraden 6 ryms bara 1048571 rader på ett kalkylblad.\n"},
        {"a cell text past the limit",
         longCell.string(),
         drawing,
         {},
         "Texten i rapportens rad 3, kolumn 2 har 40000 tecken, men en cell rymmer högst 32767 tecken.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Strings args{"--report", c.report, "--template", c.workbook, "--output", (dir.Path() / "ut.xlsx").string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto run = RunCli("generate", args);
        // Code 1 is for a run that fails on its data; usage mistakes give 2, as the last test
        // checks.
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Klart"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(dir.Path() / "ut.xlsx"));
        // The output's absence isn't enough: a partial file beside it would show that writing had
        // begun.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
            EXPECT_FALSE(generate::IsPartialOf(entry.path(), dir.Path() / "ut.xlsx")) << entry.path();
        }
    }
}

TEST_F(GenerateCli, OutputThatCannotBeReplacedIsLeftAsItWas)
{
    const fs::path readOnly = dir.WriteFile("skyddad.xlsx", "earlier");
    // Only the file is made read-only. Its folder stays writable, and on POSIX a rename over the
    // file could then still succeed, so the refusal has to come from the file's own permissions.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto run = Generate("export_small.txt", "FBLTAY.xlsx", readOnly);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Filen används, kan ej skriva över."), std::string::npos) << run.output;
    EXPECT_EQ(ReadAll(readOnly), "earlier");

    // A folder that doesn't exist is an error, and the run must not create it to get on.
    run = Generate("export_small.txt", "FBLTAY.xlsx", dir.Path() / "saknas" / "ut.xlsx");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("[stop] Fel:\n    76 - "), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir.Path() / "saknas"));
    EXPECT_EQ(fs::directory_entry(dir.Path()).exists(), true);
    // Nothing half-made beside the files either.
    Strings left;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        left.push_back(entry.path().filename().string());
    }
    // Compared as a complete list, so a leftover under any name fails, not just one recognised as
    // partial.
    EXPECT_EQ(left, (Strings{"skyddad.xlsx"}));
}

// --open hands the document to the desktop's opener (fakes first on the search path) and fails
// with the opener: a non-zero exit is no success.
TEST_F(GenerateCli, OpenSaysWhenTheDocumentDoesNotOpen)
{
    struct Case {
        // What the fake opener exits with; exitCode is what the program must then return.
        int openerExit;
        int exitCode;
        std::string message;
    };
    const fs::path output = dir.Path() / "ut.xlsx";
    // The opener's exit code 3 has a message of its own, while 4 is quoted as a number in the
    // general one. Both end as exit code 1.
    const Case cases[] = {
        {0, 0, ""},
        {3, 1, "Ingen registrerad app kan öppna " + output.string() + "."},
        {4, 1, "Programmet som skulle öppna " + output.string() + " avslutades med felkod 4."},
    };
    const fs::path bin = dir.Path() / "bin";
    const fs::path opened = dir.Path() / "opened.txt";
    // Writes a script into the bin folder and makes it executable; without that permission the
    // search path would not offer it.
    const auto script = [&](const std::string& name, const std::string& body) {
        const fs::path path = dir.WriteFile("bin/" + name, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    };
    // Gives the same answer whatever it is asked, so the result doesn't depend on the applications
    // registered on the machine.
    script("xdg-mime", "echo libreoffice-calc.desktop\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openerExit);
        // Written anew for each case with that case's exit code. It records its first argument
        // without a line end, so the recorded text can be compared directly with the path.
        script("xdg-open",
               "printf '%s' \"$1\" > '" + opened.string() + "'\nexit " + std::to_string(c.openerExit) + "\n");
        platform::ProcessRequest request;
        // env changes PATH for the child only and leaves the test process as it was. The fakes'
        // folder comes first to win over real tools; the old path follows so that other programs
        // are still found.
        request.program = *Tool("env");
        request.arguments = {"PATH=" + bin.string() + ":" + platform::ProcessEnvironment().Get("PATH").value_or(""),
                             FYLLARK_CLI,
                             "generate",
                             "--report",
                             SharedFixture("export_small.txt").string(),
                             "--template",
                             SharedFixture("FBLTAY.xlsx").string(),
                             "--output",
                             output.string(),
                             "--open"};
        const auto run = platform::RunProcess(request);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // The opener must have been given the document's path as its first argument, with nothing
        // added.
        EXPECT_EQ(ReadAll(opened), output.string());
        if (!c.message.empty()) {
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        }
        // A failed opening doesn't take back the document, which was finished before.
        EXPECT_TRUE(fs::exists(output));
    }
}

TEST_F(GenerateCli, UsageAndHelp)
{
    const auto help = RunCli("generate", {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--report", "--template", "--output", "--start-number", "--field", "--single-sheet",
                               "--no-empty-rows", "--no-slash-two", "--pdf", "--open"}) {
        // The two blanks in front look for the option in the indented list, so a mention in
        // running text without them doesn't count.
        EXPECT_NE(help.output.find(std::string("  ") + option), std::string::npos) << option;
    }
    // Without a template and an output the command line is incomplete, which is a usage error and
    // not a failed run.
    EXPECT_EQ(RunCli("generate", {"--report", "r.txt"}).exitCode, 2);
    const auto unknownField =
        Generate("export_small.txt", "FBLTAY.xlsx", dir.Path() / "x.xlsx", {"--field", "Okänd=1"});
    // A field name the template doesn't know counts as a usage error too, and must be found before
    // the output is written.
    EXPECT_EQ(unknownField.exitCode, 2);
    EXPECT_FALSE(fs::exists(dir.Path() / "x.xlsx"));
}

}  // namespace
}  // namespace fyllark
