/*
 * Checks the insertion of a column into the preview of a connection table, which moves the data
 * rows one step to the right. A test prepares the CAD settings file and the report id, loads a
 * small report, scripts the answer to the question and then calls the adjustment directly or
 * through its command. The direct call with false asks when both the settings section and the
 * report id fit; the command asks regardless of them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/PreviewTable.h"
#include "shell/CommandIds.h"
#include "shell/MainFormFixture.h"

namespace fyllark::testing {
namespace {

using Rows = std::vector<std::string>;

class ConnectionTableTest : public MainFormTest {
protected:
    // KRETSDOK.INI in the Windows folder, with or without the section that asks for the repair.
    void CadSettings(bool withSection)
    {
        const auto windows = dir.Path() / "windows";
        // Writing the same file again replaces it, so a test can switch the section on and off
        // between loads. The form finds the folder through the windir variable set below.
        dir.WriteFile("windows/KRETSDOK.INI",
                      withSection ? "[CURREPORT]\r\nREPORT_ID=FBLTAY\r\n[CNCHSCR]\r\nX=1\r\n" : "[CURREPORT]\r\n");
        environment.values["windir"] = windows.string();
    }

    void LoadConnectionTable()
    {
        // Two rows per page and three data rows, so the second one, "x", carries the page end. It
        // is also the one row with text in field 0; the others begin with a tab and leave column 0
        // empty.
        UsePageTemplate(2, "A,B,C");
        LoadReport("%Plats\r\n\ta\tb\r\nx\tc\td\r\n\te\r\n");
        // Confirms the starting point, so that a later difference comes from the adjustment and
        // not from the load.
        ASSERT_EQ(Table(), (Rows{"L|Plats", "D||a|b", "D*|x|c|d", "D||e"}));
    }

    const platform::Message kQuestion{"Infoga kolumn i yttre förbindningstabell?", platform::MessageIcon::Question,
                                      platform::MessageButtons::YesNo, "Justera fel i exportfil"};
};

TEST_F(ConnectionTableTest, AfterARefreshTheConnectionTableIsShiftedRight)
{
    CadSettings(true);
    // Mixed case on purpose: the id is compared without regard to case.
    form->SetReportId("fBlTaY");
    LoadConnectionTable();
    dialogs.Answer(platform::MessageAnswer::Yes);
    form->AdjustConnectionTable(false);
    ASSERT_EQ(dialogs.messages, (std::vector<platform::Message>{kQuestion}));

    const preview::PreviewTable& table = form->fgPreView();
    // Cell by cell, "a" goes from column 1 to 2 and "x" from 0 to 1, while the location caption
    // stays in column 0.
    EXPECT_EQ(Table(), (Rows{"L|Plats", "D|||a|b", "D*||x|c|d", "D|||e"}));
    EXPECT_EQ(table.Text(1, 0), "Plats");
    EXPECT_TRUE(table.Text(1, 1).empty());
    EXPECT_EQ(table.Text(2, 2), "a");
    EXPECT_EQ(table.Text(3, 1), "x");  // a field 0 with text lands in column 1
    EXPECT_EQ(table.Text(3, 3), "d");
    // The captions start at column 1 again and decide the column count.
    ASSERT_EQ(table.ColCount(), 4);
    EXPECT_EQ(table.Text(0, 1), "A ");
    EXPECT_EQ(table.Text(0, 3), "C ");
    // The location row's colour must also cover the column that was added, not just the old ones.
    for (int col = 0; col < table.ColCount(); ++col) {
        EXPECT_EQ(table.Background(1, col), preview::LocationRowColor) << col;
    }
    EXPECT_EQ(table.Background(2, 0), preview::kStandardColor);
    // The automatic call leaves the old mark where the column took it.
    EXPECT_EQ(table.Picture(3, 1), preview::CellPicture::PageBreak);
    EXPECT_EQ(table.Background(3, 0), preview::PageEndColor);
}

TEST_F(ConnectionTableTest, OtherReportsOrMachinesAreLeftAlone)
{
    struct Case {
        bool section;
        const char* reportId;
    };
    // Each case lacks at least one of the two conditions: the first has the section but another
    // id, the second the id but no section, the third neither.
    const Case cases[] = {{true, "KABEL"}, {false, "FBLTAY"}, {false, ""}};
    for (const Case& c : cases) {
        CadSettings(c.section);
        form->SetReportId(c.reportId);
        LoadConnectionTable();
        form->AdjustConnectionTable(false);
        EXPECT_TRUE(dialogs.messages.empty()) << c.reportId;
        EXPECT_EQ(Table(), (Rows{"L|Plats", "D||a|b", "D*|x|c|d", "D||e"}));
    }
    // No Windows folder at all reads as no section.
    environment.values.clear();
    form->SetReportId("FBLTAY");
    form->AdjustConnectionTable(false);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ConnectionTableTest, TheCommandAlwaysAsksAndRedrawsTheMarks)
{
    // Neither condition holds here, a state in which the automatic call would stay silent.
    CadSettings(false);
    form->SetReportId("KABEL");
    LoadConnectionTable();
    // No leaves the table as loaded, so the same form can be used for the Yes below.
    dialogs.Answer(platform::MessageAnswer::No);
    form->ExecuteCommand(shell::commands::kAdjustConnectionTable);
    EXPECT_EQ(dialogs.messages, (std::vector<platform::Message>{kQuestion}));
    EXPECT_EQ(Table(), (Rows{"L|Plats", "D||a|b", "D*|x|c|d", "D||e"}));

    dialogs.Answer(platform::MessageAnswer::Yes);
    form->ExecuteCommand(shell::commands::kAdjustConnectionTable);
    EXPECT_EQ(Table(), (Rows{"L|Plats", "D|||a|b", "D*||x|c|d", "D|||e"}));
    const preview::PreviewTable& table = form->fgPreView();
    // Unlike after the automatic call, the mark is back in column 0 and the copy that moved with
    // the cells is gone from column 1.
    EXPECT_EQ(table.Picture(3, 0), preview::CellPicture::PageBreak);
    EXPECT_NE(table.Picture(3, 1), preview::CellPicture::PageBreak);
}

}  // namespace
}  // namespace fyllark::testing
