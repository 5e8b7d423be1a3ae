// Excel 97-2003 templates through the real LibreOffice: converted on open, and back on save.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "generate/LibreOfficeConverter.h"
#include "generate/WorkbookExcelApp.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace fyllark::generate {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::SharedFixture;
using testing::TempDir;
using testing::TestFixture;

// The application with its cache of converted templates in folder.
std::shared_ptr<WorkbookExcelApp> AppWithCache(const fs::path& folder, const platform::Environment& env,
                                               std::optional<fs::path> soffice = std::nullopt)
{
    // Two applications given the same folder share its converted templates, which is how the tests
    // tell a cached template from a new conversion. Without soffice the program option stays
    // empty.
    WorkbookExcelAppOptions options;
    options.libreOffice.cacheFolder = folder;
    options.libreOffice.program = std::move(soffice);
    return WorkbookExcelApp::Create(options, env);
}

// Copies the page sheet once per page and writes a row on each, as a generation does.
void FillPages(ExcelApp& xl, ExcelWorkbook& book, int pages, const std::string& rowText)
{
    // Sheets are numbered from 1 here, and sheet 2 has to be the page template. A failed ASSERT
    // leaves only this function, not the test that called it.
    for (int page = 1; page <= pages; ++page) {
        ASSERT_TRUE(xl.Sheets(2).Select());
        ASSERT_TRUE(xl.Sheets(2).Copy(After{xl.Sheets(xl.Sheets().Count().Value())}));
        // Counted again after the copy, which went behind the last sheet, so the new count is the
        // copy's own number. With Head and Page the first copy is sheet 3 and gets the name "1".
        const int count = xl.Sheets().Count().Value();
        ASSERT_TRUE(xl.Sheets(count).SetName(std::to_string(page)));
        const ExcelSheet sheet = book.Worksheets(count);
        // The page number is appended to the text: "-W100" becomes "-W1001" on the first page and
        // "-W1002" on the second.
        ASSERT_TRUE(sheet.Cells(8, 1).SetValue(rowText + std::to_string(page)));
    }
}

// Runs python3 with a script and arguments; its output, or nullopt when it failed.
std::optional<std::string> RunPython(const std::string& script, std::vector<std::string> arguments)
{
    platform::ProcessRequest request;
    request.program = "/usr/bin/python3";
    // Python takes what follows the script as the script's arguments, so "-c" and the script must
    // come first; the caller's first argument is then sys.argv[1].
    arguments.insert(arguments.begin(), {"-c", script});
    request.arguments = std::move(arguments);
    const auto run = platform::RunProcess(request);
    // A script that raises an exception ends with a non-zero code, so it gives nullopt just as a
    // Python that did not run to its end does.
    if (run.outcome != platform::ProcessOutcome::Exited || run.exitCode != 0) {
        return std::nullopt;
    }
    return run.output;
}

bool HasXlrd()
{
    // The import prints nothing, and an empty output still counts as a value; only a failed run
    // makes this false.
    return RunPython("import xlrd", {}).has_value();
}

