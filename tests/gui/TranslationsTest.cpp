/*
 * Checks that Qt's own buttons, text field menu and overwrite question come out in Swedish whether
 * or not Qt's catalogue is there. The tests run once with Qt's translations folder and once with
 * an empty one, and expect the same texts both times. SwedishTranslations is created before the
 * widgets, so that it is in place when they pick up their texts.
 */
#include "shell/widgets/Translations.h"

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "support/TempDir.h"

namespace fyllark::shell::widgets {
namespace {

QStringList ButtonTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QPushButton* button : widget.findChildren<QPushButton*>()) {
        // The widget itself need not be on screen: isVisibleTo tells whether the button would show
        // if the widget did, which leaves out hidden buttons.
        if (button->isVisibleTo(&widget)) {
            texts << button->text();
        }
    }
    // The order of dialog buttons depends on the platform's style, so it is taken out of the
    // comparison. The & sorts before letters, which puts &Ja and &Nej ahead of Avbryt.
    texts.sort();
    return texts;
}

// Qt's own dialogs and menus in Swedish, with Qt's catalogue and without it (an empty folder).
class SwedishQt : public ::testing::TestWithParam<bool> {
protected:
    QString Folder() const
    {
        return GetParam() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                          : QString::fromStdString(empty.Path().string());
    }
    // Serves both as the folder without a catalogue and as the folder the file dialogs open in.
    testing::TempDir empty;
};

TEST_P(SwedishQt, DialogsButtonsAndTheTextFieldMenu)
{
    // The run without a catalogue is not skipped, since it needs nothing installed.
    if (GetParam() && !QFile::exists(Folder() + QStringLiteral("/qt_sv.qm"))) {
        GTEST_SKIP() << "Qt's Swedish catalogue is not installed (qt6-translations-l10n)";
    }
    const SwedishTranslations swedish(Folder());
    EXPECT_EQ(swedish.HasCatalogue(), GetParam());

    QMessageBox box(QMessageBox::Question, QStringLiteral("Fyllark"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(ButtonTexts(box), (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nej"), QStringLiteral("Avbryt"),
                                             QStringLiteral("OK")}));

    QFileDialog dialog(nullptr, QStringLiteral("Spara"), QString::fromStdString(empty.Path().string()));
    // A native dialog would have no Qt buttons to read.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(ButtonTexts(dialog), (QStringList{QStringLiteral("&Spara"), QStringLiteral("Avbryt")}));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    EXPECT_EQ(ButtonTexts(dialog), (QStringList{QStringLiteral("&Öppna"), QStringLiteral("Avbryt")}));

    QLineEdit edit(QStringLiteral("text"));
    // The caller owns the menu that createStandardContextMenu returns.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList actions;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            // A shortcut may follow the label after a tab: "&Ångra", tab, "Ctrl+Z" is cut to
            // "&Ångra".
            actions << action->text().section(QLatin1Char('\t'), 0, 0);
        }
    }
    EXPECT_EQ(actions, (QStringList{QStringLiteral("&Ångra"), QStringLiteral("&Gör om"), QStringLiteral("Klipp &ut"),
                                    QStringLiteral("&Kopiera"), QStringLiteral("Klistra &in"),
                                    QStringLiteral("Ta bort"), QStringLiteral("Markera alla")}));
}

TEST_P(SwedishQt, OverwriteQuestion)
{
    if (GetParam() && !QFile::exists(Folder() + QStringLiteral("/qt_sv.qm"))) {
        GTEST_SKIP() << "Qt's Swedish catalogue is not installed (qt6-translations-l10n)";
    }
    const SwedishTranslations swedish(Folder());
    QFile existing(QString::fromStdString((empty.Path() / "R.xlsx").string()));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    QFileDialog dialog(nullptr, QStringLiteral("Spara"), QString::fromStdString(empty.Path().string()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QString question;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("R.xlsx"));
        // Queued before accept is called below, because accept opens the question modally and does
        // not return until it is closed.
        QTimer::singleShot(0, [&] {
            // If no question comes up, both results stay empty and the dialog is still rejected,
            // so the test fails instead of hanging in exec.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                question = box->text();
                buttons = ButtonTexts(*box);
                box->reject();
            }
            dialog.reject();
        });
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    dialog.exec();
    // The catalogue has a blank before the line break.
    EXPECT_EQ(question.simplified().toStdString(), "R.xlsx finns redan. Vill du ersätta den?");
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nej")}));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SwedishQt, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Installed" : "Missing";
});

}  // namespace
}  // namespace fyllark::shell::widgets
