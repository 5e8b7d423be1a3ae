// The engine's output as a real office suite sees it: LibreOffice opens the written workbooks and
// prints them to PDF; the pages, their texts and their pictures are counted with poppler's tools.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/CliRunner.h"
#include "e2e/SourcesEnvironment.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "support/TempDir.h"
#include "workbook/Workbook.h"

namespace fyllark {
namespace {

using testing::SharedFixture;
using testing::TempDir;
using workbook::Workbook;

// The limit covers LibreOffice's single run over all the workbooks as well as each short call of a
// poppler tool, since both go through RunTool.
constexpr auto kConversionTimeLimit = std::chrono::seconds(240);

// An empty result is an ordinary answer here: SetUp turns it into a skipped test and ArialNote
// into a message.
std::optional<std::filesystem::path> Tool(std::string_view name)
{
    return platform::FindProgram(name, platform::ProcessEnvironment());
}

// Judges nothing itself, so that each caller can decide what a failed run means: Output reports
// it, SetUpTestSuite keeps it for SetUp to check, and ArialNote only quotes it.
platform::ProcessResult RunTool(const std::filesystem::path& program, std::vector<std::string> arguments)
{
    platform::ProcessRequest request;
    request.program = program;
    request.arguments = std::move(arguments);
    request.timeout = kConversionTimeLimit;
    return platform::RunProcess(request);
}

// The checks are EXPECT and not ASSERT because a fatal assertion needs a function that returns
// void. After a failed run the caller still gets whatever was printed, possibly nothing, so the
// parsing in Read has to cope with an empty string.
std::string Output(const std::filesystem::path& program, std::vector<std::string> arguments)
{
    const auto result = RunTool(program, std::move(arguments));
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::Exited) << result.error;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

// The templates are set in Arial: without a font of the same metrics (Liberation Sans) the rows
// are wider and the pages break elsewhere. Told when a page count is off.
std::string ArialNote()
{
    // The note is streamed into assertions, and GoogleTest evaluates what is streamed only when
    // the assertion fails, so fc-match is not run while the page counts are right.
    const auto fcMatch = Tool("fc-match");
    if (!fcMatch) {
        return "the templates use Arial, and fc-match (fontconfig) is not installed to tell which font stands in";
    }
    const auto result = RunTool(*fcMatch, {"Arial"});
    std::string font = result.outcome == platform::ProcessOutcome::Exited ? result.output : result.error;
    // The tool ends its answer with a line break, which would split the sentence built below. The
    // test for an empty string comes first because back() on one is undefined.
    while (!font.empty() && (font.back() == '\n' || font.back() == '\r')) {
        font.pop_back();
    }
    return "the templates use Arial, and 'fc-match Arial' gives " + font +
           " (its metrics must be Arial's, as Liberation Sans of fonts-liberation2 has them)";
}

// What the three poppler tools tell about one PDF. The members count differently: texts starts at
// index 0 and imagesOnPage at page 1, so the fifth page is texts[4] and imagesOnPage[5].
struct PdfPages {
    int count = 0;
    std::vector<std::string> texts;   // per page
    // A page without pictures has no entry, so look a page up with count() before at(), which
    // throws for a missing key.
    std::map<int, int> imagesOnPage;  // page (1-based) -> pictures
};

// Writes every workbook once, converts them all in one LibreOffice run and reads the PDFs back.
class WorkbookLibreOffice : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because starting LibreOffice is slow. With a
    // tool missing it returns early and leaves s_dir and s_conversion null, so whatever uses them
    // must come after the same check in SetUp.
    static void SetUpTestSuite()
    {
        s_soffice = Tool("soffice");
        s_pdfinfo = Tool("pdfinfo");
        s_pdftotext = Tool("pdftotext");
        s_pdfimages = Tool("pdfimages");
        if (!s_soffice || !s_pdfinfo || !s_pdftotext || !s_pdfimages) {
            return;
        }
        s_dir = new TempDir();
        WriteWorkbooks();
        std::vector<std::string> arguments = {"-env:UserInstallation=file://" + (s_dir->Path() / "profile").string(),
                                              "--headless",
                                              "--convert-to",
                                              "pdf",
                                              "--outdir",
                                              (s_dir->Path() / "pdf").string()};
        for (const auto& [name, path] : s_written) {
            arguments.push_back(path.string());
        }
        // The result is only stored here; SetUp asserts on it, so a failed conversion is reported
        // by each test that depends on it.
        s_conversion = new platform::ProcessResult(RunTool(*s_soffice, arguments));
    }

