// Excel 97-2003 templates through the real LibreOffice: converted on open, and back on save.

#include <gtest/gtest.h>

#include "generate/LibreOfficeConverter.h"
#include "generate/WorkbookExcelApp.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace fyllark::generate {
namespace {

using testing::ReadFileBytes;
using testing::SharedFixture;
using testing::TempDir;

TEST(XlsConversion, AnXlsTemplateRoundTripsThroughLibreOffice)
{
    const platform::ProcessEnvironment env;
    // Without soffice on the machine the test is skipped rather than failed, since the conversion
    // needs the real program.
    if (!platform::FindProgram("soffice", env)) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    TempDir dir;
    // The spaces in the file name are part of the test: saving and reopening must both cope with
    // them.
    const auto output = dir.Path() / "Rapport med mellanslag.xls";
    {
        // The inner scope destroys this application and its book before the file is read back, so
        // the checks below see what was saved and not cells still held in memory.
        auto xl = WorkbookExcelApp::Create({}, env);
        auto book = xl->Workbooks().Open(SharedFixture("FBLTAY.xls"), true);
        ASSERT_TRUE(book) << book.GetError().description;
        ASSERT_EQ(xl->Sheets().Count().Value(), 2);
        ASSERT_EQ(xl->Sheets(2).Name().Value(), "Page");
        for (int page = 1; page <= 2; ++page) {
            ASSERT_TRUE(xl->Sheets(2).Select());
            // Each copy goes after the current last sheet, so the count taken next is the index of
            // the new copy: 3 for page 1, 4 for page 2.
            ASSERT_TRUE(xl->Sheets(2).Copy(After{xl->Sheets(xl->Sheets().Count().Value())}));
            const int count = xl->Sheets().Count().Value();
            ASSERT_TRUE(xl->Sheets(count).SetName(std::to_string(page)));
            const ExcelSheet sheet = book->Worksheets(count);
            ASSERT_TRUE(sheet.Cells(2, 8).SetValue(std::to_string(page)));
            ASSERT_TRUE(sheet.Cells(8, 1).SetValue("-W100" + std::to_string(page)));
            // The leading zeros survive only as text; as a number the cell would come back as 12.
            ASSERT_TRUE(sheet.Cells(8, 5).SetValue("0012"));
            ASSERT_TRUE(sheet.Cells(5, 3).SetValue("+A01 Värmecentral"));
        }
        const ExcelStatus saved = book->SaveAs(output);
        ASSERT_TRUE(saved) << saved.GetError().description;
    }
    // It is an Excel 97-2003 file again.
    ASSERT_EQ(ReadFileBytes(output).substr(0, 4), "\xD0\xCF\x11\xE0");

    auto xl = WorkbookExcelApp::Create({}, env);
    auto reopened = xl->Workbooks().Open(output, true);
    ASSERT_TRUE(reopened) << reopened.GetError().description;
    std::vector<std::string> names;
    for (int i = 1; i <= xl->Sheets().Count().Value(); ++i) {
        names.push_back(xl->Sheets(i).Name().Value());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Head", "Page", "1", "2"}));
    EXPECT_EQ(xl->Sheets(3).Cells(8, 1).Value().Value(), "-W1001");
    EXPECT_EQ(xl->Sheets(4).Cells(8, 1).Value().Value(), "-W1002");
    EXPECT_EQ(xl->Sheets(4).Cells(2, 8).Value().Value(), "2");
    EXPECT_EQ(xl->Sheets(4).Cells(8, 5).Value().Value(), "0012");
    EXPECT_EQ(xl->Sheets(4).Range("C5").Value().Value(), "+A01 Värmecentral");
    // The pages were filled in on copies, so A8 of the sheet they came from must still be empty.
    EXPECT_EQ(xl->Sheets(2).Cells(8, 1).Value().Value(), "");
}

}  // namespace
}  // namespace fyllark::generate
