/*
 * Pins down how template workbooks are found by name: the wildcard match, the stem of a name, the
 * choice of a template for a report, and the listing of a folder. The first tests work on plain
 * strings, while the listing tests put files into a temporary folder and read it back. The stem
 * rule feeds the choice, since a template belongs to a report when its stem is the report's name.
 * The workbook-name check then narrows both the choice and the listing, so that backup copies do
 * not count as templates.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sources/TemplateFiles.h"
#include "support/TempDir.h"

namespace fyllark::sources {
namespace {

using Names = std::vector<std::string>;

// The name becomes part of the generated test's name, so it has to be unique in the list and hold
// only letters, digits and underscores.
struct PatternCase {
    const char* name;
    std::string file;
    std::string pattern;
    bool matches;
};

class FilePattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(FilePattern, MatchesWithoutRegardToCase)
{
    EXPECT_EQ(MatchesFilePattern(GetParam().file, GetParam().pattern), GetParam().matches);
}

// A star may stand for nothing, which is why ".xls" fits "*.xl*", but the pattern must cover the
// whole name, so "*.ini" refuses "Mall.ini.bak". A question mark takes exactly one character:
// "a?.ini" accepts "ab.ini" and refuses "a.ini".
INSTANTIATE_TEST_SUITE_P(Names, FilePattern,
                         ::testing::Values(PatternCase{"Xlsx", "FBLTAY.xlsx", "*.xl*", true},
                                           PatternCase{"UpperCase", "REPORT.XLSX", "*.xl*", true},
                                           PatternCase{"OnlyTheExtension", ".xls", "*.xl*", true},
                                           PatternCase{"InTheMiddle", "a.xl.bak", "*.xl*", true},
                                           PatternCase{"NoDot", "axls", "*.xl*", false},
                                           PatternCase{"Ini", "Mall.INI", "*.ini", true},
                                           PatternCase{"IniMustEnd", "Mall.ini.bak", "*.ini", false},
                                           PatternCase{"SwedishLetters", "Ö.xlsx", "ö.*", true},
                                           PatternCase{"QuestionMark", "ab.ini", "a?.ini", true},
                                           PatternCase{"QuestionMarkIsOne", "a.ini", "a?.ini", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorkbookStem, IsTheNameBeforeTheLastXl)
{
    EXPECT_EQ(WorkbookStem("FBLTAY.xlsx"), "FBLTAY");
    // Two places hold ".xl" when case is ignored, and the later one decides, so the earlier ".XL"
    // stays in the stem.
    EXPECT_EQ(WorkbookStem("a.XL.b.Xlsm"), "a.XL.b");
    EXPECT_EQ(WorkbookStem(".xls"), "");
    EXPECT_EQ(WorkbookStem("plain"), "plain");
}

TEST(FindMatchingTemplate, TheLastNameWhoseStemIsTheReportWins)
{
    const Names names{"FBLTAY-old.xls", "FBLTAY.xls", "fbltay.XLSX", "FBLTAY.xlsm", "Old.FBLTAY.xls"};
    // Indexes 1 and 3 both have exactly the stem FBLTAY and the later one wins. Index 4 comes
    // after them but its stem is "Old.FBLTAY", which shows that the whole stem is compared and not
    // just its end.
    EXPECT_EQ(FindMatchingTemplate(names, "FBLTAY"), std::optional<std::size_t>(3));
    EXPECT_EQ(FindMatchingTemplate({"FBLTAY-old.xls", "Old.FBLTAY.xls"}, "FBLTAY"), std::nullopt);
    // An empty report name is no wildcard: it fits only a file whose stem is empty too, here
    // ".xls".
    EXPECT_EQ(FindMatchingTemplate({"A.xls", ".xls"}, ""), std::optional<std::size_t>(1));
    EXPECT_EQ(FindMatchingTemplate({"A.xls"}, ""), std::nullopt);
}

TEST(ListMatchingFiles, ListsFilesInNameOrderWithoutRegardToCase)
{
    testing::TempDir dir;
    dir.WriteFile("b.xlsx", "");
    dir.WriteFile("REPORT.XLSX", "");
    dir.WriteFile("A.xls", "");
    dir.WriteFile("a.ini", "");
    dir.WriteFile(".xls", "");
    // The folder's name fits the pattern, so its absence from the result shows that only files are
    // listed.
    std::filesystem::create_directory(dir.Path() / "folder.xls");
    const FileListing listing = ListMatchingFiles(dir.Path().string(), "*.xl*");
    EXPECT_FALSE(listing.failure);
    // Plain byte order would put "REPORT.XLSX" before "b.xlsx", as capitals have lower codes.
    // Ignoring case puts b before R.
    EXPECT_EQ(listing.names, (Names{".xls", "A.xls", "b.xlsx", "REPORT.XLSX"}));
}

TEST(TemplateWorkbooks, OnlyRealWorkbookNamesAreListedOrMatched)
{
    for (const char* name : {"FBLTAY.xls", "FBLTAY.XLSX", "fbltay.Xlsm", ".xls"}) {
        EXPECT_TRUE(IsWorkbookName(name)) << name;
    }
    for (const char* name : {"FBLTAY.xlsx.orig", "FBLTAY.xlsx~", "FBLTAY.xlsb", "FBLTAY.xl", "FBLTAY.xltx", "xlsx"}) {
        EXPECT_FALSE(IsWorkbookName(name)) << name;
    }
    // The two later names also have ".xlsx" after FBLTAY, so under the rule that the last one wins
    // they would displace index 0 if they were not first refused as workbook names.
    EXPECT_EQ(FindMatchingTemplate({"FBLTAY.xlsx", "FBLTAY.xlsx.orig", "FBLTAY.xlsx~"}, "FBLTAY"),
              std::optional<std::size_t>(0));
    EXPECT_EQ(FindMatchingTemplate({"FBLTAY.xlsx.orig"}, "FBLTAY"), std::nullopt);

    testing::TempDir dir;
    for (const char* name : {"FBLTAY.xlsx", "FBLTAY.xlsx.orig", "FBLTAY.xlsx~", "Kabel.XLSM", "Kabel.xlsm.bak"}) {
        dir.WriteFile(name, "");
    }
    const FileListing listing = ListTemplateWorkbooks(dir.Path().string());
    EXPECT_FALSE(listing.failure);
    EXPECT_EQ(listing.names, (Names{"FBLTAY.xlsx", "Kabel.XLSM"}));
}

TEST(ListMatchingFiles, AFolderThatCannotBeListedIsAFailure)
{
    testing::TempDir dir;
    const auto file = dir.WriteFile("not-a-folder", "");
    const FileListing listing = ListMatchingFiles(file.string(), "*.xl*");
    // Has to stop the test on failure, because the next lines reach into the failure object.
    ASSERT_TRUE(listing.failure);
    EXPECT_EQ(listing.failure->number, 75);
    EXPECT_NE(listing.failure->description.find(file.string()), std::string::npos);
    EXPECT_TRUE(listing.names.empty());
}

}  // namespace
}  // namespace fyllark::sources
