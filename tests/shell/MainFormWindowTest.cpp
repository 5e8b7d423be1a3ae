/*
 * Drives a main form against a window that records the calls it receives, and checks those calls
 * together with the stored settings, the command states and the loaded table. The fixture attaches
 * the window, a start log and the path of a defaults script before a test body runs, so tests
 * begin with a form that is attached but not yet loaded. Recorded calls pile up on the window,
 * which is why table-driven tests clear them before each case. Settings and form state also carry
 * over from one case to the next, so cases set or remove what they depend on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "MainFormFixture.h"
#include "RecordingWindowHost.h"
#include "shell/CommandIds.h"
#include "shell/SettingKeys.h"
#include "shell/Themes.h"
#include "support/FakeClock.h"

namespace fyllark::testing {
namespace {

namespace ids = shell::commands;
namespace keys = shell::settings;
using platform::MessageAnswer;

// A form attached to a recording window, with a start log in a folder of its own.
class MainFormWindowTest : public MainFormTest {
protected:
    // The log gets two folders, one for the program and one for state. The script path is only
    // named here: a test that wants a script writes Init.reg itself, and otherwise the form meets
    // a path with no file behind it.
    MainFormWindowTest()
        : log(true, clock, dir.Path() / "program", dir.Path() / "state"), defaultsScript(dir.Path() / "Init.reg")
    {
        std::filesystem::create_directories(dir.Path() / "program");
        form->AttachWindow(window, log, defaultsScript);
    }

    // Reads through the form's own settings. The default "<missing>" lets a test tell a key that
    // was never written from one stored with some other value.
    std::string Read(std::string_view key, std::string_view section = {}) const
    {
        return form->Settings().ReadSetting(key, "<missing>", section);
    }

    // The messages of the start log, without date and time.
    std::vector<std::string> LogMessages() const
    {
        std::vector<std::string> messages;
        std::istringstream lines(ReadFileBytes(log.ProgramFolderLog()));
        for (std::string line; std::getline(lines, line);) {
            // The tab is looked up before the carriage return is dropped. That is harmless, as
            // only the last character goes and the tab's position stays valid. A line of a time
            // stamp, a tab and "Restore Mainform\r" yields "Restore Mainform"; a line without a
            // tab is kept whole.
            const auto tab = line.find('\t');
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            messages.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
        }
        return messages;
    }

    // Must stay declared above the log: members are built in declaration order, and the log's
    // constructor is handed this clock.
    FakeClock clock;
    shell::StartLog log;
    std::filesystem::path defaultsScript;
    RecordingWindowHost window;
};

TEST_F(MainFormWindowTest, LoadRunsItsStepsInOrderAndTracesThem)
{
    Setting(keys::kLayout, "bars-as-left");
    form->Load();
    // The load's own lines, in order, around those of the operations it calls.
    const std::vector<std::string> own = {"Fetching data from KRETSDOK.INI", "Restore Mainform", "Refreshing files",
                                          "Mainform successfully loaded"};
    // Keeps repeats as well as order, so a step that is traced twice or out of turn makes the
    // comparison fail. Lines from the called operations are dropped here, but they still count for
    // the first and last line checks below.
    std::vector<std::string> logged;
    for (const std::string& message : LogMessages()) {
        if (std::find(own.begin(), own.end(), message) != own.end()) {
            logged.push_back(message);
        }
    }
    EXPECT_EQ(logged, own);
    EXPECT_EQ(LogMessages().front(), own.front());
    EXPECT_EQ(LogMessages().back(), own.back());
    // Nothing stored: the minimum size at the screen's corner; the default theme before the bars,
    // the saved layout after them.
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"place 0,0 5500x5500", "theme 2", "bars 6", "layout 'bars-as-left'"}));
    // The load stores the default theme it started, although no theme was set beforehand.
    EXPECT_EQ(Read(keys::kTheme), "2");
    EXPECT_FALSE(form->Command(ids::kShowReportView).enabled);
    EXPECT_TRUE(form->Command(ids::kShowFieldsView).enabled);
    EXPECT_FALSE(form->FieldsViewShown());
}

TEST_F(MainFormWindowTest, WithoutDebugModeLoadWritesNoLog)
{
    // Attaching again replaces the fixture's log with one whose debug flag is off. It is given the
    // same two folders, and both possible log paths are checked, so a write to the fallback place
    // would be noticed too.
    const shell::StartLog quiet(false, clock, dir.Path() / "program", dir.Path() / "state");
    form->AttachWindow(window, quiet, defaultsScript);
    form->Load();
    EXPECT_FALSE(std::filesystem::exists(quiet.ProgramFolderLog()));
    EXPECT_FALSE(std::filesystem::exists(quiet.FallbackLog()));
}

TEST_F(MainFormWindowTest, LoadChecksTheCleanupCommandsFromTheSettings)
{
    // With both settings absent, empty rows are off and slash two is on. A number other than zero
    // counts as on, as "2" and "-1" show, while text that is no number gives the same result as an
    // absent setting.
    const struct {
        const char* includeEmptyRows;
        const char* useSlashTwo;
        bool emptyRowsChecked;
        bool slashTwoChecked;
    } cases[] = {
        {nullptr, nullptr, false, true}, {"1", "0", true, false}, {"2", "-1", true, true},
        {"0", "1", false, true},         {"x", "x", false, true},  // not a number: the default
    };
    for (const auto& c : cases) {
        form->Settings().RemoveSetting(keys::kIncludeEmptyRows);
        form->Settings().RemoveSetting(keys::kUseSlashTwo);
        // This one pointer decides for both settings, so a row must give either both values or
        // neither.
        if (c.includeEmptyRows) {
            Setting(keys::kIncludeEmptyRows, c.includeEmptyRows);
            Setting(keys::kUseSlashTwo, c.useSlashTwo);
        }
        form->Load();
        EXPECT_EQ(form->Command(ids::kIncludeEmptyRows).checked, c.emptyRowsChecked) << c.includeEmptyRows;
        EXPECT_EQ(form->Command(ids::kUseSlashTwo).checked, c.slashTwoChecked) << c.useSlashTwo;
    }
}

TEST_F(MainFormWindowTest, LoadPadsTheSheetNumberToTheStoredWidth)
{
    // The number is padded with zeros but never cut: width 3 turns "1" into "001", while width 2
    // leaves "1234" alone. An empty number is filled as well, to "00" at width 2. Without a usable
    // width it becomes "0", and widths of 0 or below leave "7" as it is.
    const struct {
        const char* pageNoLen;
        const char* sheetNo;
        const char* expected;
    } cases[] = {{"3", "1", "001"}, {"2", "1234", "1234"}, {"2", "", "00"}, {nullptr, "", "0"},
                 {"0", "7", "7"},   {"-4", "7", "7"},      {"x", "", "0"}};
    // The first sheet number comes from the CAD settings file.
    environment.values["windir"] = (dir.Path() / "windows").string();
    for (const auto& c : cases) {
        form->Settings().RemoveSetting(keys::kPageNoLen);
        if (c.pageNoLen) {
            Setting(keys::kPageNoLen, c.pageNoLen);
        }
        // For an empty sheet number the REPORT_FIRST line is left out altogether, so those cases
        // test an absent key and not an empty value.
        dir.WriteFile("windows/KRETSDOK.INI",
                      std::string("[CURREPORT]\r\nREPORT_ID=X\r\n") +
                          (*c.sheetNo ? std::string("REPORT_FIRST=") + c.sheetNo + "\r\n" : ""));
        form->Load();
        EXPECT_EQ(form->cboSheetNo().text, c.expected) << c.pageNoLen << " " << c.sheetNo;
    }
}

TEST_F(MainFormWindowTest, AStoredThemeWithoutALookStartsTheDefault)
{
    // Numbers 5, 6 and 7 fall back to theme 2 just like a negative number or plain text, although
    // 6 is a number that a theme command does store.
    const struct {
        const char* stored;
        int started;
    } cases[] = {{"0", 0}, {"4", 4}, {"6", 2}, {"7", 2}, {"5", 2}, {"-1", 2}, {"blå", 2}};
    for (const auto& c : cases) {
        Setting(keys::kTheme, c.stored);
        window.calls.clear();
        form->Load();
        // Index 1 relies on the load placing the window first and on the calls having been cleared
        // for this case.
        EXPECT_EQ(window.calls.at(1), "theme " + std::to_string(c.started)) << c.stored;
        EXPECT_EQ(form->CurrentTheme(), c.started) << c.stored;
        EXPECT_EQ(form->ThemeBackColor(), shell::ThemeBackColorFor(c.started)) << c.stored;
    }
}

TEST_F(MainFormWindowTest, ThemeCommandsStoreTheirNumberAndCheckOnlyTheirItem)
{
    form->Load();
    for (const shell::Theme& theme : shell::Themes()) {
        EXPECT_FALSE(form->Command(theme.commandId).checked) << "no theme item is checked before the first choice";
    }
    // Chosen twice on purpose: the item must stay checked the second time, unlike the toggling
    // commands, which would go off again.
    form->ExecuteCommand(ids::kThemeOffice2007);
    form->ExecuteCommand(ids::kThemeOffice2007);
    EXPECT_EQ(Read(keys::kTheme), "6");
    EXPECT_EQ(window.calls.back(), "theme 6");
    for (const shell::Theme& theme : shell::Themes()) {
        EXPECT_EQ(form->Command(theme.commandId).checked, theme.commandId == ids::kThemeOffice2007) << theme.caption;
    }
    // The disabled header boxes and their labels follow the theme; the next start falls back.
    EXPECT_EQ(form->HeaderSlots()[0].background, shell::ThemeBackColorFor(6));
    // The stored "6" is read back here and gives theme 2, so the choice holds for the running form
    // but not across a load.
    form->Load();
    EXPECT_EQ(form->CurrentTheme(), 2);
}

TEST_F(MainFormWindowTest, EveryThemeLooksDifferent)
{
    const auto& themes = shell::Themes();
    // The inner loop starts one past the outer one, so each pair is compared once and no theme
    // with itself. Only the window colour is compared; two themes that share it fail even if the
    // rest of their looks differ.
    for (std::size_t a = 0; a < themes.size(); ++a) {
        for (std::size_t b = a + 1; b < themes.size(); ++b) {
            EXPECT_NE(themes[a].look.window, themes[b].look.window) << themes[a].caption << " " << themes[b].caption;
        }
    }
}

TEST_F(MainFormWindowTest, ViewSwitchesFollowTheTemplateState)
{
    // The column next is the state of the fields view command and previous that of the report view
    // command. The view being shown has its own command disabled and the other enabled, whether or
    // not the template is valid.
    const struct {
        bool templateInvalid;
        int command;
        bool fieldsView;
        bool generate;
        bool next;
        bool previous;
    } cases[] = {
        {false, ids::kShowFieldsView, true, true, false, true},
        {false, ids::kShowReportView, false, true, true, false},
        {true, ids::kShowFieldsView, true, false, false, true},
        {true, ids::kShowReportView, false, false, true, false},
    };
    for (const auto& c : cases) {
        form->SetTemplateInvalid(c.templateInvalid);
        // Puts the generate command in the state that fits the template before the view is
        // switched. The expected value is the same afterwards, so a switch that enabled it for an
        // invalid template would fail.
        form->SetCommandEnabled(ids::kGenerateWorkbook, !c.templateInvalid);
        form->ExecuteCommand(c.command);
        EXPECT_EQ(form->FieldsViewShown(), c.fieldsView) << c.command;
        EXPECT_EQ(form->Command(ids::kGenerateWorkbook).enabled, c.generate) << c.command << c.templateInvalid;
        EXPECT_EQ(form->Command(ids::kShowFieldsView).enabled, c.next) << c.command;
        EXPECT_EQ(form->Command(ids::kShowReportView).enabled, c.previous) << c.command;
    }
}

TEST_F(MainFormWindowTest, EmptyRowsToggleReloadsWhenOnAndCleansUpWhenOff)
{
    Setting(keys::kIncludeEmptyRows, "1");
    const auto path = LoadReport("%A\r\n\ta\r\n\r\n\tb\r\n");
    ASSERT_EQ(Table(), (std::vector<std::string>{"L|A", "D||a", "D|", "D||b"}));
    // The setting was written directly, which does not touch the menu item. The item has to be
    // checked first, or the command below would turn the option on instead of off.
    form->SetCommandChecked(ids::kIncludeEmptyRows, true);

    // Off: the loaded table loses its empty rows; the file is not read again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "%B\r\n\tc\r\n\r\n";
    form->ExecuteCommand(ids::kIncludeEmptyRows);
    EXPECT_FALSE(form->Command(ids::kIncludeEmptyRows).checked);
    EXPECT_EQ(Read(keys::kIncludeEmptyRows), "0");
    EXPECT_EQ(Table(), (std::vector<std::string>{"L|A", "D||a", "D||b"}));

    // On: the file is loaded again, empty rows included.
    form->ExecuteCommand(ids::kIncludeEmptyRows);
    EXPECT_TRUE(form->Command(ids::kIncludeEmptyRows).checked);
    EXPECT_EQ(Read(keys::kIncludeEmptyRows), "1");
    EXPECT_EQ(Table(), (std::vector<std::string>{"L|B", "D||c", "D|"}));
}

TEST_F(MainFormWindowTest, SlashTwoToggleStripsWhenOffAndReloadsWhenOn)
{
    const auto path = LoadReport("%A\r\n\tX1/2\r\n");
    // Starts from the checked state so that the first run turns the option off. "X1/2" then
    // becomes "X1" in the table, and the cut part can come back only by loading the report again.
    form->SetCommandChecked(ids::kUseSlashTwo, true);
    form->ExecuteCommand(ids::kUseSlashTwo);
    EXPECT_EQ(Read(keys::kUseSlashTwo), "0");
    EXPECT_EQ(Table(), (std::vector<std::string>{"L|A", "D||X1"}));
    form->ExecuteCommand(ids::kUseSlashTwo);
    EXPECT_EQ(Read(keys::kUseSlashTwo), "1");
    EXPECT_EQ(Table(), (std::vector<std::string>{"L|A", "D||X1/2"}));
}

TEST_F(MainFormWindowTest, RemovingEmptyRowsRedrawsThePageEnds)
{
    Setting(keys::kIncludeEmptyRows, "1");
    // Two data rows fill a page, and the star marks the row that ends one; the label row does not
    // count. With the empty row the ends are that row and c. Without it they move to b, and c
    // loses its star because its page is not full.
    UsePageTemplate(2);
    LoadReport("%A\r\n\ta\r\n\r\n\tb\r\n\tc\r\n");
    ASSERT_EQ(Table(), (std::vector<std::string>{"L|A", "D||a", "D*|", "D||b", "D*||c"}));
    form->SetIncludeEmptyRows(false);
    EXPECT_EQ(Table(), (std::vector<std::string>{"L|A", "D||a", "D*||b", "D||c"}));
}

TEST_F(MainFormWindowTest, SingleSheetToggleIsStoredButNotReadBack)
{
    Setting(keys::kSingleSheet, "1");
    form->Load();
    EXPECT_FALSE(form->Command(ids::kSingleSheet).checked);
    // The item was left unchecked by the load despite the stored "1", so this first run turns it
    // on and stores "1" again.
    form->ExecuteCommand(ids::kSingleSheet);
    EXPECT_TRUE(form->Command(ids::kSingleSheet).checked);
    EXPECT_EQ(Read(keys::kSingleSheet), "1");
    form->ExecuteCommand(ids::kSingleSheet);
    EXPECT_EQ(Read(keys::kSingleSheet), "0");
}

TEST_F(MainFormWindowTest, CommandsThatNeedTheWindowReachIt)
{
    // An empty list means the command must not reach the window at all. The last row is such a
    // case, so the record is still empty when the warning check after the loop compares it without
    // clearing.
    const struct {
        int id;
        std::vector<std::string> calls;
    } cases[] = {
        {ids::kExit, {"close"}},  {ids::kOptions, {"options"}},
        {ids::kAbout, {"about"}}, {ids::kSelectAll, {}},
        {ids::kPaste, {}},        {12345, {}},
    };
    for (const auto& c : cases) {
        window.calls.clear();
        form->ExecuteCommand(c.id);
        EXPECT_EQ(window.calls, c.calls) << c.id;
    }
    // Begins with a result other than 0, so that the 0 expected below must come from showing the
    // dialog and not from a leftover value.
    form->SetWarningResult(1);
    form->ShowWarningDialog();
    EXPECT_EQ(window.calls, std::vector<std::string>{"warning"});
    EXPECT_EQ(form->WarningResult(), 0) << "a dialog that does not say OK stops the generation";
}

TEST_F(MainFormWindowTest, CloseStoresPlacementLastFilesAndLayout)
{
    // A minimised window is restored first and stored as 0, so the minimised state is not kept. A
    // maximised one is stored as 2 without a restore call.
    const struct {
        int state;
        int stored;
        bool restored;
    } cases[] = {
        {shell::kWindowNormal, 0, false}, {shell::kWindowMinimised, 0, true}, {shell::kWindowMaximised, 2, false}};
    for (const auto& c : cases) {
        window.calls.clear();
        // The order is top, left, height, width, state, as the values read back below show: 7000
        // is the height and 9000 the width.
        window.placement = {120, 240, 7000, 9000, c.state};
        form->SetBoxText(shell::SelectionBox::KrdkDump, "/r/krdk_report.txt");
        form->SetBoxText(shell::SelectionBox::RdsDir, "/mallar");
        form->Close();
        EXPECT_EQ(window.calls, c.restored ? std::vector<std::string>{"restore"} : std::vector<std::string>{});
        EXPECT_EQ(Read(keys::kWinState, keys::kSectionMain), std::to_string(c.stored));
        EXPECT_EQ(Read(keys::kWinState), std::to_string(c.stored));
        EXPECT_EQ(Read(keys::kTop, keys::kSectionMain), "120");
        EXPECT_EQ(Read(keys::kLeft, keys::kSectionMain), "240");
        EXPECT_EQ(Read(keys::kWidth), "9000");
        EXPECT_EQ(Read(keys::kHeight), "7000");
        EXPECT_EQ(Read(keys::kLastKrdkDmp), "/r/krdk_report.txt");
        EXPECT_EQ(Read(keys::kLastRdsDir), "/mallar");
        EXPECT_EQ(Read(keys::kLayout), "saved-layout");
    }
}

TEST_F(MainFormWindowTest, RestoreDefaultsAnsweredNoOrWithoutScriptChangesNothing)
{
    Setting(keys::kLayout, "mine");
    Setting(keys::kTheme, "4");
    dialogs.Answer(MessageAnswer::No);
    form->ExecuteCommand(ids::kRestoreDefaults);
    dialogs.Answer(MessageAnswer::Yes);
    form->ExecuteCommand(ids::kRestoreDefaults);  // no Init.reg beside the program
    // One question per run and nothing more: a missing script is passed over without a message,
    // even after the answer Yes.
    ASSERT_EQ(dialogs.messages.size(), 2U);
    EXPECT_EQ(dialogs.messages[0],
              (platform::Message{"Ska programmets färger och menyer återställas till standardutseendet?",
                                 platform::MessageIcon::Question, platform::MessageButtons::YesNo, "Återställning"}));
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(Read(keys::kLayout), "mine");
    EXPECT_EQ(Read(keys::kTheme), "4");
    EXPECT_EQ(Read(keys::kLastKrdkDmp), "<missing>") << "the window was not closed";
}

TEST_F(MainFormWindowTest, RestoreDefaultsClosesImportsAndCreatesTheWindowAgain)
{
    // Gives the theme a value other than the "4" set next, so reading "2" at the end proves that
    // the import took place after the old value was stored.
    dir.WriteFile("Init.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark]\r\n\"Theme\"=\"2\"\r\n");
    Setting(keys::kTheme, "4");
    form->SetBoxText(shell::SelectionBox::KrdkDump, "/r/a.txt");
    const std::size_t before = dialogs.messages.size();  // the box's own handling may have spoken
    dialogs.Answer(MessageAnswer::Yes);
    form->ExecuteCommand(ids::kRestoreDefaults);
    EXPECT_EQ(window.calls, std::vector<std::string>{"recreate"});
    EXPECT_EQ(Read(keys::kLastKrdkDmp), "/r/a.txt") << "the close sequence ran first";
    EXPECT_EQ(Read(keys::kLayout), "<missing>") << "the saved layout is removed after the close saved it";
    EXPECT_EQ(Read(keys::kTheme), "2");
    EXPECT_EQ(dialogs.messages.size(), before + 1) << "only the question";
}

TEST_F(MainFormWindowTest, ABrokenDefaultsScriptIsReported)
{
    dir.WriteFile("Init.reg", "not a registry script");
    Setting(keys::kTheme, "4");
    dialogs.Answer(MessageAnswer::Yes);
    form->ExecuteCommand(ids::kRestoreDefaults);
    ASSERT_EQ(dialogs.messages.size(), 2U);
    EXPECT_EQ(dialogs.messages[1].icon, platform::MessageIcon::Exclamation);
    EXPECT_NE(dialogs.messages[1].text.find("Init.reg"), std::string::npos);
    EXPECT_EQ(Read(keys::kTheme), "4");
    // The window is created again even though the import failed; the error is reported with the
    // script's name, and the stored theme stays as it was.
    EXPECT_EQ(window.calls, std::vector<std::string>{"recreate"});
}

TEST_F(MainFormWindowTest, LayoutKeepsTheMinimumSizeAndMovesTheSecondColumn)
{
    // A window side below 5500 is raised to 5500 while the other side is kept. The field width is
    // half of what remains of the free width after 4365: (13035 - 4365) / 2 = 4335. The second and
    // third rows give 567.5 and 568.5, and both round to 568.
    const struct {
        std::int32_t windowWidth;
        std::int32_t windowHeight;
        const char* resize;
        shell::TwipsRect free;
        std::int32_t fieldWidth;
    } cases[] = {
        {13275, 12900, nullptr, {0, 900, 13035, 11910}, 4335},
        {4000, 9000, "resize 5500x9000", {0, 900, 5500, 8000}, 568},  // 567.5: halves go to the even one
        {9000, 3000, "resize 9000x5500", {0, 900, 5502, 8000}, 568},  // 568.5
    };
    for (const auto& c : cases) {
        window.calls.clear();
        window.placement = {0, 0, c.windowHeight, c.windowWidth, 0};
        // The free area is set by hand and does not follow the window size or the resize call,
        // which lets the rows choose widths that land on a half.
        window.freeClient = c.free;
        form->LayoutMainWindow();
        EXPECT_EQ(window.calls, c.resize ? std::vector<std::string>{c.resize} : std::vector<std::string>{});
        const shell::MainLayout& layout = form->Layout();
        EXPECT_EQ(layout.frame, c.free);
        EXPECT_EQ(layout.gridWidth, c.free.Width() - 240);
        EXPECT_EQ(layout.gridHeight, c.free.Height() - 240);
        EXPECT_EQ(form->fgPreView().GridWidth(), c.free.Width() - 240);
        // Two columns of 15 fields: tops run from 300 to 5340, and field 15 starts again at 300.
        // The second column moves with the field width; at 4335 its labels begin at 6990 and its
        // boxes at 8585, which leaves 115 free at the right edge.
        for (int i = 0; i < 30; ++i) {
            const shell::FieldGeometry& field = layout.fields[static_cast<std::size_t>(i)];
            EXPECT_EQ(field.textWidth, c.fieldWidth);
            EXPECT_EQ(field.top, 300 + 360 * (i % 15));
            EXPECT_EQ(field.labelLeft, i < 15 ? 240 : c.fieldWidth + 2655) << i;
            EXPECT_EQ(field.textLeft, i < 15 ? 1920 : c.fieldWidth + 2655 + 1595) << i;
        }
    }
}

TEST_F(MainFormWindowTest, OpenReportSelectsTheNamedFile)
{
    form->SetBoxEntries(shell::SelectionBox::KrdkDump, {"/r/b.txt"});
    // A name not yet in the list is added, here ahead of the existing entry. The second call names
    // a file already listed, which must be selected without a duplicate.
    form->OpenReport("/r/a.txt");
    form->OpenReport("/r/b.txt");
    EXPECT_EQ(form->cboKrdkDump().entries, (std::vector<std::string>{"/r/a.txt", "/r/b.txt"}));
    EXPECT_EQ(form->cboKrdkDump().text, "/r/b.txt");
}

TEST(ThemeNames, OnlyLabelsFramesAndCheckBoxesFollowTheTheme)
{
    // The preview grid follows the theme while "fg_x" does not, so the letters "fg" alone do not
    // decide it. An empty name counts as following.
    const struct {
        const char* name;
        bool follows;
    } cases[] = {{"lblTitle", true},    {"fraFiles", true},  {"chkShowNoMore", true}, {"cmdOK", false},
                 {"CmdSysInfo", false}, {"txtField", false}, {"imgIcon", false},      {"cboRdsDir", false},
                 {"fg_x", false},       {"fgPreView", true}, {"staBar", false},       {"", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(shell::FollowsTheme(c.name), c.follows) << c.name;
    }
}

}  // namespace
}  // namespace fyllark::testing
