/*
 * Drives an Excel-like object model over the workbook library, in the order in which the report
 * driver calls it, on files in a temporary folder. Each fixture test has its own folder and
 * application. Most output is saved, opened again with the library directly and checked there, so
 * what counts is the content of the file and not the state in memory. The two sides count sheets
 * differently: the object model starts at 1 and the library at 0, so "Page" is sheet 2 in one and
 * 1 in the other. Rows and columns start at 1 in both.
 */
#include "generate/WorkbookExcelApp.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/FakeEnvironment.h"
#include "support/TempDir.h"
#include "workbook/Workbook.h"

namespace fyllark::generate {
namespace {

using testing::ReadFileBytes;
using testing::SharedFixture;
using testing::TempDir;

// Reads the file from disk with the library alone, so a change that was made in the application
// but never saved does not show up in the result.
workbook::Workbook Reopen(const std::filesystem::path& path)
{
    auto opened = workbook::Workbook::Open(path);
    EXPECT_TRUE(opened) << (opened ? "" : opened.GetError().message);
    return std::move(opened).Value();
}

std::vector<std::string> SheetNames(const workbook::Workbook& book)
{
    std::vector<std::string> names;
    for (int i = 0; i < book.SheetCount(); ++i) {
        names.push_back(book.SheetName(i));
    }
    return names;
}

// A sheet that is not found is recorded as a failure and sheet 0 is read instead, so the test runs
// on. A cell that cannot be read gives its error message in angle brackets, which then shows in
// the failed comparison.
std::string Text(const workbook::Workbook& book, std::string_view sheet, int row, int column)
{
    const auto index = book.FindSheet(sheet);
    EXPECT_TRUE(index.has_value()) << sheet;
    auto text = book.CellText(index.value_or(0), row, column);
    return text ? text.Value() : "<" + text.GetError().message + ">";
}

// Two cells that both fail to read would compare equal as -1, but the expectation here has already
// failed the test by then.
int Style(const workbook::Workbook& book, int sheet, int row, int column)
{
    auto style = book.CellStyle(sheet, row, column);
    EXPECT_TRUE(style);
    return style ? style.Value() : -1;
}

class WorkbookExcelAppTest : public ::testing::Test {
protected:
    // Tests that open a workbook for writing work on a copy, so the shared fixture stays the same
    // for the others. copy_file throws if the target exists, so a test can copy each name only
    // once.
    std::filesystem::path CopyFixture(std::string_view name)
    {
        const auto path = dir.Path() / std::string(name);
        std::filesystem::copy_file(SharedFixture(name), path);
        return path;
    }