// A soffice that writes a line to a log each time it is run, then runs the real one.
fs::path CountingSoffice(const TempDir& dir, const fs::path& soffice)
{
    // The line is logged before the real program starts, so a run that fails is counted too. exec
    // puts LibreOffice in the shell's place, so the caller gets its exit code, and "$@" keeps
    // arguments with spaces whole.
    const auto script = dir.WriteFile("soffice-counting", "#!/bin/sh\necho run >> \"" + (dir.Path() / "runs").string() +
                                                              "\"\nexec \"" + soffice.string() + "\" \"$@\"\n");
    // The script is started as a program of its own, which needs the execute permission.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

int Runs(const TempDir& dir)
{
    // Before the first run there is no log; the stream then yields no characters and the count is
    // 0.
    std::ifstream in(dir.Path() / "runs");
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Whether any file under folder holds the text.
bool AnyFileHolds(const fs::path& folder, const std::string& text)
{
    // Goes into subfolders as well and compares raw bytes. The folder has to exist, as the
    // iterator throws otherwise.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && ReadFileBytes(entry.path()).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(XlsConversion, AnXlsTemplateRoundTripsThroughLibreOffice)
{
    const platform::ProcessEnvironment env;
    if (!platform::FindProgram("soffice", env)) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    TempDir dir;
    const auto output = dir.Path() / "Rapport med mellanslag.xls";
    {
        // The block ends the first application and its workbook before the document is read again,
        // so the checks further down see what is in the file and not what was in memory.
        auto xl = AppWithCache(dir.Path() / "cache", env);
        auto book = xl->Workbooks().Open(SharedFixture("FBLTAY.xls"), true);
        ASSERT_TRUE(book) << book.GetError().description;
        ASSERT_EQ(xl->Sheets().Count().Value(), 2);
        ASSERT_EQ(xl->Sheets(2).Name().Value(), "Page");
        for (int page = 1; page <= 2; ++page) {
            ASSERT_TRUE(xl->Sheets(2).Select());
            ASSERT_TRUE(xl->Sheets(2).Copy(After{xl->Sheets(xl->Sheets().Count().Value())}));
            const int count = xl->Sheets().Count().Value();
            ASSERT_TRUE(xl->Sheets(count).SetName(std::to_string(page)));
            const ExcelSheet sheet = book->Worksheets(count);
            ASSERT_TRUE(sheet.Cells(2, 8).SetValue(std::to_string(page)));
            ASSERT_TRUE(sheet.Cells(8, 1).SetValue("-W100" + std::to_string(page)));
            // Leading zeros survive only if the cell stays text through both conversions; as a
            // number it would come back as 12.
            ASSERT_TRUE(sheet.Cells(8, 5).SetValue("0012"));
            ASSERT_TRUE(sheet.Cells(5, 3).SetValue("+A01 Värmecentral"));
        }
        const ExcelStatus saved = book->SaveAs(output);
        ASSERT_TRUE(saved) << saved.GetError().description;
    }
    // It is an Excel 97-2003 file again.
    ASSERT_EQ(ReadFileBytes(output).substr(0, 4), "\xD0\xCF\x11\xE0");

    auto xl = AppWithCache(dir.Path() / "cache", env);
    auto reopened = xl->Workbooks().Open(output, true);
    ASSERT_TRUE(reopened) << reopened.GetError().description;
    std::vector<std::string> names;
    for (int i = 1; i <= xl->Sheets().Count().Value(); ++i) {
        names.push_back(xl->Sheets(i).Name().Value());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Head", "Page", "1", "2"}));
    // Sheet 3 is the copy named "1", as Head and Page come before it.
    EXPECT_EQ(xl->Sheets(3).Cells(8, 1).Value().Value(), "-W1001");
    EXPECT_EQ(xl->Sheets(4).Cells(8, 1).Value().Value(), "-W1002");
    EXPECT_EQ(xl->Sheets(4).Cells(2, 8).Value().Value(), "2");
    EXPECT_EQ(xl->Sheets(4).Cells(8, 5).Value().Value(), "0012");
    EXPECT_EQ(xl->Sheets(4).Range("C5").Value().Value(), "+A01 Värmecentral");
    // The template sheet itself must still be empty here: the rows were written to the copies
    // only.
    EXPECT_EQ(xl->Sheets(2).Cells(8, 1).Value().Value(), "");
}

TEST(XlsConversion, TheTemplatesFrozenPanesAreOnEveryPageSheetOfTheXlsDocument)
{
    const platform::ProcessEnvironment env;
    if (!platform::FindProgram("soffice", env)) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    if (!HasXlrd()) {
        GTEST_SKIP() << "python3-xlrd is not installed";
    }
    TempDir dir;
    const auto output = dir.Path() / "Rapport.xls";
    {
        // Head has column A frozen, Page rows 1-7: written by another program than LibreOffice.
        auto xl = AppWithCache(dir.Path() / "cache", env);
        auto book = xl->Workbooks().Open(TestFixture("xls/FROZEN.xls"), false);
        ASSERT_TRUE(book) << book.GetError().description;
        FillPages(*xl, book.Value(), 3, "-W100");
        const ExcelStatus saved = book->SaveAs(output);
        ASSERT_TRUE(saved) << saved.GetError().description;
    }
    // xlrd reads the .xls by itself, so neither LibreOffice nor the engine can hide a mistake of
    // their own. It counts from 0, so cell_value(7, 0) is the cell written as Cells(8, 1).
    const auto read = RunPython("import sys, xlrd\n"
                                "book = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                                "for s in book.sheets():\n"
                                "    print(s.name, s.panes_are_frozen, s.horz_split_pos, s.vert_split_pos,\n"
                                "          s.horz_split_first_visible, s.cell_value(7, 0) if s.nrows > 7 else '')\n",
                                {output.string()});
    ASSERT_TRUE(read);
    // After the name come the frozen flag, the rows and columns frozen, and the first row visible
    // below the split. Head has one column frozen, "0 1"; the pages have seven rows, "7 0", with
    // index 7, the eighth row, first below. A sheet without the cell ends in a space, as print
    // still separates the empty text.
    EXPECT_EQ(*read, "Head 1 0 1 0 \n"
                     "Page 1 7 0 7 \n"
                     "1 1 7 0 7 -W1001\n"
                     "2 1 7 0 7 -W1002\n"
                     "3 1 7 0 7 -W1003\n");
}

TEST(XlsConversion, ATemplateIsConvertedOnceForItsContentAndNothingOfTheDocumentIsKept)
{
    const platform::ProcessEnvironment env;
    const auto soffice = platform::FindProgram("soffice", env);
    if (!soffice) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    TempDir dir;
    const auto cache = dir.Path() / "cache";
    const auto counting = CountingSoffice(dir, *soffice);
    const auto templatePath = dir.Path() / "Mall.xls";
    // The test works on a copy because it later puts other content under the same path.
    fs::copy_file(SharedFixture("FBLTAY.xls"), templatePath);
    // A text that occurs nowhere else, so finding it in the cache could only mean that something
    // of the document was left there.
    const std::string secret = "Hemlig kabel 4711-";
    {
        auto xl = AppWithCache(cache, env, counting);
        auto book = xl->Workbooks().Open(templatePath, true);
        ASSERT_TRUE(book) << book.GetError().description;
        // The log adds up over the whole test, across all three applications: 1 after the first
        // opening, 2 after the filled document is saved, still 2 after opening from the cache, and
        // 3 after the changed template.
        EXPECT_EQ(Runs(dir), 1);
        // Saved before anything is written into it: the template's own bytes, without LibreOffice.
        ASSERT_TRUE(book->SaveAs(dir.Path() / "Tidig.xls"));
        EXPECT_EQ(Runs(dir), 1);
        EXPECT_EQ(ReadFileBytes(dir.Path() / "Tidig.xls"), ReadFileBytes(templatePath));
        FillPages(*xl, book.Value(), 2, secret);
        ASSERT_TRUE(book->SaveAs(dir.Path() / "Rapport.xls"));
        EXPECT_EQ(Runs(dir), 2);
        // The same byte search that must find nothing in the cache finds the text here, on the
        // second page, so the search itself works on a saved document.
        EXPECT_NE(ReadFileBytes(dir.Path() / "Rapport.xls").find(secret + "2"), std::string::npos);
    }
    {
        // The same content under the same name opens from the cache, ...
        auto xl = AppWithCache(cache, env, counting);
        auto book = xl->Workbooks().Open(templatePath, true);
        ASSERT_TRUE(book) << book.GetError().description;
        EXPECT_EQ(Runs(dir), 2);
        EXPECT_EQ(xl->Sheets(2).Name().Value(), "Page");
    }
    {
        // ... changed content is converted again.
        fs::copy_file(TestFixture("xls/FROZEN.xls"), templatePath, fs::copy_options::overwrite_existing);
        auto xl = AppWithCache(cache, env, counting);
        auto book = xl->Workbooks().Open(templatePath, true);
        ASSERT_TRUE(book) << book.GetError().description;
        EXPECT_EQ(Runs(dir), 3);
        // This text belongs to the second template, so the new content was really opened and not
        // the entry cached for the same path.
        EXPECT_EQ(xl->Sheets(1).Cells(1, 2).Value().Value(), "Huvuduppgifter");
    }
    std::size_t kept = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(cache / "templates")) {
        ++kept;
    }
    // Both contents lay under one path, and each has its entry. A copy left over from saving the
    // report would make it three.
    EXPECT_EQ(kept, 2U) << "the two templates, nothing else";
    EXPECT_FALSE(AnyFileHolds(cache, secret)) << "a text of the document is in the cache";
    EXPECT_FALSE(AnyFileHolds(cache, "Rapport")) << "the document's name is in the cache";
    EXPECT_TRUE(fs::is_directory(cache / "profile" / "user")) << "LibreOffice's profile is kept";
}

TEST(XlsConversion, AProfileLibreOfficeCannotUseIsMadeAgain)
{
    const platform::ProcessEnvironment env;
    if (!platform::FindProgram("soffice", env)) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    TempDir dir;
    const auto cache = dir.Path() / "cache";
    // The folder has to be there first, as an ofstream does not create the folders above its file.
    fs::create_directories(cache);
    // A file where the profile folder should be.
    std::ofstream(cache / "profile") << "broken";
    auto xl = AppWithCache(cache, env);
    auto book = xl->Workbooks().Open(SharedFixture("FBLTAY.xls"), true);
    ASSERT_TRUE(book) << book.GetError().description;
    // The path was a plain file before the opening, so a folder here shows that it was replaced
    // and that LibreOffice set up its profile in it.
    EXPECT_TRUE(fs::is_directory(cache / "profile" / "user"));
}

}  // namespace
}  // namespace fyllark::generate
