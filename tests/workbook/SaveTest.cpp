/*
 * Writes packages into a temporary folder, opens them as workbooks, saves them again and checks
 * what reached the disk. Most input comes from the same feature package, changed through
 * ReplaceAll where a test needs another kind of workbook; one test copies the sheets of a fixture
 * file instead, and one imports text. Results are judged by unzipping the saved file and reading
 * its XML parts, by opening it anew, or by listing the folder. The tests share no state, since a
 * test makes its own folder and workbook, but inside a test the order matters: a successful SaveAs
 * changes the file and kind the workbook belongs to.
 */
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "support/TempDir.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {
namespace {

using fyllark::testing::ReadFileBytes;
using fyllark::testing::SharedFixture;
using fyllark::testing::TempDir;
using testing::MakeZip;
using testing::ParseXmlPart;
using testing::Parts;
using testing::ReadParts;

// None of these strings contains another, so swapping one for another with ReplaceAll changes the
// workbook part's type and nothing that merely resembles it.
constexpr const char* kMacroType = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
constexpr const char* kWorkbookType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr const char* kTemplateType = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";

// Text without a match comes back unchanged and without a warning. An empty search text must not
// be passed: it is found at every position, so the loop would never end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search goes on after the inserted text, not at its start. MacroPackage replaces
    // "</Types>" with text that itself ends in "</Types>", and searching from the start of the
    // insertion would find that again forever.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// A missing Override gives an empty string, because pugixml's null nodes and attributes can be
// chained; the comparison in the test then fails instead of crashing. The value is copied into a
// string before the parsed document goes out of scope.
std::string WorkbookContentType(const Parts& parts)
{
    auto types = ParseXmlPart(parts.at("[Content_Types].xml"));
    return types->document_element()
        .find_child_by_attribute("Override", "PartName", "/xl/workbook.xml")
        .attribute("ContentType")
        .value();
}

// Directory iteration has no fixed order, so the names are sorted by byte value: capitals come
// before small letters, which puts "Rapport.xlsx" ahead of "folder.xlsx". Folders are listed too.
std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A macro project takes three consistent changes: a content type for the workbook and one for the
// project, a relationship from the workbook to it, and the part itself.
Parts MacroPackage()
{
    Parts parts = testing::FeaturePackage();
    // The inner call changes the workbook's type first; the outer one then puts the new Override
    // just before the closing tag.
    parts["[Content_Types].xml"] =
        ReplaceAll(ReplaceAll(parts["[Content_Types].xml"], kWorkbookType, kMacroType), "</Types>",
                   "<Override PartName=\"/xl/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>"
                   "</Types>");
    parts["xl/_rels/workbook.xml.rels"] = ReplaceAll(
        parts["xl/_rels/workbook.xml.rels"], "</Relationships>",
        "<Relationship Id=\"rId9\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" "
        "Target=\"vbaProject.bin\"/></Relationships>");
    // The length is given because the bytes hold a zero, where a plain C string would stop: 4
    // signature bytes, 6 letters and the last 2 bytes make 12.
    parts["xl/vbaProject.bin"] = std::string("\xD0\xCF\x11\xE0macros\0\1", 12);
    return parts;
}

TEST(Save, ATemplateSavesAsTheWorkbookKindItsNameAsksFor)
{
    TempDir dir;
    Parts parts = testing::FeaturePackage();
    parts["[Content_Types].xml"] = ReplaceAll(parts["[Content_Types].xml"], kWorkbookType, kTemplateType);
    auto opened = Workbook::Open(dir.WriteFile("mall.xltx", MakeZip(parts)));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->Kind(), WorkbookKind::Xltx);
    // The extension is written in capitals to show that the kind is chosen without regard to case.
    // The kind changes with the save, and the content type must change too, since the package
    // still declared a template when it was opened.
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "Rapport.XLSX"));
    EXPECT_EQ(opened->Kind(), WorkbookKind::Xlsx);
    EXPECT_EQ(WorkbookContentType(ReadParts(dir.Path() / "Rapport.XLSX")), kWorkbookType);
}