    // Deleting is harmless when the tools were missing, as both pointers are then still null.
    static void TearDownTestSuite()
    {
        delete s_conversion;
        delete s_dir;
        s_conversion = nullptr;
        s_dir = nullptr;
    }

    // Runs before each test of the fixture; a skip or a fatal failure here keeps the test body
    // from running. The tool check has to stay the same as in SetUpTestSuite and come first,
    // because s_conversion is null when it fails.
    void SetUp() override
    {
        if (!s_soffice || !s_pdfinfo || !s_pdftotext || !s_pdfimages) {
            GTEST_SKIP() << "LibreOffice (soffice) and poppler-utils are needed for this test";
        }
        ASSERT_EQ(s_conversion->outcome, platform::ProcessOutcome::Exited) << s_conversion->error;
        ASSERT_EQ(s_conversion->exitCode, 0) << s_conversion->output;
    }

    static void Add(const std::string& name, Workbook& book)
    {
        const auto path = s_dir->Path() / name;
        const auto status = book.SaveAs(path);
        // A fatal failure leaves only this function: the caller goes on with its next workbook,
        // and the one that was not saved is never handed to LibreOffice.
        ASSERT_TRUE(status) << status.GetError().message;
        s_written.emplace(name, path);
    }

    // Each call opens the fixture anew, so changes made for one workbook do not turn up in
    // another. The results are saved into s_dir, not over the fixture.
    static Workbook Open(const char* fixture)
    {
        auto opened = Workbook::Open(SharedFixture(fixture), {true});
        EXPECT_TRUE(opened) << opened.GetError().message;
        return std::move(opened).Value();
    }

    // The template's page sheet copied ten times and filled as the generation fills it.
    static void AddTenPages(const char* fixture, const std::string& name)
    {
        // Every cable text is unique in the workbook, so finding one tells which sheet was
        // printed: sheet 3 holds -W308 to -W340, sheet 10 holds -W1008 to -W1040.
        Workbook book = Open(fixture);
        const int page = *book.FindSheet("Page");
        for (int number = 1; number <= 10; ++number) {
            // Sheets are numbered from 0, so SheetCount() - 1 is the last one and the copies line
            // up in order behind Head and Page. The tests count on that order when they turn a
            // sheet number into a page.
            const int copy = book.CopySheet(page, book.SheetCount() - 1).Value();
            ASSERT_TRUE(book.RenameSheet(copy, std::to_string(number)));
            for (int row = 8; row <= 40; ++row) {
                ASSERT_TRUE(book.SetCellText(copy, row, 1, "-W" + std::to_string(number * 100 + row)));
                ASSERT_TRUE(book.SetCellText(copy, row, 5, "0012"));
            }
            ASSERT_TRUE(book.SetCellText(copy, 2, 8, std::to_string(number)));
            // The cell for the following page: sheet 9 says "10", and the last sheet says "-" as
            // nothing follows it.
            ASSERT_TRUE(book.SetCellText(copy, 4, 8, number == 10 ? "-" : std::to_string(number + 1)));
            ASSERT_TRUE(book.SetCellText(copy, 5, 3, "+A0" + std::to_string(number) + " Plats"));
        }
        // Written once, on the first sheet. The copies get no such text of their own, so it can
        // reach their pages only through the template's formulas.
        ASSERT_TRUE(book.SetCellText(0, 3, 3, "Ställverk Norra"));
        Add(name, book);
    }