    // Members are built in this order and destroyed in reverse: env must exist before Create gets
    // it, and the application goes before the environment and the folder its files are in.
    TempDir dir;
    testing::FakeEnvironment env;
    std::shared_ptr<WorkbookExcelApp> xl = WorkbookExcelApp::Create({}, env);
};

TEST_F(WorkbookExcelAppTest, OpenGivesTheNumbersTheDriverSortsBy)
{
    struct Case {
        std::string name;
        std::string bytes;  // "" with write == false: no file at all
        bool write;
        int number;
        std::string said;  // in the window's language
    };
    const std::string fbltay = ReadFileBytes(SharedFixture("FBLTAY.xlsx"));
    // An archive without entries: a 4-byte signature and 18 zero bytes, 22 in all. It is a zip
    // file, yet it holds no workbook.
    const std::string emptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    // A missing file and a missing folder have numbers of their own, while files that exist but
    // cannot be read share one. Half of FBLTAY.xlsx still begins like an archive, but a zip file
    // keeps its directory of entries at the end, and that part is cut off.
    const Case cases[] = {
        {"saknas.xlsx", "", false, kErrFileNotFound,
         "Filen '" + (dir.Path() / "saknas.xlsx").string() + "' finns inte."},
        {"mapp/saknas.xlsx", "", false, kErrPathNotFound, "Mappen för "},
        {"text.xlsx", "Kabellista\tProjekt\r\n", true, kErrInvalidFileFormat,
         "Filen 'text.xlsx' kan inte läsas som en arbetsbok. 'text.xlsx' kan inte öppnas som arbetsbok: den är inget "
         "zip-arkiv"},
        {"tom.xlsx", "", true, kErrInvalidFileFormat, "den är inget zip-arkiv"},
        {"avkortad.xlsx", fbltay.substr(0, fbltay.size() / 2), true, kErrInvalidFileFormat,
         "Filen 'avkortad.xlsx' kan inte läsas som en arbetsbok."},
        {"tomzip.xlsx", emptyZip, true, kErrInvalidFileFormat, "Filen 'tomzip.xlsx' kan inte läsas som en arbetsbok."},
    };
    for (const Case& c : cases) {
        const auto path = dir.Path() / c.name;
        // With write set, empty bytes still make a file, of length zero; that is how tom.xlsx
        // differs from saknas.xlsx.
        if (c.write) {
            dir.WriteFile(c.name, c.bytes);
        }
        const auto opened = xl->Workbooks().Open(path, true);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.Number(), c.number) << c.name << ": " << opened.GetError().description;
        EXPECT_NE(opened.GetError().description.find(path.filename().string()), std::string::npos)
            << opened.GetError().description;
        EXPECT_NE(opened.GetError().description.find(c.said), std::string::npos) << opened.GetError().description;
    }
    // A folder is neither missing nor of a bad format, so it has a third kind of number. After all
    // these failures the collection must still be empty.
    EXPECT_EQ(xl->Workbooks().Open(dir.Path()).Number(), kErrPathFileAccess);
    EXPECT_EQ(xl->Workbooks().Count().Value(), 0);
}

TEST_F(WorkbookExcelAppTest, SaveAsRefusesTargetsItMustNotWrite)
{
    auto book = xl->Workbooks().Open(SharedFixture("FBLTAY.xlsx"), true);
    ASSERT_TRUE(book);
    std::filesystem::create_directories(dir.Path() / "folder.xlsx");
    // The lock files lie beside targets that do not exist themselves, so the refusal can only come
    // from the lock. Excel's short form has to be worked out in characters: "Ärende.xlsx" without
    // "Är" gives "~$ende.xlsx", whereas dropping two UTF-8 bytes would remove only the "Ä" and
    // look for "~$rende.xlsx".
    dir.WriteFile(".~lock.open-in-calc.xlsx#", ",user,host,18.12.2026 11:00,file:///home/user/.config/libreoffice/4;");
    dir.WriteFile("~$open-in-excel.xlsx", "user");
    dir.WriteFile("~$ende.xlsx", "user");  // Excel's for "Ärende.xlsx": its first two characters replaced
    const auto readOnly = dir.WriteFile("readonly.xlsx", "keep");
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);

    struct Case {
        std::filesystem::path target;
        int number;
    };
    const Case cases[] = {
        {dir.Path() / "missing" / "out.xlsx", kErrPathNotFound},
        {dir.Path() / "folder.xlsx", kErrPathFileAccess},
        {dir.Path() / "open-in-calc.xlsx", kErrPermissionDenied},
        {dir.Path() / "open-in-excel.xlsx", kErrPermissionDenied},
        {dir.Path() / platform::PathFromUtf8("Ärende.xlsx"), kErrPermissionDenied},
        {readOnly, kErrPermissionDenied},
        {dir.Path() / "out.txt", kErrInvalidArgument},
        {dir.Path() / "out.xlsb", kErrInvalidArgument},
    };
    for (const Case& c : cases) {
        const ExcelStatus status = book->SaveAs(c.target);
        EXPECT_EQ(status.Number(), c.number) << c.target << ": " << (status ? "" : status.GetError().description);
        // A refused save must not leave a new file behind. Only readonly.xlsx was a regular file
        // beforehand, so it is exempt here and has its content compared after the loop.
        EXPECT_FALSE(std::filesystem::is_regular_file(c.target) && c.target != readOnly) << c.target;
    }
    EXPECT_EQ(ReadFileBytes(readOnly), "keep");
    // A failed save leaves the workbook where it was (a full name: on Windows the fixtures' folder
    // gets its drive).
    EXPECT_EQ(book->FullName().Value(), std::filesystem::absolute(SharedFixture("FBLTAY.xlsx")));
}