TEST(Save, MacrosStayInAMacroEnabledFileAndAreNeverDroppedSilently)
{
    TempDir dir;
    const Parts original = MacroPackage();
    auto opened = Workbook::Open(dir.WriteFile("mall.xlsm", MakeZip(original)));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->Info().hasMacros);
    // A kind without macros is refused before anything is written. The message has to name .xlsm,
    // so that the user learns which format keeps the macros.
    const Status refused = opened->SaveAs(dir.Path() / "Rapport.xlsx");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.GetError().kind, ErrorKind::Unsupported);
    EXPECT_NE(refused.GetError().message.find(".xlsm"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Rapport.xlsx"));

    // The refusal leaves the workbook usable: the same object is now saved with its macros, and
    // the project must come back byte for byte.
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "Rapport.xlsm"));
    const Parts written = ReadParts(dir.Path() / "Rapport.xlsm");
    EXPECT_EQ(written.at("xl/vbaProject.bin"), original.at("xl/vbaProject.bin"));
    EXPECT_EQ(WorkbookContentType(written), kMacroType);
    EXPECT_NE(written.at("[Content_Types].xml").find("application/vnd.ms-office.vbaProject"), std::string::npos);
}

TEST(Save, AReadOnlyWorkbookNeverOverwritesItsOwnFile)
{
    TempDir dir;
    const std::string bytes = MakeZip(testing::FeaturePackage());
    const auto path = dir.WriteFile("mall.xlsx", bytes);
    auto opened = Workbook::Open(path, OpenOptions{true});
    ASSERT_TRUE(opened);
    // Read-only protects the file, not the workbook in memory: the edit succeeds, and only saving
    // over the source is refused.
    ASSERT_TRUE(opened->SetCellText(0, 1, 1, "changed"));
    // The second path reaches the same file through an extra "." folder. Comparing the two paths
    // element by element would call them different, so this catches a check that compares only how
    // they are written.
    for (const auto& same : {path, dir.Path() / "." / "mall.xlsx"}) {
        const Status status = opened->SaveAs(same);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.GetError().kind, ErrorKind::ReadOnly);
    }
    EXPECT_FALSE(opened->Save());
    EXPECT_EQ(ReadFileBytes(path), bytes);

    // Saved elsewhere, it is that file from then on, and writable.
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "Rapport.xlsx"));
    EXPECT_FALSE(opened->IsReadOnly());
    ASSERT_TRUE(opened->SetCellText(0, 1, 1, "again"));
    ASSERT_TRUE(opened->Save());
    EXPECT_EQ(Workbook::Open(dir.Path() / "Rapport.xlsx")->CellText(0, 1, 1).Value(), "again");
    // The last Save went to the new file, so the source must still hold the bytes it was created
    // with.
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

// The package is read from its file while it is opened; from then on the workbook needs the file no more: it
// saves over it, or after it has gone, with the parts and sheets of the original.
TEST(Save, AnOpenedWorkbookNeedsItsFileOnlyWhileOpening)
{
    TempDir dir;
    const Parts original = testing::FeaturePackage();
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "file removed after opening" : "saved over its own file");
        // Written anew in each round, because the first round has saved its changed workbook over
        // the file.
        const auto path = dir.WriteFile("mall.xlsx", MakeZip(original));
        auto opened = Workbook::Open(path);
        ASSERT_TRUE(opened) << opened.GetError().message;
        if (removed) {
            std::filesystem::remove(path);
        }
        ASSERT_TRUE(opened->SetCellText(1, 3, 3, "written"));
        ASSERT_TRUE(opened->Save());
        const Parts saved = ReadParts(path);
        for (const auto& [name, data] : original) {
            if (name != "xl/calcChain.xml") {  // dropped by every save
                // Only the presence of the parts is compared, not their bytes, since the edit
                // changes some of them.
                EXPECT_EQ(saved.count(name), 1u) << name << " is kept";
            }
        }
        auto reread = Workbook::Open(path);
        ASSERT_TRUE(reread) << reread.GetError().message;
        EXPECT_EQ(reread->SheetCount(), opened->SheetCount());
        EXPECT_EQ(reread->CellText(1, 3, 3).Value(), "written");
    }
}

