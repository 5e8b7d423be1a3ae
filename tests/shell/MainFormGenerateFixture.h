/*
 * Builds the inputs for the tests of workbook generation and reads back what a run left. The free
 * functions compose report text from location and data lines; the fixture turns a page size and
 * column map into a template definition and a matching workbook in the recording spreadsheet. A
 * test calls UseGenerationTemplate before Generate, since the workbook is added by a callback that
 * the run triggers. Afterwards Written finds the saved file in the last spreadsheet's save log,
 * and Page and Pages condense its sheets into strings to compare.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generate/PageFilling.h"
#include "generate/support/RecordingExcelApp.h"
#include "shell/CommandIds.h"
#include "shell/MainFormFixture.h"

namespace fyllark::testing {

namespace fs = std::filesystem;

inline std::string ReportText(const std::vector<std::string>& lines)
{
    // The last line is terminated as well, so an empty list gives an empty text and not a lone
    // line end.
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// A location line and n data lines "d<i>" (with two more fields when wide).
inline std::vector<std::string> Group(const std::string& location, int n, int first = 1)
{
    // first shifts the numbers without changing the count: Group("B", 1, 4) gives "%B" and one
    // line holding d4, x4 and y4.
    std::vector<std::string> lines{"%" + location};
    for (int i = first; i < first + n; ++i) {
        lines.push_back("\td" + std::to_string(i) + "\tx" + std::to_string(i) + "\ty" + std::to_string(i));
    }
    return lines;
}

inline std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The files beside final of its partial names (the partial files, their temporary files, their locks).
inline std::vector<fs::path> PartialsBeside(const fs::path& final)
{
    std::vector<fs::path> found;
    const std::string prefix = generate::PartialPrefix(final);
    std::error_code ec;
    // The error code overloads keep a missing folder from throwing: the loop then ends at once and
    // the result is empty.
    for (fs::directory_iterator it(final.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(prefix)) {
            found.push_back(it->path());
        }
    }
    return found;
}

inline std::string ReadAll(const fs::path& path)
{
    // Binary mode keeps "\r\n" as it stands in the file; a file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A form with a template "Mall.xlsx" of sheets Head and Page (pages from row 8), a recording
// spreadsheet that holds that workbook, and an output folder.
class GenerateTest : public MainFormTest {
protected:
    using File = RecordingExcelApp::File;
    using Sheet = RecordingExcelApp::Sheet;

    GenerateTest() { fs::create_directories(dir.Path() / "ut"); }

    void UseGenerationTemplate(int rowsPerPage, const std::string& columns = "A,B,C",
                               const std::vector<std::string>& extraSheetLines = {},
                               std::vector<std::string> sheets = {"Head", "Page"})
    {
        std::vector<std::string> lines{
            "[Common]",          "Ritning=C3|R-1", "Datum=C4|.", "[Tabs]",
            "Common=Head",       "Template=Page",  "[Sheet]",    "SHEETNO=H2",
            "NEXTSHEET=H4",      "LOCATION=C5",    "STARTROW=8", "ENDROW=" + std::to_string(7 + rowsPerPage),
            "COLUMNS=" + columns};
        // The extra lines follow COLUMNS and so still belong to [Sheet]. A key given a second time
        // there replaces the first, as one test does with STARTROW.
        lines.insert(lines.end(), extraSheetLines.begin(), extraSheetLines.end());
        UseTemplate(lines);
        templatePath = dir.Path() / "mallar" / "Mall.xlsx";
        // sheets is copied because the callback runs after this function has returned.
        // templatePath and prepareApp are read through this at that moment, so a test may still
        // change them before Generate.
        excel.prepare = [this, sheets](RecordingExcelApp& app) {
            app.AddFile(templatePath, sheets);
            app.touchSavedFiles = true;
            if (prepareApp) {
                prepareApp(app);
            }
        };
    }

    fs::path Out(const std::string& name) const { return dir.Path() / "ut" / name; }

    void Generate(const fs::path& output)
    {
        dialogs.AnswerSave(output.string());
        form->GenerateWorkbook();
    }

    // Needs a run that got as far as creating a spreadsheet; with excel.apps empty, back() is
    // undefined.
    RecordingExcelApp& App() { return *excel.apps.back(); }

    // What the run left under the final name: the fake's record of the file written beside it,
    // which must have been put in place.
    const File& Written(const fs::path& path)
    {
        EXPECT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(PartialsBeside(path), std::vector<fs::path>{}) << "left beside: " << path;
        const File* file = nullptr;
        // The loop goes on after a match, so the latest save for this path wins.
        for (const fs::path& saved : App().SaveLog()) {
            if (generate::IsPartialOf(saved, path)) {
                file = App().SavedFile(saved);
            }
        }
        if (file == nullptr) {
            ADD_FAILURE() << "never written: " << path;
            static const File kNone;
            return kNone;
        }
        return *file;
    }

    // A page sheet as "name|sheet number|next sheet|location|data rows".
    static std::string Page(const Sheet& sheet, int rowsPerPage)
    {
        // A row counts when its column A has text, so the count is useful just for column maps
        // that fill A.
        int rows = 0;
        for (int row = 8; row < 8 + rowsPerPage; ++row) {
            rows += sheet.Cell(row, 1).empty() ? 0 : 1;
        }
        return sheet.name + "|" + sheet.Cell(2, 8) + "|" + sheet.Cell(4, 8) + "|" + sheet.Cell(5, 3) + "|" +
               std::to_string(rows);
    }

    // Starting at index 2 skips Head and Page, which stay in front of the generated pages in a
    // workbook of many pages.
    static std::vector<std::string> Pages(const File& file, int rowsPerPage, std::size_t first = 2)
    {
        std::vector<std::string> pages;
        for (std::size_t i = first; i < file.sheets.size(); ++i) {
            pages.push_back(Page(file.sheets[i], rowsPerPage));
        }
        return pages;
    }

    static std::vector<std::string> SheetNames(const File& file)
    {
        std::vector<std::string> names;
        for (const Sheet& sheet : file.sheets) {
            names.push_back(sheet.name);
        }
        return names;
    }

    void SingleSheet(bool on) { form->SetCommandChecked(shell::commands::kSingleSheet, on); }

    // Runs after the workbook is added, mostly to plant failures. It stays set for later runs
    // until a test replaces it.
    std::function<void(RecordingExcelApp&)> prepareApp;
    fs::path templatePath;
};

}  // namespace fyllark::testing