TEST_F(WorkbookExcelAppTest, AWorkbookOpenedReadOnlyIsNeverWrittenOverItsFile)
{
    const auto templatePath = CopyFixture("FBLTAY.xlsx");
    const std::string before = ReadFileBytes(templatePath);
    auto book = xl->Workbooks().Open(templatePath, true);
    ASSERT_TRUE(book);
    // A real change, so that each of the three attempts below has something to write that would
    // alter the template.
    ASSERT_TRUE(book->Worksheets(2).Cells(8, 1).SetValue("x"));

    EXPECT_EQ(book->Save().Number(), kErrPermissionDenied);
    EXPECT_EQ(book->SaveAs(templatePath).Number(), kErrPermissionDenied);
    // Close with saving fails as a whole: the workbook stays open, which the SaveAs that follows
    // depends on.
    EXPECT_EQ(book->Close(true).Number(), kErrPermissionDenied);
    EXPECT_EQ(ReadFileBytes(templatePath), before);
    // Saved elsewhere it is that file from then on, and may be saved again.
    ASSERT_TRUE(book->SaveAs(dir.Path() / "copy.xlsx"));
    EXPECT_TRUE(book->Save());
    EXPECT_EQ(Text(Reopen(dir.Path() / "copy.xlsx"), "Page", 8, 1), "x");
}