TEST(Save, FailuresLeaveNoFileBehindAndTheOldFileIntact)
{
    TempDir dir;
    auto opened = Workbook::Open(dir.WriteFile("mall.xlsx", MakeZip(testing::FeaturePackage())));
    ASSERT_TRUE(opened);
    // The earlier result is deliberately not a workbook, so any write to it shows, and replacing
    // it later proves that the old content does not have to be readable.
    const auto old = dir.WriteFile("Rapport.xlsx", "the earlier result");

    // Three ways to fail: a folder that does not exist, an extension that is no workbook kind, and
    // a target name already taken by a folder.
    const Status noFolder = opened->SaveAs(dir.Path() / "saknas" / "Rapport.xlsx");
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.GetError().kind, ErrorKind::NotFound);
    const Status badName = opened->SaveAs(dir.Path() / "Rapport.txt");
    ASSERT_FALSE(badName);
    EXPECT_EQ(badName.GetError().kind, ErrorKind::Unsupported);
    std::filesystem::create_directory(dir.Path() / "folder.xlsx");
    EXPECT_FALSE(opened->SaveAs(dir.Path() / "folder.xlsx"));
    EXPECT_EQ(ReadFileBytes(old), "the earlier result");
    // The listing would also show a half-written or temporary file left by one of the failed
    // saves. The one taken after the successful save below checks the same for a save that
    // replaces a file.
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"Rapport.xlsx", "folder.xlsx", "mall.xlsx"}));

    ASSERT_TRUE(opened->SaveAs(old));
    EXPECT_TRUE(Workbook::Open(old));
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"Rapport.xlsx", "folder.xlsx", "mall.xlsx"}));
}

TEST(Save, TheCalculationChainIsDroppedAndFullCalculationRequested)
{
    TempDir dir;
    auto opened = Workbook::Open(dir.WriteFile("mall.xlsx", MakeZip(testing::FeaturePackage())));
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "out.xlsx"));
    const Parts written = ReadParts(dir.Path() / "out.xlsx");
    // The part, its content type and its relationship have to go together: either of the last two
    // left alone would point at a part that is no longer in the package.
    EXPECT_EQ(written.count("xl/calcChain.xml"), 0u);
    EXPECT_EQ(written.at("[Content_Types].xml").find("calcChain"), std::string::npos);
    EXPECT_EQ(written.at("xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    auto workbook = ParseXmlPart(written.at("xl/workbook.xml"));
    const pugi::xml_node calc = workbook->document_element().child("calcPr");
    EXPECT_STREQ(calc.attribute("fullCalcOnLoad").value(), "1");
    EXPECT_STREQ(calc.attribute("calcId").value(), "191029");
}

TEST(Save, FormulaResultsAreComputedOrDroppedOnceCellsChange)
{
    TempDir dir;
    auto opened = Workbook::Open(dir.WriteFile("mall.xlsx", MakeZip(testing::FeaturePackage())));
    ASSERT_TRUE(opened);
    // Returns the cell's raw XML from the first sheet of a saved file, so that a missing <v> or an
    // added t attribute shows in the comparison; an empty string when the cell is not found.
    const auto formulaCell = [&](const char* file, const char* ref) {
        auto sheet = ParseXmlPart(ReadParts(dir.Path() / file).at("xl/worksheets/sheet1.xml"));
        for (pugi::xml_node row = sheet->document_element().child("sheetData").child("row"); row;
             row = row.next_sibling("row")) {
            if (pugi::xml_node cell = row.find_child_by_attribute("c", "r", ref)) {
                std::ostringstream out;
                cell.print(out, "", pugi::format_raw);
                return out.str();
            }
        }
        return std::string();
    };
    // Unchanged, the cached results stay as the template had them.
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "same.xlsx"));
    EXPECT_EQ(formulaCell("same.xlsx", "B3"), "<c r=\"B3\"><f>A3*2</f><v>4</v></c>");
    // A written cell may change any result: readers that ignore the request to recalculate must not
    // show stale ones. Those that can be computed exactly are stored anew, the others dropped.
    ASSERT_TRUE(opened->SetCellText(0, 3, 1, "5"));
    // Sheets count from 0, rows and columns from 1, so these calls write A3 and A4. B3 becomes 5*2
    // = 10; B4 joins "x" and "ny" to "xny", a text result, which needs t="str".
    ASSERT_TRUE(opened->SetCellText(0, 4, 1, "ny"));
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "changed.xlsx"));
    EXPECT_EQ(formulaCell("changed.xlsx", "B3"), "<c r=\"B3\"><f>A3*2</f><v>10</v></c>");
    EXPECT_EQ(formulaCell("changed.xlsx", "B4"), "<c r=\"B4\" t=\"str\"><f>\"x\"&amp;A4</f><v>xny</v></c>");
    // "5 st" is no number, so A3*2 has no result that can be stored. The formula must stay and the
    // old 10 must go.
    ASSERT_TRUE(opened->SetCellText(0, 3, 1, "5 st"));
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "unknown.xlsx"));
    EXPECT_EQ(formulaCell("unknown.xlsx", "B3"), "<c r=\"B3\"><f>A3*2</f></c>");
}

