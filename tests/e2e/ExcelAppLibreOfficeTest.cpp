// A generation through the spreadsheet interface, printed by the real LibreOffice: every page sheet
// made from the template prints as one page and carries the template's logo.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "generate/LibreOfficeConverter.h"
#include "generate/ScratchFolder.h"
#include "generate/WorkbookExcelApp.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace fyllark::generate {
namespace {

using testing::SharedFixture;
using testing::TempDir;

// Together with the two sheets of the template this makes a PDF of 12 pages.
constexpr int kPages = 10;

// Falls back to the bare tool name when the lookup finds nothing, so the failure shows up in the
// checks below. Those checks do not stop the function: callers may get empty or partial output.
std::string RunTool(std::string_view tool, std::vector<std::string> arguments)
{
    platform::ProcessRequest request;
    request.program = platform::FindProgram(tool, platform::ProcessEnvironment()).value_or(std::string(tool));
    request.arguments = std::move(arguments);
    request.timeout = std::chrono::seconds(60);
    const platform::ProcessResult result = platform::RunProcess(request);
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::Exited) << tool << ": " << result.error;
    EXPECT_EQ(result.exitCode, 0) << tool << ": " << result.output;
    return result.output;
}

// Takes the number after the "Pages:" label; stoi skips the padding, so "Pages:   12" gives 12.
// Without such a line the result is -1, which no expected count equals.
int PageCount(const std::filesystem::path& pdf)
{
    std::istringstream info(RunTool("pdfinfo", {pdf.string()}));
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("Pages:", 0) == 0) {
            return std::stoi(line.substr(6));
        }
    }
    return -1;
}

// Page -> number of pictures on it (masks not counted).
std::map<int, int> ImagesPerPage(const std::filesystem::path& pdf)
{
    std::map<int, int> images;
    std::istringstream list(RunTool("pdfimages", {"-list", pdf.string()}));
    std::string line;
    std::getline(list, line);  // header
    std::getline(list, line);  // rule
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        int page = 0;
        int number = 0;
        std::string type;
        // Masks have rows of their own with another type. A row starting "2 0 image" adds one to
        // images[2], and a page without pictures gets no key at all.
        if (fields >> page >> number >> type && type == "image") {
            ++images[page];
        }
    }
    return images;
}

class ExcelAppLibreOffice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A machine without these tools skips the test instead of failing it; the test body does
        // not run after a skip in SetUp.
        if (!platform::FindProgram("soffice", env) || !platform::FindProgram("pdfinfo", env) ||
            !platform::FindProgram("pdfimages", env)) {
            GTEST_SKIP() << "LibreOffice (soffice) and poppler-utils are needed";
        }
        auto folder = ScratchFolder::Create();
        ASSERT_TRUE(folder);
        scratch = std::move(folder).Value();
    }

    // Copies the result out of the scratch folder under the workbook's stem, so Rapport.xlsx
    // becomes Rapport.pdf in dir. copy_file throws if the target exists, so workbooks converted in
    // one test need different stems.
    std::filesystem::path ToPdf(const std::filesystem::path& workbook)
    {
        const auto converted = converter.Convert(workbook, "pdf", "calc_pdf_Export", scratch->Path(),
                                                 "print " + workbook.filename().string(), kErrCannotPerform);
        EXPECT_TRUE(converted) << converted.GetError().description;
        const auto pdf = dir.Path() / (workbook.stem().string() + ".pdf");
        std::filesystem::copy_file(converted.Value(), pdf);
        return pdf;
    }

    // Declared before converter, which is initialised from it.
    platform::ProcessEnvironment env;
    LibreOfficeConverter converter{LibreOfficeOptions{}, env};
    std::unique_ptr<ScratchFolder> scratch;
    TempDir dir;
};