TEST_F(WorkbookExcelAppTest, PageSheetsAreCopiedNamedAndFilled)
{
    const auto templatePath = CopyFixture("FBLTAY.xlsx");
    const auto output = dir.Path() / "Rapport.xlsx";
    const std::string templateBytes = ReadFileBytes(templatePath);

    // As the driver does: check the sheets read-only, then open for writing and save under the output name.
    auto probe = xl->Workbooks().Open(templatePath, true);
    ASSERT_TRUE(probe);
    int commonSheetIndex = 0;
    int templateSheetIndex = 0;
    // Sheets called on the application means those of the active workbook, here the probe. The
    // loop notes positions counted from 1, and 0 would mean that the name was not found.
    for (int i = 1; i <= xl->Sheets().Count().Value(); ++i) {
        const std::string name = xl->Sheets(i).Name().Value();
        commonSheetIndex = name == "Head" ? i : commonSheetIndex;
        templateSheetIndex = name == "Page" ? i : templateSheetIndex;
    }
    ASSERT_EQ(commonSheetIndex, 1);
    ASSERT_EQ(templateSheetIndex, 2);
    // The probe is closed before the same file is opened for writing, so the calls on the
    // application below can only mean the new workbook.
    ASSERT_TRUE(probe->Close(false));
    ASSERT_TRUE(xl->SetVisible(true));
    auto xlBook = xl->Workbooks().Open(templatePath, false);
    ASSERT_TRUE(xlBook);
    // Saving under the output name comes before the first edit. From here on Save writes to
    // Rapport.xlsx, and the template keeps its bytes.
    ASSERT_TRUE(xlBook->SaveAs(output));
    ExcelSheet xlSheet = xlBook->Worksheets(commonSheetIndex);
    ASSERT_TRUE(xlSheet.Cells(3, 3).SetValue("Ställverk Norra"));

    const std::vector<std::string> locations = {"+A01 Värmecentral", "+A01 Värmecentral", "=EL2+D01 Kök"};
    for (int page = 1; page <= 3; ++page) {
        ASSERT_TRUE(xl->Sheets(templateSheetIndex).Select());
        // The copy goes after the last sheet, so it is found by counting again afterwards: the
        // first copy makes sheet 3 of 3, the second 4 of 4. The template stays at index 2
        // throughout, because nothing is put in front of it.
        ASSERT_TRUE(xl->Sheets(templateSheetIndex).Copy(After{xl->Sheets(xl->Sheets().Count().Value())}));
        const int count = xl->Sheets().Count().Value();
        ASSERT_TRUE(xl->Sheets(count).Select());
        ASSERT_TRUE(xl->Sheets(count).SetName(std::to_string(page)));
        xlSheet = xlBook->Worksheets(count);
        ASSERT_TRUE(xlSheet.Cells(5, 3).SetValue(locations[static_cast<std::size_t>(page - 1)]));
        ASSERT_TRUE(xlSheet.Cells(2, 8).SetValue(std::to_string(page)));
        // Each page names the one after it, as if there always were one. After the loop xlSheet
        // still refers to the last copy, where the "4" is replaced by "-".
        ASSERT_TRUE(xlSheet.Cells(4, 8).SetValue(std::to_string(page + 1)));
        for (int row = 8; row <= 40; ++row) {
            ASSERT_TRUE(xlSheet.Cells(row, 1).SetValue("-W" + std::to_string(page * 100 + row)));
            // The leading zeros show that a string is stored as text; as a number it would come
            // back as 12.
            ASSERT_TRUE(xlSheet.Cells(row, 5).SetValue("0012"));
        }
    }
    ASSERT_TRUE(xlSheet.Cells(4, 8).SetValue("-"));
    ASSERT_TRUE(xlBook->Save());
    EXPECT_EQ(xl->ShownFiles(), std::vector<std::filesystem::path>{output});
    EXPECT_EQ(ReadFileBytes(templatePath), templateBytes);

    const workbook::Workbook result = Reopen(output);
    EXPECT_EQ(SheetNames(result), (std::vector<std::string>{"Head", "Page", "1", "2", "3"}));
    EXPECT_EQ(Text(result, "Head", 3, 3), "Ställverk Norra");
    EXPECT_EQ(Text(result, "1", 4, 8), "2");
    EXPECT_EQ(Text(result, "2", 4, 8), "3");
    EXPECT_EQ(Text(result, "3", 4, 8), "-");
    EXPECT_EQ(Text(result, "3", 2, 8), "3");
    EXPECT_EQ(Text(result, "2", 5, 3), "+A01 Värmecentral");
    EXPECT_EQ(Text(result, "3", 40, 1), "-W340");
    EXPECT_EQ(Text(result, "3", 8, 5), "0012");
    EXPECT_EQ(Text(result, "Page", 8, 1), "");  // the page template stays empty
    // Written cells keep the template's formats.
    EXPECT_EQ(Style(result, 4, 8, 1), Style(result, 1, 8, 1));
    EXPECT_EQ(Style(result, 4, 2, 8), Style(result, 1, 2, 8));

    const workbook::WorkbookInfo info = result.Info();
    const auto& pageInfo = info.sheets[1];
    ASSERT_FALSE(pageInfo.drawings.empty());
    int selected = 0;
    // Library indexes 2 to 4 are the sheets "1" to "3". Images, merged cells and headers must come
    // along with each copy, and so must the print area, which is a defined name tied to one sheet
    // by localSheetId and therefore needs an entry for each copy.
    for (int i = 2; i < 5; ++i) {
        const auto& copy = info.sheets[static_cast<std::size_t>(i)];
        ASSERT_EQ(copy.drawings.size(), pageInfo.drawings.size()) << copy.name;
        EXPECT_EQ(copy.drawings.front().images, pageInfo.drawings.front().images) << copy.name;
        EXPECT_EQ(copy.mergedCells, pageInfo.mergedCells) << copy.name;
        EXPECT_EQ(copy.headerFooter.oddHeader, pageInfo.headerFooter.oddHeader) << copy.name;
        const bool hasPrintArea = std::any_of(info.definedNames.begin(), info.definedNames.end(), [&](const auto& n) {
            return n.name == "_xlnm.Print_Area" && n.localSheetId == i;
        });
        EXPECT_TRUE(hasPrintArea) << copy.name;
    }
    // The flag must not be copied along with the sheet: Excel treats several selected sheets as a
    // group, and typing in one of them then changes them all.
    for (const auto& sheet : info.sheets) {
        selected += sheet.selected ? 1 : 0;
    }
    EXPECT_EQ(selected, 1);
}