TEST(Save, PartsLargerThanADeflateSliceComeBackWhole)
{
    TempDir dir;
    auto opened = Workbook::Open(dir.WriteFile("mall.xlsx", MakeZip(testing::FeaturePackage())));
    ASSERT_TRUE(opened);
    // Enough distinct text for the shared strings and the sheet to be deflated in several slices.
    for (int row = 10; row < 16010; ++row) {
        for (int column = 1; column <= 2; ++column) {
            // The texts are all different, since row * 7 + column never repeats while the column
            // is 1 or 2: row 10 gives 71 and 72, row 11 gives 78 and 79. Repeated texts would
            // share entries and keep the string table small.
            ASSERT_TRUE(opened->SetCellText(1, row, column, "kabel " + std::to_string(row * 7 + column) + " ÅÄÖ"));
        }
    }
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "big.xlsx"));
    const Parts parts = ReadParts(dir.Path() / "big.xlsx");  // libzip checks every entry's CRC
    // Guards the test itself: with less than 1 MiB in these parts it might pass without a part
    // being split.
    EXPECT_GT(parts.at("xl/sharedStrings.xml").size(), std::size_t{1} << 20);
    EXPECT_GT(parts.at("xl/worksheets/sheet2.xml").size(), std::size_t{1} << 20);
    auto reread = Workbook::Open(dir.Path() / "big.xlsx");
    ASSERT_TRUE(reread) << reread.GetError().message;
    // The first row, one in the middle and the last: column 2 holds the numbers 72, 56002 and
    // 112065.
    for (const int row : {10, 8000, 16009}) {
        EXPECT_EQ(reread->CellText(1, row, 2).Value(), "kabel " + std::to_string(row * 7 + 2) + " ÅÄÖ");
    }
}

