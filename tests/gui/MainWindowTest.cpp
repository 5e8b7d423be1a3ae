/*
 * Runs the real main window over a loaded form and checks both directions: input on menus,
 * toolbars, boxes and the grid must reach the form, and changes in the form must show in the
 * widgets. The fixture attaches the window before loading and lays it out before showing it, so
 * each test starts from a first start with its own settings. A test that changes the form directly
 * calls Render before it looks at the widgets. Context menus run their own event loop, so the code
 * that answers one is queued before the input that opens it. The form measures in twips and the
 * widgets in pixels, 15 twips to each. The last test needs no window and checks the table model
 * alone.
 */
#include "shell/widgets/MainWindow.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractItemView>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "shell/CommandIds.h"
#include "shell/MainFormFixture.h"
#include "shell/SettingKeys.h"
#include "shell/widgets/PreviewModel.h"
#include "support/FakeClock.h"

namespace fyllark::testing {
namespace {

namespace ids = shell::commands;
using shell::SelectionBox;
using shell::widgets::MainWindow;

// A loaded main form shown by the real window, offscreen.
class MainWindowTest : public MainFormTest {
protected:
    // The order matters: the form gets its window before it loads, and the layout runs before the
    // window is shown, when the real frame is still unknown. The first-start test depends on this,
    // since the position it expects comes from the assumed frame. Waiting for exposure lets later
    // clicks and focus changes meet a window that is really up.
    MainWindowTest()
        : log(false, clock, dir.Path(), dir.Path()),
          window(*form, shell::widgets::MainWindowServices{registry, launcher, dialogs, progressPane, {}, {}})
    {
        form->AttachWindow(window, log, dir.Path() / "Init.reg");
        form->Load();
        form->LayoutMainWindow();
        window.Render(true);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // One command can have separate actions for the menu and for the toolbar. They are told apart
    // by the first object each is attached to; an action attached to nothing counts as not on a
    // toolbar. Returns null when the command has no action of the wanted kind.
    QAction* Action(int id, bool inToolbar)
    {
        for (QAction* action : window.Actions(id)) {
            const bool onToolbar = !action->associatedObjects().isEmpty() &&
                                   qobject_cast<QToolBar*>(action->associatedObjects().front()) != nullptr;
            if (onToolbar == inToolbar) {
                return action;
            }
        }
        return nullptr;
    }

    // Takes the table's row number, where the first report row is 1, while the model counts from
    // 0: row 3 is model row 2. The rectangle is in viewport coordinates, so clicks at its centre
    // must be sent to the viewport, not to the grid.
    QRect RowRect(int row) const { return window.fgPreView()->visualRect(window.Model()->index(row - 1, 1)); }

    // Loading changes only the form's table; the render afterwards brings the grid up to date, so
    // row rectangles should be asked for after this call.
    void ShowReport(std::string_view bytes)
    {
        LoadReport(bytes);
        window.Render(true);
    }

    FakeClock clock;
    shell::StartLog log;
    // Declared before the window, which is given it as a service, so it is constructed earlier and
    // destroyed later than the window.
    shell::widgets::StatusProgress progressPane;
    MainWindow window;
};

TEST_F(MainWindowTest, ShowsCaptionToolbarsAndTheirButtons)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Fyllark : KRETSDOK-rapport till Excel®"));
    // Texts keep their "&" mnemonics, and separators are left out. An empty string stands for an
    // action without text, which still counts, so a control missing from a toolbar shows up as a
    // shorter list.
    const struct {
        const char* name;
        bool visible;
        Qt::ToolBarArea area;
        QStringList texts;
    } bars[] = {
        {"Standard",
         true,
         Qt::TopToolBarArea,
         {"Redigera aktuell &rapport-textfil", "Redigera Excel-mall", "Redigera mallens &ini-fil"}},
        {"Utför", true, Qt::BottomToolBarArea, {"&Föregående", "&Nästa", "&Generera Excel-dokument"}},
        {"Utseende",
         false,
         Qt::TopToolBarArea,
         {"Office XP", "Standard", "Office 2003", "Normal XP", "Visual Studio 2005", "Office 2007"}},
        {"Filer", true, Qt::TopToolBarArea, {"", "", ""}},
        {"Av/På", true, Qt::BottomToolBarArea, {"Tomrader", "/2", "Enkelblad", ""}},
        {"KRETSDOK-rapport", true, Qt::TopToolBarArea, {"", "", "Välj textfil..."}},
    };
    for (const auto& bar : bars) {
        QToolBar* toolbar = window.Toolbar(bar.name);
        ASSERT_NE(toolbar, nullptr) << bar.name;
        EXPECT_EQ(toolbar->isVisible(), bar.visible) << bar.name;
        EXPECT_EQ(window.toolBarArea(toolbar), bar.area) << bar.name;
        QStringList texts;
        for (QAction* action : toolbar->actions()) {
            if (!action->isSeparator()) {
                texts << action->text();
            }
        }
        EXPECT_EQ(texts, bar.texts) << bar.name;
    }
    // Without a CNCHSCR section the connection-table button stays hidden.
    EXPECT_FALSE(Action(ids::kAdjustConnectionTable, true)->isVisible());
    // The report view is the one showing at the start, so the button that would switch to it is
    // disabled. The fields button is disabled in the same way once its view is shown.
    EXPECT_FALSE(Action(ids::kShowReportView, true)->isEnabled());
    EXPECT_EQ(Action(ids::kGenerateWorkbook, true)->toolTip(), QStringLiteral("Genererar Excel-dokument"));
    EXPECT_EQ(Action(ids::kGenerateWorkbook, true)->statusTip(),
              QStringLiteral("Starta generering av Excel-dokument av rapporten"));
    EXPECT_EQ(window.Box(SelectionBox::RdsDir)->toolTip(), QStringLiteral("Katalog rapportmallar(RDS)"));
    for (const int id : {ids::kEditReportText, ids::kGenerateWorkbook, ids::kRefreshReport, ids::kChooseTextFile}) {
        EXPECT_FALSE(Action(id, true)->icon().isNull()) << id;
    }
}

// The submenu holds one entry for each of the six toolbars. The theme toolbar is the one to try
// because it starts hidden, so triggering its entry must make it visible.
TEST_F(MainWindowTest, ViewMenuListsEveryToolbarToShowOrHide)
{
    QMenu* view = nullptr;
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->text() == QStringLiteral("&Visa")) {
            view = menu->menu();
        }
    }
    ASSERT_NE(view, nullptr);
    QMenu* toolbars = view->actions().at(0)->menu();
    ASSERT_NE(toolbars, nullptr);
    EXPECT_EQ(view->actions().at(0)->text(), QStringLiteral("&Verktygsfält"));
    ASSERT_EQ(toolbars->actions().size(), 6);
    QAction* themes = toolbars->actions().at(2);
    EXPECT_EQ(themes->text(), QStringLiteral("Utseende"));
    themes->trigger();
    EXPECT_TRUE(window.Toolbar("Utseende")->isVisible());
}