TEST_F(WorkbookExcelAppTest, SingleSheetPagesAreSavedOneFileEach)
{
    const auto templatePath = CopyFixture("FBLTAY.xlsx");
    const std::vector<int> columnMap = {1, 2, 3, 4, 5, 6, -31, 7};
    const int templateSheetIndex = 2;
    auto xlBook = xl->Workbooks().Open(templatePath, false);
    ASSERT_TRUE(xlBook);
    const std::vector<std::vector<std::string>> pages = {{"-W1001", "-W1002"}, {"-W2001"}};

    bool pageFileOpen = false;
    ExcelSheet xlSheet;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string number = std::to_string(p + 1);
        ASSERT_TRUE(xl->Sheets(templateSheetIndex).Select());
        // SaveAs moves the workbook to the next file, so the finished page has to be saved first.
        // Without this X-1.xlsx would hold only what it had at its own SaveAs, before the sheet
        // was renamed and filled. On the first turn there is no page file yet.
        if (pageFileOpen) {
            ASSERT_TRUE(xlBook->Save());
        }
        ASSERT_TRUE(xlBook->SaveAs(dir.Path() / ("X-" + number + ".xlsx")));
        xlSheet = xlBook->Worksheets(templateSheetIndex);
        ASSERT_TRUE(xlSheet.SetName(number));
        // The second file starts out with the first page's content. Rows 8 to 40 are emptied in
        // the mapped columns 1 to 7, and -31 is passed over as no column. Otherwise "-W1002" in
        // row 9 would remain on page 2, which fills row 8 only.
        for (const int column : columnMap) {
            if (column != -31) {
                ASSERT_TRUE(xlSheet.Range(xlSheet.Cells(8, column), xlSheet.Cells(40, column)).Select());
                ASSERT_TRUE(xl->Selection().ClearContents());
            }
        }
        ASSERT_TRUE(xlSheet.Cells(8, columnMap.front()).Select());
        pageFileOpen = true;
        ASSERT_TRUE(xlSheet.Cells(2, 8).SetValue(number));
        for (std::size_t row = 0; row < pages[p].size(); ++row) {
            ASSERT_TRUE(xlSheet.Cells(8 + static_cast<int>(row), 1).SetValue(pages[p][row]));
            ASSERT_TRUE(xlSheet.Cells(8 + static_cast<int>(row), 8).SetValue("hand note"));  // not a mapped column
        }
    }
    // The loop saves a page only when the next one begins, so the last page needs a save of its
    // own.
    ASSERT_TRUE(xlBook->Save());

    const workbook::Workbook first = Reopen(dir.Path() / "X-1.xlsx");
    const workbook::Workbook second = Reopen(dir.Path() / "X-2.xlsx");
    EXPECT_EQ(SheetNames(first), (std::vector<std::string>{"Head", "1"}));
    EXPECT_EQ(SheetNames(second), (std::vector<std::string>{"Head", "2"}));
    EXPECT_EQ(Text(first, "1", 9, 1), "-W1002");
    EXPECT_EQ(Text(second, "2", 8, 1), "-W2001");
    EXPECT_EQ(Text(second, "2", 9, 1), "");           // cleared before the page
    EXPECT_EQ(Text(second, "2", 9, 8), "hand note");  // column H is not cleared
    EXPECT_EQ(Text(second, "2", 2, 8), "2");
    // Clearing keeps the formats.
    EXPECT_EQ(Style(second, 1, 9, 1), Style(first, 1, 9, 1));
    EXPECT_EQ(ReadFileBytes(templatePath), ReadFileBytes(SharedFixture("FBLTAY.xlsx")));
}

