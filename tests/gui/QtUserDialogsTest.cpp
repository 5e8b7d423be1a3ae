#include "shell/widgets/QtServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "support/TempDir.h"

namespace fyllark::shell::widgets {
namespace {

TEST(QtUserDialogs, FiltersTakeWindowsPatterns)
{
    const struct {
        const char* windows;
        const char* qt;
    } cases[] = {
        {"Textfiler (*.txt)|*.txt", "Textfiler (*.txt *.TXT)"},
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

TEST(QtUserDialogs, SingleSheetWarningGoesToTheWindowsDialog)
{
    QtUserDialogs dialogs;
    EXPECT_FALSE(dialogs.ShowSingleSheetWarning()) << "no window: no generation";
    int asked = 0;
    dialogs.SetSingleSheetWarning([&] { return ++asked == 1; });
    EXPECT_TRUE(dialogs.ShowSingleSheetWarning());
    EXPECT_FALSE(dialogs.ShowSingleSheetWarning());
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace fyllark::shell::widgets