// The menu item and the button are different actions for one command, so the test triggers the one
// and reads the checked state of the other. The themes exclude each other: choosing number 6 must
// leave the Office 2003 button unchecked.
TEST_F(MainWindowTest, AMenuCommandReachesTheFormAndSharesItsStateWithTheButton)
{
    QAction* menuItem = Action(ids::kThemeOffice2007, false);
    ASSERT_NE(menuItem, nullptr);
    menuItem->trigger();
    EXPECT_EQ(form->CurrentTheme(), 6);
    EXPECT_TRUE(menuItem->isChecked());
    EXPECT_TRUE(Action(ids::kThemeOffice2007, true)->isChecked());
    EXPECT_FALSE(Action(ids::kThemeOffice2003, true)->isChecked());

    // Clicks the button widget rather than triggering its action, so the path from the mouse
    // through the toolbar is covered as well.
    QTest::mouseClick(window.Toolbar("Utför")->widgetForAction(Action(ids::kShowFieldsView, true)), Qt::LeftButton);
    EXPECT_TRUE(form->FieldsViewShown());
    EXPECT_TRUE(window.fraFields()->isVisible());
    EXPECT_FALSE(window.fraFiles()->isVisible());
    EXPECT_FALSE(Action(ids::kShowFieldsView, true)->isEnabled());
}

