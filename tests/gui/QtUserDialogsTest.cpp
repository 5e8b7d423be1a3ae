/*
 * Drives the Qt dialog services and checks the answers they hand back. A modal dialog blocks the
 * test that opens it, so a zero-delay timer is queued first; it fires inside the dialog's event
 * loop, finds the dialog as the active modal widget, notes its state and accepts or rejects it.
 * The notes are kept in the test's locals and compared once the call has returned. Filter
 * translation and the single-sheet question are called directly, without a timer.
 */
#include "shell/widgets/QtServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include "support/TempDir.h"

namespace fyllark::shell::widgets {
namespace {

TEST(QtUserDialogs, FiltersTakeWindowsPatterns)
{
    // Windows filters alternate label and patterns between bars. A pattern comes out in lower and
    // upper case, so *.xls gives *.xls *.XLS, while *.* has no letters and stays single. A pattern
    // already in the label is not repeated, and a label without patterns yields an empty filter.
    const struct {
        const char* windows;
        const char* qt;
    } cases[] = {
        {"Textfiler (*.txt)|*.txt", "Textfiler (*.txt *.TXT)"},
        {"(Textfil *.txt)|*.txt", "Textfil (*.txt *.TXT)"},
        {"(Kalkylblad *.xlsx)|*.xlsx", "Kalkylblad (*.xlsx *.XLSX)"},
        {"Excel|*.xls;*.xlsx|Alla filer|*.*", "Excel (*.xls *.XLS *.xlsx *.XLSX);;Alla filer (*.*)"},
        {"", ""},
        {"Utan mönster", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToQtFilter(c.windows).toStdString(), c.qt) << c.windows;
    }
}

TEST(QtUserDialogs, SaveDialogReturnsTheChoiceAndAsksBeforeOverwritingOnlyWhenTold)
{
    testing::TempDir dir;
    for (const std::uint32_t flags : {0x2u, 0x0u}) {
        bool confirms = false;
        QString shownDirectory;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            shownDirectory = dialog->directory().absolutePath();
            dialog->selectFile(QStringLiteral("Ritning.xlsx"));
            // QFileDialog makes accept protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QtUserDialogs dialogs;
        const std::string chosen =
            dialogs.ShowSaveDialog({"Spara som", "Excel|*.xlsx", dir.Path().string(), "Mall.xlsx", flags});
        EXPECT_EQ(chosen, (dir.Path() / "Ritning.xlsx").string());
        EXPECT_EQ(confirms, flags == 0x2u);
        EXPECT_EQ(shownDirectory.toStdString(), dir.Path().string());
    }
}

// Without a folder to start in, both dialogs start in the user's home, not in the working folder.
TEST(QtUserDialogs, DialogsWithoutAUsableFolderStartInTheHomeFolder)
{
    testing::TempDir home;
    // Put back however the test ends, so the tests after it see the real home.
    struct HomeGuard {
        // Read when guard is declared, before HOME is changed. guard is destroyed before home, so
        // HOME is back before the temporary folder goes.
        QByteArray saved = qgetenv("HOME");
        ~HomeGuard() { qputenv("HOME", saved); }
    } guard;
    qputenv("HOME", QByteArray::fromStdString(home.Path().string()));
    // If the two were the same folder, the test could not tell which one the dialogs chose.
    ASSERT_NE(QDir::currentPath().toStdString(), home.Path().string());
    // One empty name and one folder that was never created, each tried with both dialogs: four
    // runs.
    for (const std::string& folder : {std::string(), (home.Path() / "borta").string()}) {
        for (const bool save : {false, true}) {
            QString shownDirectory;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                shownDirectory = dialog->directory().absolutePath();
                QMetaObject::invokeMethod(dialog, "reject");
            });
            QtUserDialogs dialogs;
            if (save) {
                EXPECT_EQ(dialogs.ShowSaveDialog({"Spara", "Excel|*.xlsx", folder, "", 0x2}), "");
            } else {
                EXPECT_EQ(dialogs.ChooseOpenFile({"Välj textfil", "(Textfil *.txt)|*.txt", folder, "", 0}),
                          std::nullopt);
            }
            EXPECT_EQ(shownDirectory.toStdString(), home.Path().string()) << "'" << folder << "' save " << save;
        }
    }
}

TEST(QtUserDialogs, SingleSheetWarningGoesToTheWindowsDialog)
{
    QtUserDialogs dialogs;
    EXPECT_FALSE(dialogs.ShowSingleSheetWarning()) << "no window: no generation";
    int asked = 0;
    // Says yes to the first question and no to the second, so an answer remembered from the first
    // call would show.
    dialogs.SetSingleSheetWarning([&] { return ++asked == 1; });
    EXPECT_TRUE(dialogs.ShowSingleSheetWarning());
    EXPECT_FALSE(dialogs.ShowSingleSheetWarning());
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace fyllark::shell::widgets