TEST_F(WorkbookExcelAppTest, ALongSheetGetsFormatsBordersAndPageBreaks)
{
    const auto templatePath = CopyFixture("KABEL.xlsx");
    const auto output = dir.Path() / "Kabel.xlsx";
    auto xlBook = xl->Workbooks().Open(templatePath, false);
    ASSERT_TRUE(xlBook);
    ASSERT_TRUE(xlBook->SaveAs(output));
    const ExcelSheet xlSheet = xlBook->Worksheets(1);
    const int startRow = 6;
    // Two locations: rows 6-8, then a page break and rows 9-10.
    int pageRow = 0;
    for (int location = 0; location < 2; ++location) {
        // The second location starts with pageRow at 3, so row 6 + 3 = 9 is selected and the break
        // goes in at its active cell. The saved file must then list the break as 9.
        if (location > 0) {
            ASSERT_TRUE(
                xl->Rows(std::to_string(startRow + pageRow) + ":" + std::to_string(startRow + pageRow)).Select());
            ASSERT_TRUE(xlSheet.HPageBreaks().Add(xl->ActiveCell()));
        }
        for (int n = 0; n < 3 - location; ++n, ++pageRow) {
            ASSERT_TRUE(xlSheet.Cells(startRow + pageRow, 1).SetValue("-W" + std::to_string(pageRow)));
        }
    }
    ASSERT_EQ(pageRow, 5);
    const int maxColumn = 5;
    ASSERT_TRUE(xlSheet.Rows("7:7").Select());
    ASSERT_TRUE(xl->Selection().Copy());
    // Five rows are filled, 6 to 10, but the formats of row 7 are pasted on 8 to 11. Row 11 is the
    // empty one that closes the list, and it gets the medium edge in columns 1 to 5.
    ASSERT_TRUE(xlSheet.Rows("8:" + std::to_string(startRow + pageRow)).Select());
    ASSERT_TRUE(xl->Selection().PasteSpecial(xlPasteFormats));
    for (int k = 1; k <= maxColumn; ++k) {
        ASSERT_TRUE(xlSheet.Cells(startRow + pageRow, k).Select());
        ASSERT_TRUE(xl->Selection().Borders(xlEdgeBottom).SetWeight(xlMedium));
    }
    ASSERT_TRUE(xlSheet.Cells(startRow, 1).Select());
    ASSERT_TRUE(xl->SetCutCopyMode(false));
    ASSERT_TRUE(xlBook->Save());

    const workbook::Workbook result = Reopen(output);
    const int rowStyle = Style(result, 0, 7, 2);
    EXPECT_EQ(Style(result, 0, 8, 2), rowStyle);
    EXPECT_EQ(Style(result, 0, 10, 2), rowStyle);
    EXPECT_NE(Style(result, 0, 11, 2), rowStyle);                // the medium bottom edge is a style of its own
    EXPECT_EQ(Style(result, 0, 11, 6), Style(result, 0, 7, 6));  // past the last mapped column: no border
    EXPECT_EQ(Text(result, "Kabellista", 10, 1), "-W4");
    EXPECT_EQ(result.Info().sheets.front().rowBreaks, std::vector<int>{9});
}