// The actions carry these shortcuts, but pressing the keys in the window must not run a command.
// An unchanged theme setting is the sign that nothing was run.
TEST_F(MainWindowTest, CtrlAAndCtrlVRunNoCommand)
{
    const auto before = form->Settings().ReadSetting(shell::settings::kTheme, "");
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->Settings().ReadSetting(shell::settings::kTheme, ""), before);
    EXPECT_EQ(window.Actions(ids::kSelectAll).front()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(window.Actions(ids::kPaste).front()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
}

TEST_F(MainWindowTest, AChoiceInABoxReachesTheForm)
{
    form->SetBoxEntries(SelectionBox::RdsFile, {"A.xlsx", "B.xlsx"});
    window.Render(false);
    QComboBox* box = window.Box(SelectionBox::RdsFile);
    ASSERT_EQ(box->count(), 2);
    // Selected text is replaced by the first typed key; without this the typing would be added to
    // what the box already shows. The form's text is then compared after Return.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "B.xlsx");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form->cboRdsFile().text, "B.xlsx");

    // A text the program sets runs no handling from the widget a second time.
    form->SetBoxText(SelectionBox::RdsFile, "A.xlsx");
    window.Render(false);
    EXPECT_EQ(box->currentText(), QStringLiteral("A.xlsx"));
}

// Follows the text through each key: "1a2-b3" leaves "123", Backspace makes it "12", and "x4" adds
// only the digit to give "124". The form is compared after each step without a render, so it has
// to follow the typing directly.
TEST_F(MainWindowTest, StartNumberBoxRefusesLetters)
{
    // Typed keys reach the box itself, which has the focus, and through it its line edit.
    QComboBox* box = window.Box(SelectionBox::SheetNo);
    QLineEdit* edit = box->lineEdit();
    box->setFocus();
    QApplication::processEvents();
    edit->clear();
    QTest::keyClicks(box, "1a2-b3");
    EXPECT_EQ(edit->text(), QStringLiteral("123"));
    EXPECT_EQ(form->cboSheetNo().text, "123");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(form->cboSheetNo().text, "12");
    QTest::keyClicks(edit, "x4");
    EXPECT_EQ(form->cboSheetNo().text, "124");
}

// The report gives four rows: location A, its row a, location B, its row b. A double-click on row
// 3 removes location B together with its data row, which leaves two rows.
TEST_F(MainWindowTest, DoubleClickOnALocationReachesTheForm)
{
    ShowReport("%A\r\n\ta\r\n%B\r\n\tb\r\n");
    ASSERT_EQ(window.Model()->rowCount(), 4);
    QWidget* viewport = window.fgPreView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, RowRect(3).center());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, RowRect(3).center());
    EXPECT_EQ(Table(), (std::vector<std::string>{"L|A", "D||a"}));
    EXPECT_EQ(window.Model()->rowCount(), 2);
}

// Row 3 is the data row b, so deleting a location is disabled and inserting a break is enabled.
// The break appears as a location row without a name, "L|", above b.
TEST_F(MainWindowTest, AContextMenuChoiceReachesTheForm)
{
    ShowReport("%A\r\n\ta\r\n\tb\r\n");
    QWidget* viewport = window.fgPreView()->viewport();
    QStringList captions;
    QList<bool> enabled;
    // Must be queued before the mouse press, because the open menu can hold that call until it is
    // closed. The lambda then runs inside the menu's event loop.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            captions << action->text();
            enabled << action->isEnabled();
        }
        menu->actions().at(1)->trigger();
        menu->close();
    });
    QTest::mousePress(viewport, Qt::RightButton, {}, RowRect(3).center());
    QTest::mouseRelease(viewport, Qt::RightButton, {}, RowRect(3).center());
    // The separator takes part in both lists, as an empty caption that is enabled. It therefore
    // also counts in the positions used to pick an item.
    EXPECT_EQ(captions, (QStringList{"&Radera placering ", "&Infoga manuell sidbrytning här",
                                     "Ta &bort manuell sidbrytning", "", "&Ångra\tCtrl+Z", "&Gör om\tCtrl+Y"}));
    EXPECT_EQ(enabled, (QList<bool>{false, true, false, true, false, false}));
    EXPECT_EQ(Table(), (std::vector<std::string>{"L|A", "D||a", "L|", "D||b"}));
    EXPECT_FALSE(form->ContextMenu().shown);
}

