/*
 * Checks how the current report is picked out of a section's "KEY=value" entries, how its first
 * sheet number is turned into a list of zero-padded spellings, and where the settings file is
 * looked for. The first two are table-driven, with one generated test per row, so a failing row is
 * reported by name and does not hide the others. The third uses a fake environment.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sources/CurrentReport.h"
#include "support/FakeEnvironment.h"

namespace fyllark::sources {
namespace {

using Entries = std::vector<std::string>;

struct ReportCase {
    // Becomes part of the generated test's name, so it has to be unique in its table and made of
    // letters and digits.
    const char* name;
    Entries entries;
    bool sectionFound;
    // Optional because a missing id and an empty one are different results; for firstSheet both
    // are the empty string.
    std::optional<std::string> reportId;
    std::string firstSheet;
};

class CurrentReportParse : public ::testing::TestWithParam<ReportCase> {};

TEST_P(CurrentReportParse, TakesTheTwoKeys)
{
    const ReportCase& c = GetParam();
    // The section counts as found as soon as it has an entry, even one that is neither key nor has
    // an equals sign.
    const CurrentReport report = ParseCurrentReport(c.entries);
    EXPECT_EQ(report.sectionFound, c.sectionFound);
    EXPECT_EQ(report.reportId, c.reportId);
    EXPECT_EQ(report.firstSheet, c.firstSheet);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, CurrentReportParse,
    ::testing::Values(ReportCase{"BothKeys", {"REPORT_ID=FBLTAY", "REPORT_FIRST=12"}, true, "FBLTAY", "12"},
                      ReportCase{"KeyInLowerCase", {"report_id=ABC"}, true, "ABC", ""},
                      ReportCase{"ValueEndsAtTheSecondEquals", {"REPORT_ID=A=B"}, true, "A", ""},
                      ReportCase{"ValueIsNotTrimmed", {"REPORT_ID= X "}, true, " X ", ""},
                      ReportCase{"EntryWithoutEqualsIsSkipped", {"REPORT_ID", "OTHER=1"}, true, std::nullopt, ""},
                      ReportCase{"TheLaterOfTwoWins", {"REPORT_ID=ONE", "Report_Id=TWO"}, true, "TWO", ""},
                      ReportCase{"AnEmptyIdIsStillAnId", {"REPORT_ID="}, true, "", ""},
                      ReportCase{"NoEntries", {}, false, std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SheetCase {
    const char* name;
    std::string first;
    Entries entries;
};

class SheetNumbers : public ::testing::TestWithParam<SheetCase> {};

// The list starts with the text as given and adds one zero at a time until six characters are
// reached. "12" gives five entries, an empty text seven, and a text already longer than six gives
// none.
TEST_P(SheetNumbers, ArePaddedUpToSixCharacters)
{
    EXPECT_EQ(SheetNumberEntries(GetParam().first), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    FirstSheets, SheetNumbers,
    ::testing::Values(SheetCase{"OneDigit", "1", {"1", "01", "001", "0001", "00001", "000001"}},
                      SheetCase{"TwoDigits", "12", {"12", "012", "0012", "00012", "000012"}},
                      SheetCase{"Empty", "", {"", "0", "00", "000", "0000", "00000", "000000"}},
                      SheetCase{"SixCharacters", "000123", {"000123"}}, SheetCase{"SevenCharacters", "1234567", {}},
                      // Counted in characters: "Å1" is two, so five entries.
                      SheetCase{"NonAsciiCountsOnce", "Å1", {"Å1", "0Å1", "00Å1", "000Å1", "0000Å1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CadSettingsPath, FollowsWindirOrTheRootOfTheDrive)
{
    testing::FakeEnvironment env;
    // Without the variable the path begins with a backslash, which Windows takes as the root of
    // the current drive.
    EXPECT_EQ(CadSettingsPath(env), "\\KRETSDOK.INI");
    env.values["windir"] = "C:\\WINDOWS";
    EXPECT_EQ(CadSettingsPath(env), "C:\\WINDOWS\\KRETSDOK.INI");
}

}  // namespace
}  // namespace fyllark::sources
