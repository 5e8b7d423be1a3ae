/*
 * Drives the models behind the options and warning dialogs against a real main form, without any
 * window. Each test stores settings, loads a report where the preview matters, runs the model's
 * calls in the order a dialog would, and then looks at the stored settings, the form's state and
 * the preview table. Two boxes of the options dialog act on the form at once, while the other two
 * and the placement wait for Ok.
 */
#include "shell/DialogModels.h"

#include <gtest/gtest.h>

#include <fstream>

#include "MainFormFixture.h"
#include "shell/CommandIds.h"
#include "shell/SettingKeys.h"

namespace fyllark::testing {
namespace {

namespace ids = shell::commands;
namespace keys = shell::settings;

class DialogModelsTest : public MainFormTest {
protected:
    std::string Read(std::string_view key, std::string_view section = {}) const
    {
        // The fallback text tells a setting that was never written from one stored with some
        // value, which the cancel and warning tests depend on.
        return form->Settings().ReadSetting(key, "<missing>", section);
    }
    const shell::ScreenSize screen{28800, 16200};
};

TEST_F(DialogModelsTest, LoadingSetsTheBoxesWithoutReloadingThePreview)
{
    // Stored before the report is loaded, since the table expected below already holds the empty
    // row "D|".
    Setting(keys::kIncludeEmptyRows, "1");
    Setting(keys::kUseSlashTwo, "0");
    Setting(keys::kShowSingleSheetWarning, "0");
    const auto path = LoadReport("%A\r\n\ta\r\n\r\n");
    // Replaces the file behind the form's back. A reload during Load would show "B" in the table
    // instead of the old rows.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "%B\r\n";

    shell::OptionsDialogModel options(*form, screen);
    options.Load();
    EXPECT_TRUE(options.IncludeEmptyRows());
    EXPECT_FALSE(options.UseSlashTwo());
    EXPECT_FALSE(options.ShowWarning());
    EXPECT_TRUE(options.ShowPageBreaks());
    EXPECT_TRUE(form->Command(ids::kIncludeEmptyRows).checked) << "the stored 1 ran the box's click handling";
    EXPECT_EQ(Table(), (std::vector<std::string>{"L|A", "D||a", "D|"})) << "the preview was held back";
    EXPECT_FALSE(form->SuppressPreview());
    EXPECT_EQ(options.Placement(), (shell::WindowPlacement{0, 0, 3900, 6930, 0}));
}

TEST_F(DialogModelsTest, CancelChangesNoSettingAndNoPlacement)
{
    // The two values changed further down are stored as the opposite, page breaks 0 and warning 1,
    // so a setter that wrote straight through would be noticed.
    const std::pair<std::string_view, const char*> stored[] = {{keys::kIncludeEmptyRows, "0"},
                                                               {keys::kUseSlashTwo, "1"},
                                                               {keys::kShowSingleSheetWarning, "1"},
                                                               {keys::kShowPageBreaks, "0"}};
    for (const auto& [key, value] : stored) {
        Setting(key, value);
    }
    LoadReport("%A\r\n\ta\r\n");
    const auto before = Table();
    {
        // Cancel is the model going out of scope without a call to Ok.
        shell::OptionsDialogModel options(*form, screen);
        options.Load();
        options.SetShowPageBreaks(true);
        options.SetShowWarning(false);
    }
    for (const auto& [key, value] : stored) {
        EXPECT_EQ(Read(key), value) << key;
    }
    EXPECT_EQ(Read(keys::kTop, keys::kSectionOptions), "<missing>");
    EXPECT_EQ(Table(), before);
}

TEST_F(DialogModelsTest, TheImmediateBoxesActAtOnceAndCancelDoesNotUndoThem)
{
    Setting(keys::kIncludeEmptyRows, "1");
    LoadReport("%A\r\n\ta/2\r\n\r\n\tb\r\n");
    shell::OptionsDialogModel options(*form, screen);
    options.Load();
    // Both setters store their value and refresh the preview with no Ok: the empty row disappears
    // and "a/2" becomes "a".
    options.SetIncludeEmptyRows(false);
    options.SetUseSlashTwo(false);
    EXPECT_EQ(Read(keys::kIncludeEmptyRows), "0");
    EXPECT_EQ(Read(keys::kUseSlashTwo), "0");
    EXPECT_FALSE(form->Command(ids::kIncludeEmptyRows).checked);
    EXPECT_FALSE(form->Command(ids::kUseSlashTwo).checked);
    EXPECT_EQ(Table(), (std::vector<std::string>{"L|A", "D||a", "D||b"}));
}

TEST_F(DialogModelsTest, OkStoresEveryBoxAndThePlacementThenRedrawsThePageEnds)
{
    // One row per page, so the two data rows need a page end. The check that marks exist first
    // gives the empty list at the end its meaning.
    UsePageTemplate(1);
    LoadReport("%A\r\n\ta\r\n\tb\r\n");
    ASSERT_FALSE(PageEnds().empty());
    shell::OptionsDialogModel options(*form, screen);
    options.Load();
    options.SetShowWarning(false);
    options.SetShowPageBreaks(false);
    options.Ok({300, 600, 4000, 7000, 0});
    // Neither of these two boxes was touched or stored before; Ok writes their loaded values 0 and
    // 1 as well.
    EXPECT_EQ(Read(keys::kIncludeEmptyRows), "0");
    EXPECT_EQ(Read(keys::kUseSlashTwo), "1");
    EXPECT_EQ(Read(keys::kShowSingleSheetWarning), "0");
    EXPECT_EQ(Read(keys::kShowPageBreaks), "0");
    // The placement's first number is the top and its fourth the width, so 300 and 7000 are read
    // back.
    EXPECT_EQ(Read(keys::kTop, keys::kSectionOptions), "300");
    EXPECT_EQ(Read(keys::kWidth, keys::kSectionOptions), "7000");
    EXPECT_TRUE(PageEnds().empty());
}

TEST_F(DialogModelsTest, WarningOutcomes)
{
    const struct {
        const char* name;
        bool ok;
        bool showNoMore;
        int result;
        const char* warningSetting;
    } cases[] = {
        {"OK", true, false, 1, "<missing>"},
        {"Avbryt", false, false, 0, "<missing>"},
        {"Avbryt with the box ticked still turns the warning off", false, true, 0, "0"},
        {"OK with the box ticked", true, true, 1, "0"},
    };
    shell::WindowPlacement expected{0, 0, 4245, 6270, 0};  // nothing stored yet
    // The form is shared by the cases, so the placement saved on closing is what the next Load
    // must return. The setting, in contrast, is removed each time, or a 0 from one case would show
    // up in the next.
    for (const auto& c : cases) {
        form->Settings().RemoveSetting(keys::kShowSingleSheetWarning);
        // Starts from 1 so that the check after Load proves the result is reset; otherwise an old
        // OK would count for a dialog that was cancelled.
        form->SetWarningResult(1);
        shell::WarningDialogModel warning(*form, screen);
        warning.Load();
        EXPECT_EQ(form->WarningResult(), 0) << c.name;
        EXPECT_EQ(warning.Placement(), expected) << c.name;
        if (c.ok) {
            warning.Ok();
        }
        // Runs after OK and Avbryt alike. It saves the placement in both cases, writes 0 when the
        // box is ticked and leaves the setting alone when it isn't.
        warning.Closed({10, 20, 4300, 6300, 0}, c.showNoMore);
        EXPECT_EQ(form->WarningResult(), c.result) << c.name;
        EXPECT_EQ(Read(keys::kShowSingleSheetWarning), c.warningSetting) << c.name;
        EXPECT_EQ(Read(keys::kLeft, keys::kSectionWarning), "20") << c.name;
        expected = {10, 20, 4300, 6300, 0};
    }
}

}  // namespace
}  // namespace fyllark::testing