// The popup the next event shows: its captions, then the item at `choose` is triggered.
class PopupReader {
public:
    // Create it just before the input that opens the popup, and keep it alive until that input
    // call returns, since the queued lambda writes to this object. A negative choice only reads
    // the captions. If no popup is up, the list stays empty and the comparison in the test fails.
    explicit PopupReader(int choose)
    {
        QTimer::singleShot(0, [this, choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            for (QAction* action : menu->actions()) {
                // Drops the shortcut after the tab, so "&Ångra\tCtrl+Z" is read as "&Ångra".
                captions << action->text().section(QLatin1Char('\t'), 0, 0);
            }
            if (choose >= 0) {
                menu->actions().at(choose)->trigger();
            }
            // Closes the menu even when nothing was chosen; a menu left open would keep the test
            // waiting in its event loop.
            menu->close();
        });
    }
    QStringList captions;
};

// Walks one report through break, undo, redo and delete, so each step depends on the table the
// previous one left. The loaded rows are location A, a, b, location B and c, with the cursor on
// row 3, which is b.
TEST_F(MainWindowTest, TheGridsKeysReachTheForm)
{
    ShowReport("%A\r\n\ta\r\n\tb\r\n%B\r\n\tc\r\n");
    QTableView* grid = window.fgPreView();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowRect(3).center());
    ASSERT_EQ(form->fgPreView().CursorRow(), 3);
    ASSERT_TRUE(grid->hasFocus());
    const std::vector<std::string> loaded = Table();
    const std::vector<std::string> broken{"L|A", "D||a", "L|", "D||b", "L|B", "D||c"};

    // The break goes in above the current row as an unnamed location, which makes six rows of
    // five.
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(Table(), broken);
    EXPECT_EQ(window.Model()->rowCount(), 6);
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Table(), loaded);
    QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Table(), broken);
    // Insert again on the break takes it out.
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(Table(), loaded);

    // Delete: only on a named location, as the double-click.
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(Table(), loaded);
    // Row 4 is location B. Deleting it takes its data row c along, so three of the five rows
    // remain.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowRect(4).center());
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(Table(), (std::vector<std::string>{"L|A", "D||a", "D||b"}));
    EXPECT_EQ(window.Model()->rowCount(), 3);

    // The menu key and Shift+F10 open the context menu of the current row; "Ångra" takes the
    // deletion back.
    const QStringList items{"&Radera placering ",
                            "&Infoga manuell sidbrytning här",
                            "Ta &bort manuell sidbrytning",
                            "",
                            "&Ångra",
                            "&Gör om"};
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowRect(2).center());
    {
        PopupReader popup(-1);
        QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_EQ(popup.captions, items);
    }
    {
        // Position 4 is the undo item, because the separator occupies position 3.
        PopupReader popup(4);
        QTest::keyClick(grid, Qt::Key_Menu);
        EXPECT_EQ(popup.captions, items);
    }
    EXPECT_EQ(Table(), loaded);
    EXPECT_FALSE(form->ContextMenu().shown);
}

// Guards against typing that lands in a box which had the focus earlier. The template gives two
// fields with starting texts P and D; after a click on the second, typing XY must replace D, leave
// P alone and leave the directory box as it was.
TEST_F(MainWindowTest, AClickedHeaderFieldTakesTheTyping)
{
    UseTemplate({"[Common]", "Projekt=C3|P", "Datum=C4|D", "[Sheet]", "COLUMNS=A,B"});
    // The directory box as after a start: its text is an entry other than its first, and it has
    // the focus.
    const std::string folder = form->cboRdsDir().text;
    // The current folder is placed second on purpose: a box that fell back to its first entry
    // would now show another text and fail the checks at the end.
    form->SetBoxEntries(SelectionBox::RdsDir, {(dir.Path() / "annan").string(), folder});
    window.Render(false);
    window.Box(SelectionBox::RdsDir)->setFocus();
    QApplication::processEvents();

    // Showing the header view gives the first field the keyboard.
    QTest::mouseClick(window.Toolbar("Utför")->widgetForAction(Action(ids::kShowFieldsView, true)), Qt::LeftButton);
    EXPECT_TRUE(window.txtField(0)->hasFocus());
    EXPECT_EQ(form->FocusedField(), 0);

    QTest::mouseClick(window.txtField(1), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(window.txtField(1)->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "XY");
    EXPECT_EQ(form->HeaderSlots()[1].text, "XY");
    EXPECT_EQ(form->HeaderSlots()[0].text, "P");
    EXPECT_EQ(form->cboRdsDir().text, folder);
    EXPECT_EQ(window.Box(SelectionBox::RdsDir)->currentText(), QString::fromStdString(folder));
}

// With no template there is no field to take the focus, so the frame of the header view takes it.
// Otherwise the directory box would keep it and collect the letters typed here.
TEST_F(MainWindowTest, AHeaderViewWithoutFieldsKeepsTheTypingOutOfTheBoxes)
{
    QComboBox* folder = window.Box(SelectionBox::RdsDir);
    folder->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(window.Toolbar("Utför")->widgetForAction(Action(ids::kShowFieldsView, true)), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), window.fraFields());
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    EXPECT_EQ(folder->currentText(), QString());
    EXPECT_EQ(form->cboRdsDir().text, "");
}