    // A failed ASSERT in this body ends it and leaves out the workbooks further down, while one
    // inside Add or AddTenPages does not. SetUpTestSuite converts whatever was recorded in
    // s_written.
    static void WriteWorkbooks()
    {
        Workbook unchanged = Open("FBLTAY.xlsx");
        Add("unchanged.xlsx", unchanged);
        AddTenPages("FBLTAY.xlsx", "pages.xlsx");
        AddTenPages("FBLTAY.xlsm", "pages.xlsm");

        // The list template's only sheet copied ten times, its print titles with it.
        Workbook kabel = Open("KABEL.xlsx");
        // Has to be saved before the loop, which changes the same workbook object; afterwards it
        // would have eleven sheets instead of one.
        Add("kabel-unchanged.xlsx", kabel);
        for (int number = 1; number <= 10; ++number) {
            const int copy = kabel.CopySheet(0, kabel.SheetCount() - 1).Value();
            ASSERT_TRUE(kabel.RenameSheet(copy, "Blad " + std::to_string(number)));
            ASSERT_TRUE(kabel.SetCellText(copy, 6, 1, "-W" + std::to_string(number)));
        }
        Add("kabel-pages.xlsx", kabel);

        // KABEL the way a dynamic-length generation fills it: one long sheet, formats carried down,
        // two manual page breaks and a closing border.
        Workbook list = Open("KABEL.xlsx");
        // The number in each text is its row, so the test can read from a page's text which rows
        // landed on it.
        for (int row = 6; row <= 35; ++row) {
            ASSERT_TRUE(list.SetCellText(0, row, 1, "-W" + std::to_string(row)));
        }
        // Takes the formats of row 7 down to row 36, one row beyond the last text, where the
        // closing border goes.
        ASSERT_TRUE(list.CopyRowFormats(0, 7, 8, 36));
        // A break at row 16 makes row 16 the first of a new page. With the one at 26 the filled
        // rows print as 6-15, 16-25 and 26-35.
        ASSERT_TRUE(list.AddRowBreak(0, 16));
        ASSERT_TRUE(list.AddRowBreak(0, 26));
        ASSERT_TRUE(list.SetBottomBorder(0, workbook::CellRange{36, 1, 36, 5}, workbook::BorderWeight::Medium));
        Add("list.xlsx", list);
    }

