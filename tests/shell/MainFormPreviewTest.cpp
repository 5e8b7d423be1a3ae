/*
 * Feeds raw export bytes through the main form and compares the preview table, the progress calls
 * and the message boxes with what is expected. A table of cases covers the way from bytes to rows:
 * decoding, line ends, trimming, location lines, empty rows and the column count. The tests after
 * it cover long input, the edges of the read blocks, files that are missing or unreadable, and
 * what a load does to heading and widths. Settings are written before the load they should affect.
 * Row 0 is the heading, so a cleared preview still has one row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/PreviewTable.h"
#include "shell/MainFormFixture.h"
#include "shell/SettingKeys.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fyllark::testing {
namespace {

using Rows = std::vector<std::string>;
namespace keys = shell::settings;

// The rows are written as Table() returns them: "L|" and the name for a location, "D|" and the
// fields joined by "|" for data, with empty fields at the end left out. That is why "D||a" can
// stand in a table of four columns.
struct LoadCase {
    const char* name;
    std::string bytes;
    Rows rows;
    int colCount;
    const char* includeEmptyRows = nullptr;  // setting, when not the default
    const char* useSlashTwo = nullptr;
};

class LoadingRules : public MainFormTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadingRules, GiveTheTable)
{
    const LoadCase& c = GetParam();
    // Null leaves the setting unwritten, so that case runs on the form's default.
    if (c.includeEmptyRows) {
        Setting(keys::kIncludeEmptyRows, c.includeEmptyRows);
    }
    if (c.useSlashTwo) {
        Setting(keys::kUseSlashTwo, c.useSlashTwo);
    }
    LoadReport(c.bytes);
    EXPECT_EQ(Table(), c.rows);
    EXPECT_EQ(form->fgPreView().ColCount(), c.colCount);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Lines before the first "%" line or empty first field give no row but still count for the width:
// "a b", "c d e", "f" give no rows and 3 columns. With "/2" stripping on, "A/2/2" loses one ending
// and becomes "A/2", while "x/2y" keeps its inner one. Decoding is settled for the whole file: C5
// 80 alone would be valid UTF-8, but the E4 before "r" is not, so the pair is read as "Å€". A lone
// LF ends a line when the file has no CR LF.
INSTANTIATE_TEST_SUITE_P(
    Export, LoadingRules,
    ::testing::Values(
        LoadCase{"TitleAndHeaderLinesAreDroppedAndAnUnnamedLocationOpens",
                 "Kabellista\tProjekt\r\nPlats\tKabel\tTyp\r\n\t-W1\tEKK\r\n\t-W2\tFKK\r\n",
                 {"L|", "D||-W1|EKK", "D||-W2|FKK"},
                 3},
        LoadCase{"ALeadingLocationLineNamesRowOne", "%Plats 1\r\n\ta\r\n", {"L|Plats 1", "D||a"}, 2},
        LoadCase{"NoLocationAndNoEmptyFirstFieldLeavesItEmpty", "a\tb\r\nc\td\te\r\nf\r\n", {}, 3},
        LoadCase{"EmptyLinesBeforeTheFirstRowAreDroppedLaterOnesKept",
                 "\r\n\r\n\ta\r\n\r\n\tb\r\n",
                 {"L|", "D||a", "D|", "D||b"},
                 2},
        LoadCase{"EmptyRowsGoWhenTheSettingIsOff", "\r\n\ta\r\n \t \r\n\tb\r\n", {"D||a", "D||b"}, 2, "0"},
        LoadCase{"PercentSignsAreDeletedAndTabsStayInTheName", "%%A%B\r\n%  Plats\t2 %\r\n", {"L|AB", "L|Plats\t2"}, 2},
        LoadCase{"FieldsAreTrimmedOfSpacesOnly", "\t  x  \t\ty \r\n", {"L|", "D||x||y"}, 4},
        LoadCase{"ALongerLineWidensTheTable", "\ta\r\n\ta\tb\tc\r\n", {"L|", "D||a", "D||a|b|c"}, 4},
        LoadCase{"SlashTwoIsStrippedOnceOutsideColumnZero",
                 "%L/2\r\n/2\tX1/2\tA/2/2\t/2\tx/2y\r\n",
                 {"L|L/2", "D|/2|X1|A/2||x/2y"},
                 5,
                 nullptr,
                 "0"},
        LoadCase{"SlashTwoStaysByDefault", "%L\r\n\tX1/2\r\n", {"L|L", "D||X1/2"}, 2},
        LoadCase{"ALoneCrEndsALineAndALoneLfIsText",
                 "%A\r\tx\r\ty\n\tz\n\r\tw\r\n\tv\n",
                 {"L|A", "D||x", "D||y\n|z\n", "D||w", "D||v\n"},
                 3},
        LoadCase{"ALfInsideAFieldOfACrLfFileStaysInTheField",
                 "%Plats\n1\r\n\tEKK\n4x2,5\tkabel\r\n\tb\r\n",
                 {"L|Plats\n1", "D||EKK\n4x2,5|kabel", "D||b"},
                 3},
        LoadCase{"InAFileWithoutAnyCrLfEndsLines", "%A\n\tx\ty\n\n\tz", {"L|A", "D||x|y", "D|", "D||z"}, 3},
        LoadCase{"AnEmptyFileGivesOneColumn", "", {}, 1},
        LoadCase{"Windows1252BytesAreDecoded",
                 "%V\xE4rmecentral\r\n\t\xC5\x80\tN\xF6"
                 "dstopp\r\n",
                 {"L|Värmecentral", "D||Å€|Nödstopp"},
                 3},
        LoadCase{"AValidUtf8FileIsTakenAsUtf8", "%Värmecentral\r\n\tÅ€\r\n", {"L|Värmecentral", "D||Å€"}, 2},
        LoadCase{"AByteOrderMarkIsDropped", "\xEF\xBB\xBF%Plats\r\n\tä\r\n", {"L|Plats", "D||ä"}, 2},
        LoadCase{"OneStrayByteMakesTheWholeFileWindows1252", "%Å\r\n\t\xE4\r\n", {"L|Ã\xE2\x80\xA6", "D||ä"}, 2}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(MainFormTest, AHugeLineLosesNoField)
{
    std::string line = "\t" + std::string(3'000'000, 'x');
    // Field 0 is empty, field 1 holds the long text and "f0" lands in field 2, so "f19999" is
    // field 20001 and the width is 20002. The four rows are heading, location, long line and short
    // line.
    for (int i = 0; i < 20'000; ++i) {
        line += "\tf" + std::to_string(i);
    }
    LoadReport("%Plats\r\n" + line + "\r\n\tshort\r\n");
    const preview::PreviewTable& table = form->fgPreView();
    ASSERT_EQ(table.RowCount(), 4);
    EXPECT_EQ(table.ColCount(), 20'002);
    EXPECT_EQ(table.Text(2, 1), std::string(3'000'000, 'x'));
    EXPECT_EQ(table.Text(2, 20'001), "f19999");
    EXPECT_EQ(table.Text(3, 1), "short");
    EXPECT_TRUE(table.Text(3, 2).empty());
}

TEST_F(MainFormTest, ASequenceAcrossTheReadBlocksStaysUtf8)
{
    // The counting pass reads 1 MiB at a time: "Å" and a CR LF both straddle a block end.
    std::string bytes = "%Plats\r\n\t" + std::string((1 << 20) - 10, 'a') + "Å\r\n";
    // "%Plats", CR LF and the tab take 9 bytes, and the fill brings that to 2^20 - 1. The first
    // byte of "Å" is therefore the last of block one and its second byte opens block two.
    ASSERT_EQ(bytes.substr((1 << 20) - 1, 2), "Å");
    // The text appended next has 7 bytes before its final CR LF: tab, "b", CR LF, tab and the two
    // bytes of "Ö". Stopping 7 short of 2^21 - 1 puts that CR at the end of the second block and
    // the LF in the third.
    bytes.resize((1 << 21) - 1 - 7, 'b');
    bytes += "\tb\r\n\tÖ\r\n";
    ASSERT_EQ(bytes.substr((1 << 21) - 1, 2), "\r\n");
    LoadReport(bytes);
    const preview::PreviewTable& table = form->fgPreView();
    ASSERT_EQ(table.RowCount(), 5);
    EXPECT_TRUE(table.Text(2, 1).ends_with("aÅ"));
    EXPECT_EQ(table.Text(3, 1), "b");
    EXPECT_EQ(table.Text(4, 1), "Ö");
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"show", "range 0..4", "hide"}));
}

TEST_F(MainFormTest, ProgressShowsBetweenThePassesAndEndsOnTheLastLine)
{
    LoadReport("%A\r\n\tx\r\n\ty\r\n");
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"show", "range 0..3", "hide"}));
    // The maximum is the number of lines, but the value is the index of the last line, counted
    // from 0: three lines end on 2. The pane keeps both numbers after it is hidden.
    EXPECT_EQ(progress.lastValue, 2);
    const shell::ProgressPaneState& pane = form->ProgressPane();
    EXPECT_FALSE(pane.progressVisible);
    EXPECT_TRUE(pane.statusVisible);
    EXPECT_EQ(pane.maximum, 3);
    EXPECT_EQ(pane.value, 2);

    progress.calls.clear();
    LoadReport("");
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"show", "range 0..0", "hide"}));
    EXPECT_EQ(form->ProgressPane().value, 0);
}

TEST_F(MainFormTest, AMissingFileIsReportedAndLeavesAnEmptyPreview)
{
    LoadReport("%A\r\n\tx\r\n");
    const std::string path = (dir.Path() / "saknas.txt").string();
    SetBoxQuietly(shell::SelectionBox::KrdkDump, path);
    // The first load put rows in the table, so a row count of 1 afterwards shows that the failed
    // load cleared them.
    form->PreviewKrdkDump();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              (platform::Message{"Hittar ej filen " + path + ".", platform::MessageIcon::Information,
                                 platform::MessageButtons::Ok, "Fel"}));
    EXPECT_EQ(form->fgPreView().RowCount(), 1);
    EXPECT_EQ(form->LastLoad().status, preview::ExportLoadStatus::Missing);

    // A folder is no file either.
    SetBoxQuietly(shell::SelectionBox::KrdkDump, dir.Path().string());
    form->PreviewKrdkDump();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, "Hittar ej filen " + dir.Path().string() + ".");
}

TEST_F(MainFormTest, AnEmptyReportSelectionClearsSilently)
{
    LoadReport("%A\r\n\tx\r\n");
    SetBoxQuietly(shell::SelectionBox::KrdkDump, "");
    form->PreviewKrdkDump();
    EXPECT_EQ(form->fgPreView().RowCount(), 1);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(progress.calls.size(), 3u);  // only the first load showed progress
}

#ifndef _WIN32
TEST_F(MainFormTest, AFileThatCannotBeReadIsReported)
{
    const std::string fifo = (dir.Path() / "pipe.txt").string();
    // Opening a pipe that has no writer normally blocks, so this also checks that the form answers
    // with a message instead of hanging.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto locked = dir.WriteFile("locked.txt", "%A\r\n");
    ::chmod(locked.c_str(), 0);
    const bool root = ::geteuid() == 0;

    LoadReport("%A\r\n\tx\r\n");
    for (const std::string& path : {fifo, locked.string()}) {
        if (path == locked.string() && root) {
            continue;  // root reads anything
        }
        dialogs.messages.clear();
        SetBoxQuietly(shell::SelectionBox::KrdkDump, path);
        form->PreviewKrdkDump();
        ASSERT_EQ(dialogs.messages.size(), 1u) << path;
        EXPECT_EQ(dialogs.messages[0],
                  (platform::Message{"Kan ej läsa filen " + path + ".", platform::MessageIcon::Information,
                                     platform::MessageButtons::Ok, "Fel"}));
        EXPECT_EQ(form->fgPreView().RowCount(), 1);
        EXPECT_FALSE(form->ProgressPane().progressVisible);
    }
}
#endif

TEST_F(MainFormTest, SuppressPreviewLeavesTheTableAlone)
{
    LoadReport("%A\r\n\tx\r\n");
    form->SetSuppressPreview(true);
    SetBoxQuietly(shell::SelectionBox::KrdkDump, "");
    // With an empty selection this call would otherwise clear the table, as
    // AnEmptyReportSelectionClearsSilently shows.
    form->PreviewKrdkDump();
    EXPECT_EQ(Table(), (Rows{"L|A", "D||x"}));
}

TEST_F(MainFormTest, ALoadReplacesTheRowsAndKeepsTheHeading)
{
    UsePageTemplate(3, "A,B,C,D");
    LoadReport("%A\r\n\tx\ty\r\n");
    EXPECT_EQ(Table(), (Rows{"L|A", "D||x|y"}));
    // The heading keeps its captions; columns beyond the widest line go with theirs.
    EXPECT_EQ(form->fgPreView().ColCount(), 3);
    EXPECT_EQ(form->fgPreView().Text(0, 2), "B ");
    // Widening from three to four columns brings back column 3 without its old caption, because
    // that went when the first load narrowed the table. Column 2 was there throughout and keeps "B
    // ".
    LoadReport("\tp\tq\tr\r\n", "other.txt");
    EXPECT_EQ(Table(), (Rows{"L|", "D||p|q|r"}));
    EXPECT_EQ(form->fgPreView().Text(0, 2), "B ");
    EXPECT_TRUE(form->fgPreView().Text(0, 3).empty());
}

TEST_F(MainFormTest, ColumnsAreLaidOutAndLeftAligned)
{
    preview::PreviewTable& table = form->fgPreView();
    table.SetGridWidth(10'000);
    LoadReport("\ta\tb\tc\r\n");
    EXPECT_EQ(table.ColumnWidth(0), 800);
    EXPECT_EQ(table.ColumnWidth(1), 3067);  // (10000 - 800) / 3, to the nearest twip
    for (int col = 0; col < table.ColCount(); ++col) {
        EXPECT_EQ(table.Alignment(col), preview::ColumnAlignment::Left);
    }
    // A single column is not held to the 800 of a first column among several; it takes nearly the
    // whole grid width.
    table.SetColCount(1);
    form->LayoutPreviewColumns();
    EXPECT_EQ(table.ColumnWidth(0), 9880);
}

}  // namespace
}  // namespace fyllark::testing