// The template names two fields, so the third slot stays disabled. A lone dot followed by Enter
// becomes today's date in both the form and the widget, and the focus moves on to the second
// field.
TEST_F(MainWindowTest, HeaderFieldsFollowTheFormAndEnterTurnsADotIntoToday)
{
    UseTemplate({"[Common]", "Ritning=C5", "Datum=C6"});
    form->ExecuteCommand(ids::kShowFieldsView);
    window.Render(false);
    EXPECT_EQ(window.lblField(0)->text(), QStringLiteral("Ritning"));
    ASSERT_TRUE(window.txtField(0)->isEnabled());
    EXPECT_FALSE(window.txtField(2)->isEnabled());

    QLineEdit* first = window.txtField(0);
    first->setFocus();
    QApplication::processEvents();
    first->clear();
    QTest::keyClicks(first, ".");
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(form->HeaderSlots()[0].text, std::string(kToday));
    EXPECT_EQ(first->text(), QString::fromUtf8(kToday.data(), kToday.size()));
    EXPECT_TRUE(window.txtField(1)->hasFocus());
    EXPECT_EQ(form->FocusedField(), 1);
}

// The form computes widths in twips, and adding 7 before dividing by 15 rounds to the nearest
// pixel: 1000 twips give 1007 / 15 = 67. Two window widths are tried so that a layout computed
// only once would fail.
TEST_F(MainWindowTest, ColumnWidthsFollowTheLayoutAfterAResize)
{
    UsePageTemplate(20, "A,B,C");
    ShowReport("%A\r\n\ta\tb\tc\r\n");
    for (const int width : {500, 900}) {
        window.resize(width, 500);
        QApplication::processEvents();
        const preview::PreviewTable& table = form->fgPreView();
        for (int col = 0; col < table.ColCount(); ++col) {
            EXPECT_EQ(window.fgPreView()->columnWidth(col), (table.ColumnWidth(col) + 7) / 15) << width << " " << col;
        }
    }
}

// The refreshes run one after another on the same window, so the widened column has to survive all
// of them in turn. Its extra 150 pixels are kept as an absolute width, while the other columns
// still take the form's new layout.
TEST_F(MainWindowTest, AColumnTheUserWidenedStaysWideAcrossRefreshes)
{
    UsePageTemplate(20, "A,B,C");
    ShowReport("%A\r\n\ta\tb\tc\r\n");
    QHeaderView* header = window.fgPreView()->horizontalHeader();
    const int narrow = header->sectionSize(0);
    header->resizeSection(0, narrow + 150);  // as the user's drag does it
    const preview::PreviewTable& table = form->fgPreView();
    const struct {
        const char* what;
        std::function<void()> run;
    } refreshes[] = {
        {"reload", [&] { ShowReport("%Ett längre namn\r\n\ta\tb\tc\r\n"); }},
        {"resize",
         [&] {
             window.resize(700, 450);
             QApplication::processEvents();
         }},
        {"command",
         [&] {
             form->ExecuteCommand(ids::kIncludeEmptyRows);
             window.Render(true);
         }},
    };
    for (const auto& r : refreshes) {
        r.run();
        EXPECT_EQ(header->sectionSize(0), narrow + 150) << r.what;
        // The columns the user left alone follow the layout.
        for (int col = 1; col < table.ColCount(); ++col) {
            EXPECT_EQ(header->sectionSize(col), (table.ColumnWidth(col) + 7) / 15) << r.what << " " << col;
        }
    }
}