    // Needs the conversion of SetUpTestSuite to have run. It starts three programs per call, so
    // the tests keep the result rather than call it again for each check.
    static PdfPages Read(const std::string& workbookName)
    {
        PdfPages pages;
        const auto pdf = s_dir->Path() / "pdf" / (std::filesystem::path(workbookName).stem().string() + ".pdf");
        EXPECT_TRUE(std::filesystem::exists(pdf)) << pdf << "\n" << s_conversion->output;
        const std::string info = Output(*s_pdfinfo, {pdf.string()});
        const auto at = info.find("Pages:");
        // Skips the six characters of "Pages:"; stoi passes over the blanks and stops at the
        // line's end, so "Pages:   12" gives 12. Without the label the count is 0, which fails the
        // page checks instead of throwing.
        pages.count = at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
        const std::string text = Output(*s_pdftotext, {"-layout", pdf.string(), "-"});
        std::size_t start = 0;
        // pdftotext ends each page with a form feed, the last one too, so "a\fb\f" gives "a" and
        // "b" and nothing is lost after the final feed. Empty output gives no texts.
        for (auto end = text.find('\f'); end != std::string::npos; end = text.find('\f', start)) {
            pages.texts.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        const std::string images = Output(*s_pdfimages, {"-list", pdf.string()});
        std::istringstream lines(images);
        std::string line;
        while (std::getline(lines, line)) {
            // "page num type ...": a picture with transparency is listed again as its soft mask.
            std::istringstream fields(line);
            int page = 0;
            int number = 0;
            std::string type;
            // The two heading lines of the list do not begin with a number, so reading page fails
            // and they are passed over.
            if (fields >> page >> number >> type && page > 0 && type == "image") {
                ++pages.imagesOnPage[page];
            }
        }
        return pages;
    }

    // Static because GoogleTest makes a new fixture object for each test, while the programs, the
    // folder and the conversion are shared by the whole suite.
    static inline std::optional<std::filesystem::path> s_soffice;
    static inline std::optional<std::filesystem::path> s_pdfinfo;
    static inline std::optional<std::filesystem::path> s_pdftotext;
    static inline std::optional<std::filesystem::path> s_pdfimages;
    static inline TempDir* s_dir = nullptr;
    static inline platform::ProcessResult* s_conversion = nullptr;
    static inline std::map<std::string, std::filesystem::path> s_written;
};

TEST_F(WorkbookLibreOffice, TheTemplateItselfPrintsAsTwoPages)
{
    // Head and Page, each one page (Page is fitted to one page); the copies below build on this.
    EXPECT_EQ(Read("unchanged.xlsx").count, 2);
}

TEST_F(WorkbookLibreOffice, EveryCopiedPageLooksLikeTheTemplatePage)
{
    for (const char* name : {"pages.xlsx", "pages.xlsm"}) {
        SCOPED_TRACE(name);
        const PdfPages pages = Read(name);
        // Head, Page and ten copies make 12. Both this and the next check are fatal because the
        // loop reads up to texts[11]; the count comes from pdfinfo and the texts from pdftotext,
        // so one does not vouch for the other.
        ASSERT_EQ(pages.count, 12);
        ASSERT_EQ(pages.texts.size(), 12u);
        for (int number = 1; number <= 10; ++number) {
            SCOPED_TRACE(number);
            // Sheet 1 is page 3 and texts[2]; sheet 10 is page 12 and texts[11].
            const int page = number + 2;  // after Head and Page
            const std::string& text = pages.texts[static_cast<std::size_t>(page - 1)];
            // The header names the sheet (&A); the footer counts the pages, from 1 on every sheet as the
            // template's page setup says; the logo is on every page. (pdftotext joins runs of spaces.)
            EXPECT_NE(text.find("NORREL AB Elkonstruktion"), std::string::npos) << text;
            EXPECT_NE(text.find("Blad " + std::to_string(number)), std::string::npos) << text;
            EXPECT_NE(text.find("Sida 1 av 12"), std::string::npos) << text;
            EXPECT_NE(text.find("KABELLISTA"), std::string::npos);
            // The first and the last filled row are both looked for, 8 and 40, which shows that
            // the whole list stayed on a single page.
            EXPECT_NE(text.find("-W" + std::to_string(number * 100 + 8)), std::string::npos);
            EXPECT_NE(text.find("-W" + std::to_string(number * 100 + 40)), std::string::npos);
            EXPECT_NE(text.find("0012"), std::string::npos) << "leading zeros lost";
            EXPECT_NE(text.find("+A0" + std::to_string(number) + " Plats"), std::string::npos);
            // Recalculated on load: the page pulls the project name from Head.
            EXPECT_NE(text.find("Ställverk Norra"), std::string::npos) << text;
            EXPECT_EQ(pages.imagesOnPage.count(page) ? pages.imagesOnPage.at(page) : 0, 1);
        }
    }
}

TEST_F(WorkbookLibreOffice, TheListTemplatesCopiesPrintAsPagesOfTheirOwn)
{
    // Checked before the copies: if the unchanged sheet already spills onto a second page, the
    // font is the likely cause and not the copying.
    ASSERT_EQ(Read("kabel-unchanged.xlsx").count, 1) << ArialNote();
    const PdfPages pages = Read("kabel-pages.xlsx");
    ASSERT_EQ(pages.count, 11) << ArialNote();
    for (int number = 1; number <= 10; ++number) {
        // The original sheet prints first as texts[0], so copy 1 is texts[1] and the index needs
        // no correction.
        const std::string& text = pages.texts[static_cast<std::size_t>(number)];
        EXPECT_NE(text.find("-W" + std::to_string(number)), std::string::npos) << text;
        EXPECT_NE(text.find("Blad " + std::to_string(number)), std::string::npos) << "header &A: " << text;
        // WriteWorkbooks never writes this text, so it has to come along with the copied sheet.
        EXPECT_NE(text.find("Mall KABEL"), std::string::npos) << text;
    }
}

TEST_F(WorkbookLibreOffice, ManualRowBreaksStartNewPages)
{
    const PdfPages pages = Read("list.xlsx");
    // Two breaks make three pages. A wider font could add a page of its own, hence the note.
    ASSERT_EQ(pages.count, 3) << ArialNote();
    EXPECT_NE(pages.texts[0].find("-W15"), std::string::npos);
    // Together with the line before and the one after, this pins the first break exactly between
    // rows 15 and 16.
    EXPECT_EQ(pages.texts[0].find("-W16"), std::string::npos);
    EXPECT_NE(pages.texts[1].find("-W16"), std::string::npos);
    EXPECT_NE(pages.texts[2].find("-W35"), std::string::npos);
}

platform::ProcessResult RunCli(std::vector<std::string> arguments)
{
    // The command is copied before the erase, which would invalidate a reference to it. The list
    // must not be empty, as front() needs an element.
    const std::string command = arguments.front();
    arguments.erase(arguments.begin());
    return testing::RunCli(command, std::move(arguments));
}

TEST(WorkbookInfoCli, ShowsWhatATemplateAuthorNeeds)
{
    const auto result = RunCli({"workbook", "info", SharedFixture("FBLTAY.xlsx").string()});
    ASSERT_EQ(result.outcome, platform::ProcessOutcome::Exited) << result.error;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Several of the texts include their line breaks, so that a value is matched to the end of its
    // line: "sheets: 2" followed by more digits would not pass.
    for (const char* expected : {"kind: xlsx (workbook)\n", "sheets: 2\n  1. Head\n", "  2. Page\n",
                                 "used range: A1:H40 (312 cells, stated dimension A1:H40)",
                                 "merged cells: A1:A5, B1:D1, F1:G1, B2:D3, F2:G2, F3:G3, B4:D4, F4:G4, C5:D5, F5:G5\n",
                                 "drawings: /xl/drawings/drawing1.xml (1 anchored; images /xl/media/image1.png)\n",
                                 "header: \"&L&8NORREL AB  Elkonstruktion&C&8Kabellista&R&8Blad &A\"\n",
                                 "_xlnm.Print_Area  scope: sheet Page  refers to: Page!$A$1:$H$40\n"}) {
        EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
    }
}

// Uses the fixture for its skip when LibreOffice is missing; the workbooks converted for the suite
// play no part here.
TEST_F(WorkbookLibreOffice, InfoReadsABinaryWorkbookThroughLibreOffice)
{
    const auto result = RunCli({"workbook", "info", SharedFixture("FBLTAY.xls").string()});
    ASSERT_EQ(result.outcome, platform::ProcessOutcome::Exited) << result.error;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    for (const char* expected : {"read: through a copy converted by LibreOffice\n", "  2. Page\n",
                                 "merged cells: A1:A5, B1:D1", "images /xl/media/image1.png"}) {
        EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
    }

    // Without LibreOffice the binary format cannot be read, and the message says what is missing.
    platform::ProcessResult without;
    {
        // The inner block ends the override right after the run, when the destructor puts the old
        // value back for later tests. The result is declared outside so that it outlives the
        // block.
        testing::ScopedEnvironment env;
        env.Set("FYLLARK_SOFFICE", "/nonexistent/soffice");
        without = RunCli({"workbook", "info", SharedFixture("FBLTAY.xls").string()});
    }
    EXPECT_EQ(without.exitCode, 1) << without.output;
    EXPECT_NE(without.output.find("LibreOffice"), std::string::npos) << without.output;
}

TEST(WorkbookInfoCli, UnreadableFilesAndBadUsageHaveTheirExitCodes)
{
    TempDir dir;
    // Each case pairs a command line with its exit code and a piece of the output: 1 for a file
    // that cannot be read, 2 for wrong usage, 0 for help that was asked for.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* output;
    } cases[] = {
        {{"workbook", "info", dir.WriteFile("trasig.xlsx", "PK\x03\x04 inte mer").string()}, 1, "trasig.xlsx"},
        {{"workbook", "info", (dir.Path() / "saknas.xlsx").string()}, 1, "finns inte"},
        {{"workbook", "info"}, 2, "Usage: fyllark-cli workbook info FILE"},
        {{"workbook", "show", "x.xlsx"}, 2, "Usage:"},
        {{"workbook", "--help"}, 0, "Exit codes:"},
    };
    for (const auto& c : cases) {
        const auto result = RunCli(c.arguments);
        ASSERT_EQ(result.outcome, platform::ProcessOutcome::Exited) << result.error;
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.output), std::string::npos) << result.output;
    }
}

}  // namespace
}  // namespace fyllark