TEST_F(ExcelAppLibreOffice, EveryCopiedPagePrintsOnOnePageWithTheLogo)
{
    const auto templatePdf = ToPdf(SharedFixture("FBLTAY.xlsx"));
    const int templatePages = PageCount(templatePdf);
    const std::map<int, int> templateImages = ImagesPerPage(templatePdf);
    // The counts further down build on these two facts, so the test ends here if the fixture
    // prints differently.
    ASSERT_EQ(templatePages, 2);  // Head and Page, one page each
    ASSERT_EQ(templateImages, (std::map<int, int>{{2, 1}}));

    const auto output = dir.Path() / "Rapport.xlsx";
    {
        // The application and the workbook live only in this block, so both are gone before
        // LibreOffice reads the saved file.
        auto xl = WorkbookExcelApp::Create({}, env);
        auto xlBook = xl->Workbooks().Open(SharedFixture("FBLTAY.xlsx"), false);
        ASSERT_TRUE(xlBook);
        // Saving under the new name first makes the later Save write Rapport.xlsx and leaves the
        // shared fixture alone.
        ASSERT_TRUE(xlBook->SaveAs(output));
        ASSERT_TRUE(xlBook->Worksheets(1).Cells(3, 3).SetValue("Ställverk Norra"));
        for (int page = 1; page <= kPages; ++page) {
            ASSERT_TRUE(xl->Sheets(2).Select());
            // Each copy goes after the current last sheet, so page 1 becomes sheet 3 and page 10
            // sheet 12. The edits go to the copy, which keeps sheet 2 a clean source for the next
            // round.
            ASSERT_TRUE(xl->Sheets(2).Copy(After{xl->Sheets(xl->Sheets().Count().Value())}));
            const int count = xl->Sheets().Count().Value();
            ASSERT_TRUE(xl->Sheets(count).Select());
            ASSERT_TRUE(xl->Sheets(count).SetName(std::to_string(page)));
            const ExcelSheet xlSheet = xlBook->Worksheets(count);
            // Cells takes the row before the column: this is C5, and the next two are H2 and H4.
            // The remainder makes the location run through +A01, +A02 and +A00.
            ASSERT_TRUE(xlSheet.Cells(5, 3).SetValue("+A0" + std::to_string(page % 3) + " Värmecentral"));
            ASSERT_TRUE(xlSheet.Cells(2, 8).SetValue(std::to_string(page)));
            // The last page has no next page and gets a dash.
            ASSERT_TRUE(xlSheet.Cells(4, 8).SetValue(page == kPages ? "-" : std::to_string(page + 1)));
            // Fills all 33 rows from 8 to 40, so a sheet that does not fit on one page would raise
            // the page count.
            for (int row = 8; row <= 40; ++row) {
                // Unique for each row: page 3, row 8 gives 3008.
                const std::string n = std::to_string(page * 1000 + row);
                // Several values begin with =, + or -, or have leading zeros, as text that a
                // spreadsheet could take for a formula or a number. They go into columns A to G.
                const std::vector<std::string> fields = {"-W" + n, "FKKJ 3G1,5", "=EL1+A01-X1:" + n, "+C52-X3:7",
                                                         "0012",   "58.4/2",     "Nödstopp kök " + n};
                for (std::size_t c = 0; c < fields.size(); ++c) {
                    ASSERT_TRUE(xlSheet.Cells(row, static_cast<int>(c) + 1).SetValue(fields[c]));
                }
            }
        }
        ASSERT_TRUE(xlBook->Save());
    }

    const auto pdf = ToPdf(output);
    EXPECT_EQ(PageCount(pdf), templatePages + kPages);
    const std::map<int, int> images = ImagesPerPage(pdf);
    // The copies were appended in order, so they print as pages 3 to 12. The count comes first
    // because at throws for a page without pictures.
    for (int page = templatePages + 1; page <= templatePages + kPages; ++page) {
        EXPECT_EQ(images.count(page) ? images.at(page) : 0, 1) << "page " << page;
    }
    EXPECT_EQ(images.count(1), 0U);  // Head has no picture
}

}  // namespace
}  // namespace fyllark::generate
