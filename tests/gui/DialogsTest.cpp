/*
 * Exercises the about, warning and options dialogs and the program session with simulated clicks
 * and keys, then checks what reached the form, the settings and the launcher. The warning and
 * options dialogs work on a dialog model built over the fixture's form, so a click travels from
 * widget to model to form and ends as a stored setting that the test reads back. Dialogs are shown
 * before they get input, and their visibility afterwards tells whether the input closed them. The
 * session test builds its own form and window instead, over a registry folder of its own.
 */
#include "shell/widgets/Dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/MemoryRegistry.h"
#include "shell/CommandIds.h"
#include "shell/MainFormFixture.h"
#include "shell/SettingKeys.h"
#include "shell/widgets/ProgramSession.h"

namespace fyllark::testing {
namespace {

namespace keys = shell::settings;
using namespace shell::widgets;

// The build data the dialog and session tests share. The about box joins all three numbers to
// "Version 2.0.1", while the subject of its mail link carries the first two, "2.0".
shell::ProgramInfo Info()
{
    shell::ProgramInfo info;
    info.major = 2;
    info.minor = 0;
    info.revision = 1;
    info.copyright = "© 2026 Berg & Son AB";
    info.mail = "fyllark@example.se";
    info.web = "https://example.se/fyllark";
    return info;
}

class DialogsTest : public MainFormTest {
protected:
    // The fallback text tells a setting that was never written apart from one stored as "0" or as
    // empty text.
    std::string Read(std::string_view key) const { return form->Settings().ReadSetting(key, "<missing>"); }
    // Stays empty, so the system information button finds no program to start and the about box
    // has to report that instead.
    platform::MemoryRegistry machine;
};

TEST_F(DialogsTest, AboutBoxShowsTheBuildAndOpensItsLinks)
{
    // The theme colour holds red in its lowest byte: 0xF8E4D8 is red D8, green E4, blue F8, the
    // order the palette check below spells out.
    AboutDialog about(Info(), {machine, launcher, dialogs}, QIcon(), 0xF8E4D8, nullptr);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Om Fyllark"));
    EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text(), QStringLiteral("Version 2.0.1"));
    EXPECT_EQ(about.findChild<QLabel*>("lblTitle")->text(), QStringLiteral("Fyllark"));
    EXPECT_EQ(about.lblCopyright->text(), QStringLiteral("© 2026 Berg & Son AB"));
    EXPECT_EQ(about.lblCopyright->textFormat(), Qt::PlainText);
    // Labels, not buttons, follow the theme.
    EXPECT_EQ(about.lblCopyright->palette().color(QPalette::Window), QColor(0xD8, 0xE4, 0xF8));
    EXPECT_TRUE(about.lblCopyright->autoFillBackground());
    EXPECT_FALSE(about.findChild<QPushButton*>("cmdOK")->autoFillBackground());
    EXPECT_FALSE(about.findChild<QLabel*>("imgLogo")->autoFillBackground());

    about.show();
    QTest::mouseClick(about.lblMail, Qt::LeftButton);
    QTest::mouseClick(about.lblWww, Qt::LeftButton);
    EXPECT_EQ(launcher.openedDocuments,
              (std::vector<std::string>{"mailto:fyllark@example.se?subject=Fyllark%20-%20Version%202.0",
                                        "https://example.se/fyllark"}));
    QTest::mouseClick(about.findChild<QPushButton*>("cmdSysInfo"), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0].text, "System Information Is Unavailable At This Time");
    EXPECT_TRUE(about.isVisible());
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
}