// A name wider than its column is shown by letting the location row span all three columns, while
// data rows keep separate cells. The tooltip gives the whole name too.
TEST_F(MainWindowTest, ALocationsWholeNameShowsAcrossItsRowAndAsATooltip)
{
    const std::string name = "+A1-Kopplingsutrustning ställverk norra flygeln";
    ShowReport("%" + name + "\r\n\ta\tb\r\n%B\r\n\tc\td\r\n");
    QTableView* grid = window.fgPreView();
    const QModelIndex location = window.Model()->index(0, 0);
    // Measured with the grid's own font, so the two comparisons below hold whatever font the
    // machine uses.
    const int nameWidth = grid->fontMetrics().horizontalAdvance(QString::fromStdString(name));
    EXPECT_LT(grid->columnWidth(0), nameWidth) << "the column alone would cut the name";
    EXPECT_GT(grid->visualRect(location).width(), nameWidth);
    EXPECT_EQ(grid->columnSpan(0, 0), 3);
    EXPECT_EQ(grid->columnSpan(1, 0), 1) << "a data row keeps its cells";
    EXPECT_EQ(grid->columnSpan(2, 0), 3);
    EXPECT_EQ(window.Model()->data(location, Qt::ToolTipRole).toString().toStdString(), name);
    // Data rows have nothing of their own there to explain.
    EXPECT_TRUE(window.Model()->data(window.Model()->index(1, 0), Qt::ToolTipRole).isNull());
    EXPECT_TRUE(window.Model()->data(window.Model()->index(1, 1), Qt::ToolTipRole).isNull());

    // A reload spreads the rows where they now stand, and only those.
    ShowReport("\tx\ty\r\n%" + name + "\r\n");
    EXPECT_EQ(grid->columnSpan(0, 0), 1) << "the unnamed location row has no name to show";
    EXPECT_EQ(grid->columnSpan(1, 0), 1);
    EXPECT_EQ(grid->columnSpan(2, 0), 3);
}

// The message and the grid share a frame, so the grid must give up room while the message is
// visible. A wide and a narrow window are both tried, as the room left for the message differs
// between them.
TEST_F(MainWindowTest, TheNoMatchMessageNeverCoversARow)
{
    ShowReport("%A\r\n\ta\tb\tc\r\n\td\te\tf\r\n");
    const QRect gridAlone = window.fgPreView()->geometry();
    form->lblErr().caption = "Ingen mall matchar senaste rapport. (FBLTAY)";
    form->lblErr().visible = true;
    for (const int width : {900, 450}) {
        window.resize(width, 500);
        QApplication::processEvents();
        window.Render(false);
        QLabel* label = window.lblErr();
        ASSERT_TRUE(label->isVisible());
        const QRect grid = window.fgPreView()->geometry();
        EXPECT_FALSE(label->geometry().intersects(grid)) << width;
        // The row rectangle is relative to the grid's viewport and the label's to the surrounding
        // frame. Shifting the row into the frame's coordinates makes the two comparable.
        const QRect firstRow =
            RowRect(1).translated(window.fgPreView()->viewport()->mapTo(window.fraFiles(), QPoint(0, 0)));
        EXPECT_FALSE(label->geometry().intersects(firstRow)) << width;
    }
    // Hidden again, the grid takes its place back.
    form->lblErr().visible = false;
    window.resize(900, 500);
    QApplication::processEvents();
    window.Render(false);
    EXPECT_FALSE(window.lblErr()->isVisible());
    // Only the top edge is compared, because the window was resized in between and the grid's
    // width and height need not match the first measurement.
    EXPECT_EQ(window.fgPreView()->geometry().top(), gridAlone.top());
}