// The lists a generated workbook has an entry a page in (its content types, its sheets and their names, its
// relationships) are large enough to be written a segment at a time: they come back whole and in order.
TEST(Save, ListsOfThousandsOfPagesComeBackWholeAndInOrder)
{
    TempDir dir;
    auto opened = Workbook::Open(SharedFixture("FBLTAY.xlsx"));
    ASSERT_TRUE(opened);
    constexpr int kPages = 8000;
    for (int page = 1; page <= kPages; ++page) {
        // The second sheet is the source each time, and the copy goes after the current last
        // sheet, so the pages stand in the order they are made.
        auto copy = opened->CopySheet(1, opened->SheetCount() - 1);
        ASSERT_TRUE(copy) << copy.GetError().message;
        ASSERT_TRUE(opened->RenameSheet(copy.Value(), std::to_string(page)));
    }
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "pages.xlsx"));
    const Parts parts = ReadParts(dir.Path() / "pages.xlsx");
    for (const char* list : {"[Content_Types].xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"}) {
        EXPECT_GT(parts.at(list).size(), std::size_t{1} << 20) << list;
    }

    // Every part has its type once, and no type names a part that is not there.
    auto types = ParseXmlPart(parts.at("[Content_Types].xml"));
    std::set<std::string> typed;
    for (pugi::xml_node node = types->document_element().child("Override"); node;
         node = node.next_sibling("Override")) {
        // Part names in the content types begin with a slash and the names in the zip do not:
        // "/xl/workbook.xml" becomes "xl/workbook.xml".
        const std::string name = std::string(node.attribute("PartName").value()).substr(1);
        EXPECT_TRUE(typed.insert(name).second) << name << " twice";
        EXPECT_EQ(parts.count(name), 1u) << name;
    }
    for (const auto& [name, data] : parts) {
        if (name.find("worksheets/sheet") != std::string::npos && name.find("_rels") == std::string::npos) {
            EXPECT_EQ(typed.count(name), 1u) << name;
        }
    }

    // The sheets, their relationships and their print areas, each once and in page order.
    auto workbook = ParseXmlPart(parts.at("xl/workbook.xml"));
    auto rels = ParseXmlPart(parts.at("xl/_rels/workbook.xml.rels"));
    std::map<std::string, std::string> targets;
    for (pugi::xml_node rel = rels->document_element().child("Relationship"); rel;
         rel = rel.next_sibling("Relationship")) {
        EXPECT_TRUE(targets.emplace(rel.attribute("Id").value(), rel.attribute("Target").value()).second);
    }
    int position = 0;
    for (pugi::xml_node sheet = workbook->document_element().child("sheets").child("sheet"); sheet;
         sheet = sheet.next_sibling("sheet"), ++position) {
        // The fixture's own two sheets come first, so page 1 stands at position 2 and the name is
        // the position less one.
        if (position >= 2) {
            ASSERT_EQ(std::string(sheet.attribute("name").value()), std::to_string(position - 1));
        }
        const auto target = targets.find(sheet.attribute("r:id").value());
        ASSERT_NE(target, targets.end()) << position;
        EXPECT_EQ(parts.count("xl/" + target->second), 1u) << target->second;
        // Taken out once used, so a second sheet with the same relationship id would not find it
        // and the test would stop.
        targets.erase(target);
    }
    EXPECT_EQ(position, kPages + 2);
    int areas = 0;
    for (pugi::xml_node name = workbook->document_element().child("definedNames").child("definedName"); name;
         name = name.next_sibling("definedName")) {
        // Names for the whole workbook have no localSheetId; the default of -1 keeps them out of
        // the count. Id 2 is page 1, whose area must read '1'!$A$1:$H$40, quoted because the sheet
        // name is a number.
        const int local = name.attribute("localSheetId").as_int(-1);
        if (local >= 2) {
            ++areas;
            ASSERT_EQ(std::string(name.text().get()), "'" + std::to_string(local - 1) + "'!$A$1:$H$40");
        }
    }
    EXPECT_EQ(areas, kPages);
}

TEST(Save, AWorkbookWithoutAFileMustBeNamedFirst)
{
    TempDir dir;
    // Imported text has no workbook file behind it, so the path is empty and Save has nowhere to
    // write; it must report that rather than choose a name or write over the text file.
    auto imported = Workbook::OpenText(dir.WriteFile("r.txt", "a\tb\n"));
    ASSERT_TRUE(imported);
    EXPECT_TRUE(imported->Path().empty());
    const Status status = imported->Save();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.GetError().kind, ErrorKind::Unsupported);
}

}  // namespace
}  // namespace fyllark::workbook