TEST_F(WorkbookExcelAppTest, AnExportFileOpensAsTextInItsColumns)
{
    // The byte E4 is "ä" in Windows-1252 and not valid UTF-8 in this place, so "Värme" comes out
    // right only if Origin is followed.
    const auto report = dir.WriteFile("krdk_report.txt", "%\t00123\t1/2\t\t=A1\t1E3\r\n"
                                                         "\tV\xE4rme\t-W1001\r\n");
    OpenTextOptions options;
    options.FileName = report;
    options.Origin = xlWindows;
    options.StartRow = 1;
    options.DataType = xlDelimited;
    options.TextQualifier = xlTextQualifierNone;
    // The two tabs after "1/2" must give an empty fourth column. Taken as one delimiter they would
    // move "=A1" from column 5 to column 4.
    options.ConsecutiveDelimiter = false;
    options.Tab = true;
    // As text the fields keep their characters: "00123" its zeros, "1/2" no date, "=A1" no formula
    // and "1E3" not 1000. Formats for 20 columns are accepted although the longest line has only 6
    // fields.
    for (int column = 1; column <= 20; ++column) {
        options.FieldInfo.emplace_back(column, xlTextFormat);
    }
    ASSERT_TRUE(xl->SetVisible(true));
    auto book = xl->Workbooks().OpenText(options);
    ASSERT_TRUE(book) << book.GetError().description;
    const ExcelSheet xlSheet = xl->ActiveWorkbook().Sheets(1);
    ASSERT_TRUE(xlSheet.Cells().Select());
    ASSERT_TRUE(xlSheet.Cells().EntireColumn().AutoFit());
    ASSERT_TRUE(xlSheet.Range("A1").Select());

    const std::vector<std::string> firstRow = {"%", "00123", "1/2", "", "=A1", "1E3"};
    for (std::size_t c = 0; c < firstRow.size(); ++c) {
        EXPECT_EQ(xlSheet.Cells(1, static_cast<int>(c) + 1).Value().Value(), firstRow[c]) << c;
    }
    EXPECT_EQ(xlSheet.Cells(2, 2).Value().Value(), "Värme");
    EXPECT_EQ(book->FullName().Value(), report);
    // It has no workbook file until it is saved as one.
    EXPECT_TRUE(xl->ShownFiles().empty());
    // FullName gives the text file's path, yet Save does not write a workbook over it. SaveAs has
    // to give it a workbook file first, and only then is it among the shown files.
    EXPECT_EQ(book->Save().Number(), kErrOperationRefused);
    ASSERT_TRUE(book->SaveAs(dir.Path() / "report.xlsx"));
    EXPECT_EQ(xl->ShownFiles(), std::vector<std::filesystem::path>{dir.Path() / "report.xlsx"});
}

TEST_F(WorkbookExcelAppTest, OpenTextRefusesWhatItCannotImportFaithfully)
{
    const auto report = dir.WriteFile("r.txt", "a\tb\r\n");
    OpenTextOptions good;
    good.FileName = report;
    good.TextQualifier = xlTextQualifierNone;
    good.Tab = true;
    good.FieldInfo = {{1, xlTextFormat}, {2, xlTextFormat}, {3, xlGeneralFormat}};
    // These options must work as they are, since each refused set below differs from them in one
    // setting, which is then the cause of the refusal. The general format for column 3 is accepted
    // after the text columns.
    ASSERT_TRUE(xl->Workbooks().OpenText(good));

    std::vector<OpenTextOptions> refused(6, good);
    refused[0].Comma = true;                                // two delimiters
    refused[1].Tab = false;                                 // none
    refused[2].TextQualifier = xlTextQualifierDoubleQuote;  // the default, which we do not read
    refused[3].StartRow = 2;
    refused[4].FieldInfo = {{2, xlTextFormat}};  // text columns must start at the first
    refused[5].Origin = xlMSDOS;
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(xl->Workbooks().OpenText(refused[i]).Number(), kErrInvalidArgument) << i;
    }
    // The options are in order here, so the missing file gets its own number and not the one for a
    // bad argument.
    OpenTextOptions missing = good;
    missing.FileName = dir.Path() / "saknas.txt";
    EXPECT_EQ(xl->Workbooks().OpenText(missing).Number(), kErrFileNotFound);
}

TEST(WorkbookExcelAppFactory, CreatesTheApplicationByItsClassNameOnly)
{
    testing::FakeEnvironment env;
    WorkbookExcelAppFactory factory({}, env);
    auto first = factory.CreateObject("Excel.Application");
    auto second = factory.CreateObject("excel.application");
    // The class name is matched without regard to case. Both results are still held when they are
    // compared, so the second cannot merely have reused the address of the first.
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.Value(), second.Value());  // a new application every time
    EXPECT_EQ(factory.CreateObject("Word.Application").Number(), kErrCannotCreateObject);
}

}  // namespace
}  // namespace fyllark::generate