// The pointer is an application-wide override, and Qt stacks those. Finding none at the end shows
// that the one set was also taken off again.
TEST_F(MainWindowTest, TheBusyPointerShowsWhileTheOperationRuns)
{
    // Set inside a long operation, with no render in between.
    form->SetBusyPointer(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    form->SetBusyPointer(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The main window's stored rectangle, pixels.
QRect StoredMainRect(const shell::SettingsStore& settings)
{
    // Divides twips by 15 to get pixels. With nothing stored it returns a null rectangle, which
    // matches none of the rectangles the tests expect.
    const std::optional<shell::WindowPlacement> p = shell::ReadStoredPlacement(
        settings, shell::kMainWindowName, shell::kMainMinimumHeight, shell::kMainMinimumWidth);
    return p ? QRect(p->left / 15, p->top / 15, p->width / 15, p->height / 15) : QRect();
}

// Works out the expected place from the assumed frame, since the real one was unknown when the
// fixture laid the window out. The size is at most 1100 by 750 and is cut to the free room: room
// of 1300 by 700 would give 1100 by 700. The window is then centred with its frame counted in.
TEST_F(MainWindowTest, AFirstStartOpensLargeAndCentredWithEveryToolbarWhole)
{
    // Nothing was stored before the fixture loaded the form, and the frame was not known yet.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame(shell::kAssumedFrame.left / 15, shell::kAssumedFrame.top / 15, shell::kAssumedFrame.right / 15,
                         shell::kAssumedFrame.bottom / 15);
    const QSize room = screen.size().shrunkBy(frame) - QSize(64, 64);
    const QSize size(std::min(1100, room.width()), std::min(750, room.height()));
    const QSize framed = size.grownBy(frame);
    EXPECT_EQ(window.geometry(), QRect(screen.topLeft() + QPoint((screen.width() - framed.width()) / 2 + frame.left(),
                                                                 (screen.height() - framed.height()) / 2 + frame.top()),
                                       size));
    for (const char* name : {"Standard", "Utför", "Filer", "Av/På", "KRETSDOK-rapport"}) {
        QToolBar* bar = window.Toolbar(name);
        ASSERT_NE(bar, nullptr) << name;
        // This is the name Qt gives the button that unfolds a toolbar too narrow for its contents.
        // It may be absent or merely hidden, and either means that everything fits. The theme
        // toolbar is not in the list because it starts hidden.
        const auto* fold = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        EXPECT_TRUE(fold == nullptr || !fold->isVisible()) << name << " folds some of its controls away";
    }
}

// The sides are odd numbers of pixels, stored as 1845, 1155, 9615 and 6855 twips. Each round moves
// the window elsewhere first, so it can return only through the stored values, and closing it
// again must write the same ones.
TEST_F(MainWindowTest, TheClosedRectangleComesBackExactly)
{
    const QRect closed(123, 77, 641, 457);
    window.setGeometry(closed);
    form->Close();
    EXPECT_EQ(StoredMainRect(form->Settings()), closed);
    // Reads every value of the main window's section as text, so the comparison at the end notices
    // a change in any of them, not just in the rectangle.
    auto main = [&] {
        std::vector<std::string> texts;
        for (const auto& value : registry.EnumerateValues(
                 platform::RegistryRoot::CurrentUser, shell::SettingsStore::KeyPath(shell::settings::kSectionMain))) {
            texts.push_back(value.name + "=" + value.text);
        }
        return texts;
    };
    const std::vector<std::string> stored = main();
    for (int start = 0; start < 3; ++start) {
        window.setGeometry(10, 10, 500, 400);
        window.PlaceWindow(shell::RestoreWindowPlacement(form->Settings(), shell::kMainWindowName,
                                                         shell::kMainMinimumHeight, shell::kMainMinimumWidth,
                                                         window.Screen()));
        EXPECT_EQ(window.geometry(), closed) << "start " << start;
        form->Close();
    }
    EXPECT_EQ(main(), stored) << "the twips as stored, not as the pixels round them";
}

// Separates what is shown from what is stored. A rectangle that does not fit is moved or shrunk
// for display, but closing the window without moving it keeps the stored one, so it can return
// when a larger screen is back.
TEST_F(MainWindowTest, AStoredRectangleThatNoLongerFitsIsPutOnTheScreenAndKeptAsStored)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window is shown: its frame counts.
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    // The stored rectangle is the window without its frame, so the room left for it is the screen
    // less the frame on each side.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QRect room = screen.marginsRemoved(frame);
    const QSize framed = QSize(600, 400).grownBy(frame);
    const struct {
        const char* what;
        QRect stored;
        QRect shown;
    } cases[] = {
        {"larger than the screen", {100, 60, 3000, 2000}, room},
        {"past the right edge", {screen.right() - 100, 50, 600, 400}, {room.right() + 1 - 600, 50, 600, 400}},
        {"above and left of the screen", {-9000, -9000, 600, 400}, {room.topLeft(), QSize(600, 400)}},
        {"off every screen",
         {9000, 9000, 600, 400},
         {screen.topLeft() + QPoint((screen.width() - framed.width()) / 2 + frame.left(),
                                    (screen.height() - framed.height()) / 2 + frame.top()),
          QSize(600, 400)}},
    };
    for (const auto& c : cases) {
        // The placement is given as top, left, height and width, unlike QRect's order, and each is
        // turned into twips.
        shell::SaveWindowPlacement(form->Settings(), shell::kMainWindowName,
                                   {c.stored.top() * 15, c.stored.left() * 15, c.stored.height() * 15,
                                    c.stored.width() * 15, shell::kWindowNormal});
        window.PlaceWindow(shell::RestoreWindowPlacement(form->Settings(), shell::kMainWindowName,
                                                         shell::kMainMinimumHeight, shell::kMainMinimumWidth,
                                                         window.Screen()));
        EXPECT_EQ(window.geometry(), c.shown) << c.what;
        form->Close();
        EXPECT_EQ(StoredMainRect(form->Settings()), c.stored) << c.what << ": closed where it was put";
    }
}

// The hint depends on there being no report to choose: it names the button and the command that
// supply one, lies inside the empty grid's area, and goes away once rows are loaded.
TEST_F(MainWindowTest, WithNoReportKnownTheEmptyViewSaysWhatToDo)
{
    ASSERT_TRUE(form->cboKrdkDump().entries.empty());
    ASSERT_NE(window.lblHint(), nullptr);
    EXPECT_TRUE(window.lblHint()->isVisible());
    EXPECT_TRUE(window.lblHint()->text().contains(QStringLiteral("\"Välj textfil...\"")));
    EXPECT_TRUE(window.lblHint()->text().contains(QStringLiteral("fyllark-cli registry import")));
    EXPECT_TRUE(window.fgPreView()->geometry().contains(window.lblHint()->geometry()));

    ShowReport("%A\r\n\ta\r\n");
    EXPECT_FALSE(window.lblHint()->isVisible()) << "a report is loaded";
}

TEST_F(MainWindowTest, TheProgressPaneShowsAndScalesLargeRanges)
{
    QProgressBar* bar = window.KvibProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->value(), 50);

    // Ranges beyond the bar's own int are scaled, not cut.
    progressPane.SetVisible(true);
    // QProgressBar counts in int, which ends at 2,147,483,647, so neither number here fits. After
    // scaling, 3 of 6 billion must still be exactly half of the bar's maximum.
    progressPane.SetRange(0, 6'000'000'000);
    progressPane.SetValue(3'000'000'000);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value() * 2, bar->maximum());
    progressPane.SetVisible(false);
    EXPECT_FALSE(bar->isVisible());
}

// The model must read from the table it was given rather than copy it. The table keeps row 0 for
// its heading, so its row 1,000,000 is model row 999,999; hence the extra reserved row and the
// rows used below.
TEST(PreviewModel, AMillionLineTableIsReadInPlace)
{
    preview::PreviewTable table;
    constexpr int kRows = 1'000'000;
    table.ReserveRows(kRows + 1);
    const std::string_view fields[] = {"", "-W1", "EKK 3x1,5"};
    for (int i = 0; i < kRows; ++i) {
        table.AppendRow(fields, preview::kStandardColor);
    }
    table.SetBackground(kRows, 0, kRows, 2, preview::PageEndColor);
    // The cell carries only a mark for a page break. The icon comes from the model, so it has to
    // be handed over before decorations are asked for.
    table.SetPicture(kRows, 0, preview::CellPicture::PageBreak);
    shell::widgets::PreviewModel model(table);
    QPixmap mark(8, 8);
    mark.fill(Qt::yellow);
    model.SetPageBreakPicture(QIcon(mark));
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(model.columnCount(), 3);
    const QModelIndex last = model.index(kRows - 1, 2);
    EXPECT_EQ(model.data(last, Qt::DisplayRole).toString(), QStringLiteral("EKK 3x1,5"));
    EXPECT_EQ(model.data(last, Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 192));
    EXPECT_FALSE(model.data(model.index(kRows - 1, 0), Qt::DecorationRole).isNull());
    EXPECT_TRUE(model.data(model.index(0, 0), Qt::DecorationRole).isNull());
    // A change to the table shows without being handed over: nothing was copied.
    table.SetText(kRows, 2, "FKK");
    EXPECT_EQ(model.data(last, Qt::DisplayRole).toString(), QStringLiteral("FKK"));
}

}  // namespace
}  // namespace fyllark::testing