// Enter counts as cancel here although OK is a button of the dialog: the form's result is 1 after
// a click on OK and 0 after Enter or Escape. Ticking the box is stored even when the dialog is
// cancelled.
TEST_F(DialogsTest, WarningEnterCancelsAndTheBoxStillTurnsTheWarningOff)
{
    const struct {
        const char* name;
        Qt::Key key;  // Qt::Key_unknown: click OK
        bool showNoMore;
        int result;
        const char* setting;
    } cases[] = {
        {"Enter", Qt::Key_Return, false, 0, "<missing>"},
        {"Escape with the box ticked", Qt::Key_Escape, true, 0, "0"},
        {"OK", Qt::Key_unknown, false, 1, "<missing>"},
    };
    for (const auto& c : cases) {
        // The cases share one form, so a "0" left by the Escape case would otherwise show up as
        // the setting of the OK case.
        form->Settings().RemoveSetting(keys::kShowSingleSheetWarning);
        shell::WarningDialogModel model(*form, {28800, 16200});
        WarningDialog dialog(model, nullptr);
        dialog.show();
        dialog.chkShowNoMore->setChecked(c.showNoMore);
        if (c.key == Qt::Key_unknown) {
            QTest::mouseClick(dialog.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        } else {
            QTest::keyClick(&dialog, c.key);
        }
        EXPECT_FALSE(dialog.isVisible()) << c.name;
        EXPECT_EQ(form->WarningResult(), c.result) << c.name;
        EXPECT_EQ(Read(keys::kShowSingleSheetWarning), c.setting) << c.name;
    }
}

// The two boxes differ in when they take effect. Empty rows change the form, the setting and the
// change count on the click itself; page breaks wait for OK. The page break box starts ticked, so
// one click and OK store "0".
TEST_F(DialogsTest, OptionsBoxesReachTheFormAtOnceOrOnOk)
{
    LoadReport("%A\r\n\ta\r\n\r\n");
    shell::OptionsDialogModel model(*form, {28800, 16200});
    int changes = 0;
    OptionsDialog dialog(
        model, [&] { ++changes; }, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Alternativ"));
    EXPECT_TRUE(dialog.chkUseSlashTwo->isChecked());
    EXPECT_FALSE(dialog.chkIncludeEmptyRows->isChecked());
    dialog.show();
    // On the box itself, not beside its caption.
    const auto onBox = [](QWidget* box) { return QPoint(6, box->height() / 2); };
    QTest::mouseClick(dialog.chkIncludeEmptyRows, Qt::LeftButton, {}, onBox(dialog.chkIncludeEmptyRows));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(form->Command(shell::commands::kIncludeEmptyRows).checked);
    EXPECT_EQ(Read(keys::kIncludeEmptyRows), "1");
    QTest::mouseClick(dialog.chkPageBreak, Qt::LeftButton, {}, onBox(dialog.chkPageBreak));
    EXPECT_EQ(Read(keys::kShowPageBreaks), "<missing>") << "stored only on OK";
    QTest::mouseClick(dialog.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    EXPECT_EQ(Read(keys::kShowPageBreaks), "0");
    EXPECT_FALSE(dialog.isVisible());
}

// Placements are stored in twips, 15 to the pixel: top 95 becomes 1425, left 140 becomes 2100,
// height 330 becomes 4950 and width 520 becomes 7800. Repeating the start shows that the rectangle
// neither drifts on screen nor changes in the settings.
TEST_F(DialogsTest, BothDialogsComeBackWhereTheyWereClosed)
{
    const shell::ScreenSize screen{28800, 16200};
    const QRect closed(140, 95, 520, 330);
    for (const std::string_view name : {shell::kOptionsWindowName, shell::kWarningWindowName}) {
        const std::string section = shell::PlacementSection(name);
        // Without a stored top the first start has no complete placement to restore, whatever an
        // earlier dialog left behind.
        form->Settings().RemoveSetting(keys::kTop, section);
        std::vector<std::string> stored;
        for (int start = 0; start < 3; ++start) {
            shell::OptionsDialogModel options(*form, screen);
            shell::WarningDialogModel warning(*form, screen);
            std::unique_ptr<QDialog> dialog;
            if (name == shell::kOptionsWindowName) {
                dialog = std::make_unique<OptionsDialog>(options, nullptr, nullptr);
            } else {
                dialog = std::make_unique<WarningDialog>(warning, nullptr);
            }
            dialog->show();
            if (start == 0) {
                dialog->setGeometry(closed);  // where the user puts it
            } else {
                // Later starts set no geometry themselves, so a match can come only from the
                // stored placement.
                EXPECT_EQ(dialog->geometry(), closed) << name << ", start " << start;
            }
            QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
            std::vector<std::string> values;
            for (const std::string_view key : {keys::kTop, keys::kLeft, keys::kHeight, keys::kWidth}) {
                values.push_back(form->Settings().ReadSetting(key, "<missing>", section));
            }
            if (start == 0) {
                stored = values;
                EXPECT_EQ(values, (std::vector<std::string>{"1425", "2100", "4950", "7800"})) << name;
            }
            EXPECT_EQ(values, stored) << name << ", start " << start;
        }
    }
}

// The session starts on an empty registry with theme 2, and the script holds theme 3, so the final
// theme shows that the new form read the script's values.
TEST(ProgramSession, RestoreDefaultsReplacesTheWindowWithOneLoadedFromTheScript)
{
    TempDir dir;
    const QByteArray before = qgetenv("FYLLARK_REGISTRY_DIR");
    // Set before the session is created, so that its settings go to the temporary folder.
    qputenv("FYLLARK_REGISTRY_DIR", QByteArray::fromStdString((dir.Path() / "registry").string()));
    const auto script =
        dir.WriteFile("Init.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark]\r\n\"Theme\"=\"3\"\r\n");
    {
        ProgramSession session(Info(), std::nullopt, script);
        session.Start();
        // The guarded pointer turns null when the window is destroyed, which lets the test see
        // that the old one is gone without touching freed memory.
        const QPointer<MainWindow> first = session.Window();
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(session.Form()->CurrentTheme(), 2);
        // Queued before the command runs, because the confirmation box is modal and holds up
        // ExecuteCommand until it is answered. The timer fires inside the box's own event loop and
        // presses Yes there.
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Återställning"));
            box->button(QMessageBox::Yes)->click();
        });
        session.Form()->ExecuteCommand(shell::commands::kRestoreDefaults);
        // Lets queued work finish before the old and new windows are examined.
        QApplication::processEvents();
        EXPECT_TRUE(first.isNull()) << "the first window is gone";
        EXPECT_TRUE(session.Window()->isVisible());
        EXPECT_EQ(session.Form()->CurrentTheme(), 3);
    }
    // Runs after the inner block, so the session has been destroyed before its registry folder
    // setting changes back.
    qputenv("FYLLARK_REGISTRY_DIR", before);
}

}  // namespace
}  // namespace fyllark::testing
