/*
 * Shows a MainForm as a Qt main window and answers the form's requests as its host. Control runs
 * in a circle: a widget event is passed to the form, the form changes its own state, and Render()
 * copies that state back into the widgets, which decide little themselves. Signal blockers and the
 * flags m_movingFocus and m_settingColumns keep the window's own changes from being reported as
 * the user's. BuildViews() has to run before BuildCommandBars(), which puts the selection boxes on
 * the toolbars. The form and its table work in twips and count the heading as row 0, so pixels and
 * row numbers are converted at this border.
 */
#include "shell/widgets/MainWindow.h"

#include <algorithm>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "preview/Pagination.h"
#include "shell/CommandIds.h"
#include "shell/CommandTable.h"
#include "shell/DialogModels.h"
#include "shell/Themes.h"
#include "shell/widgets/Dialogs.h"
#include "shell/widgets/Pictures.h"
#include "shell/widgets/Units.h"

namespace fyllark::shell::widgets {

namespace {

QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Text on its way from a widget to the form. The size is given explicitly, so the copy doesn't
// stop at a null character inside the text.
std::string Utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The picture's name is made from the command number, so command 12 looks for "cmd12". Callers
// test the icon for null before they set it.
QIcon CommandPicture(int id)
{
    return Picture(QStringLiteral("cmd%1").arg(id));
}

// The key code a typed key would have on the original platform: the character, or Backspace,
// Tab and Enter by their control codes; 0 for keys that type nothing.
int KeyCode(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Backspace: return templates::kKeyBackspace;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; here it counts as a Tab like the other.
    case Qt::Key_Backtab: return templates::kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return templates::kKeyEnter;
    default: break;
    }
    const QString text = event.text();
    // The text's first UTF-16 unit decides. The A key gives 97 for "a"; an arrow key has no text
    // and Ctrl+C gives a control character, so both end as 0.
    return text.isEmpty() || !text.at(0).isPrint() ? 0 : text.at(0).unicode();
}

// Serves text colours too, as the role is the caller's choice. The palette is set just when the
// colour differs, because every render comes through here and a new palette makes the widget
// update.
void SetBackground(QWidget& widget, QPalette::ColorRole role, std::uint32_t colour)
{
    QPalette palette = widget.palette();
    // Looked up in the application's palette, since the widget's own may already carry a colour
    // from an earlier call.
    const QColor wanted = ToQColor(colour, QApplication::palette());
    if (palette.color(role) != wanted) {
        palette.setColor(role, wanted);
        widget.setPalette(palette);
    }
}

// Turns a theme's look into a palette for the whole application. Input text and tooltips have
// fixed colours that don't follow the look.
QPalette PaletteOf(const ThemeLook& look)
{
    const QPalette base;
    QPalette palette;
    auto colour = [&](ThemeColour c) { return ToQColor(c, base); };
    palette.setColor(QPalette::Window, colour(look.window));
    palette.setColor(QPalette::WindowText, colour(look.windowText));
    palette.setColor(QPalette::Base, colour(look.base));
    palette.setColor(QPalette::AlternateBase, colour(look.button));
    palette.setColor(QPalette::Button, colour(look.button));
    palette.setColor(QPalette::ButtonText, colour(look.windowText));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, colour(look.highlight));
    palette.setColor(QPalette::HighlightedText, colour(look.highlightedText));
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    // Setting a role without a group sets it for all groups, so the disabled colours must come
    // after the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, Qt::darkGray);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::darkGray);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::darkGray);
    return palette;
}

// A named location row that holds nothing but its name.
bool NameOnlyLocationRow(const preview::PreviewTable& table, int row)
{
    if (!preview::IsNamedLocationRow(table, row)) {
        return false;
    }
    // Starts at column 1, as column 0 holds the name. One filled cell is enough to say no.
    for (int col = 1; col < table.ColCount(); ++col) {
        if (!table.Text(row, col).empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Makes the views but not the menus and toolbars, so until BuildCommandBars() has run, the
// progress bar, the status pane and the toolbar menu may be missing.
MainWindow::MainWindow(MainForm& form, MainWindowServices services) : m_form(form), m_services(std::move(services))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Fyllark : KRETSDOK-rapport till Excel®"));
    setWindowIcon(Picture(QStringLiteral("fyllark")));
    setMinimumSize(ToPixels(kMainMinimumWidth), ToPixels(kMainMinimumHeight));
    BuildViews();
}

MainWindow::~MainWindow()
{
    // The override cursor belongs to the application and is kept on a stack, so a busy pointer
    // still set here would outlive the window.
    if (m_busyShown) {
        QApplication::restoreOverrideCursor();
    }
    // The progress bar is a child widget and is destroyed after this body, so the service has to
    // let go of it first.
    m_services.progress.Attach(nullptr);
}

// Both views are made at once and share the same area; Render() decides which of them is seen.
// Signals go to the form through lambdas that carry the slot or box they belong to.
void MainWindow::BuildViews()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(central);

    m_fraFiles = new QFrame(central);
    m_fraFiles->setObjectName(QStringLiteral("fraFiles"));
    m_fraFiles->setAutoFillBackground(true);
    m_fraFields = new QFrame(central);
    m_fraFields->setObjectName(QStringLiteral("fraFields"));
    m_fraFields->setAutoFillBackground(true);
    m_fraFields->hide();

    m_model = new PreviewModel(m_form.fgPreView(), this);
    m_model->SetPageBreakPicture(Picture(QStringLiteral("pagebreak")));
    m_grid = new QTableView(m_fraFiles);
    m_grid->setObjectName(QStringLiteral("fgPreView"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->setIconSize(QSize(48, 14));
    // A table view gets its mouse events through the viewport and its keys itself, so both need
    // the filter.
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    // A width the user gave a column is his until the window closes; the program's own resizes
    // happen while m_settingColumns is set.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int width) {
        if (!m_settingColumns) {
            m_userColumnWidths[col] = width;
        }
    });
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // Grid row 0 is table row 1, because the table's row 0 is the heading. The cursor is moved
        // first, since the double click is passed on without a row.
        m_form.fgPreView().SetCursorRow(index.row() + 1);
        m_form.PreviewDoubleClick();
        Render(true);
    });

    m_lblHint = new QLabel(Q(reportlayout::kNoReportHint), m_fraFiles);
    m_lblHint->setObjectName(QStringLiteral("lblHint"));
    m_lblHint->setWordWrap(true);
    m_lblHint->setAlignment(Qt::AlignCenter);
    m_lblHint->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the command can be copied
    m_lblHint->hide();

    m_lblErr = new QLabel(m_fraFiles);
    m_lblErr->setObjectName(QStringLiteral("lblErr"));
    m_lblErr->setWordWrap(true);
    m_lblErr->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_lblErr->setGeometry(ToPixels(reportlayout::kErrorLeft), ToPixels(reportlayout::kErrorTop),
                          ToPixels(reportlayout::kErrorWidth), ToPixels(reportlayout::kErrorHeight));

    QFont fieldFont = font();
    fieldFont.setPointSize(9);
    fieldFont.setBold(true);
    for (int i = 0; i < templates::kHeaderSlotCount; ++i) {
        auto* label = new QLabel(m_fraFields);
        label->setObjectName(QStringLiteral("lblField%1").arg(i));
        auto* text = new QLineEdit(m_fraFields);
        text->setObjectName(QStringLiteral("txtField%1").arg(i));
        text->setFont(fieldFont);
        text->installEventFilter(this);
        // textEdited comes from typing and not from setText(), so a text that Render() fills in
        // doesn't come back to the form as input.
        connect(text, &QLineEdit::textEdited, this,
                [this, i](const QString& value) { m_form.SetFieldText(i, Utf8(value)); });
        m_labels[static_cast<std::size_t>(i)] = label;
        m_texts[static_cast<std::size_t>(i)] = text;
    }

    for (const SelectionBox box :
         {SelectionBox::KrdkDump, SelectionBox::RdsDir, SelectionBox::RdsFile, SelectionBox::SheetNo}) {
        auto* combo = new QComboBox(this);
        combo->setEditable(true);
        // The form owns the list of entries, so Qt must not add what the user types.
        combo->setInsertPolicy(QComboBox::NoInsert);
        const HostedBoxSpec hosted = HostedBox(box);
        combo->setToolTip(Q(hosted.tooltip));
        combo->setFixedWidth(ToPixels(hosted.width));
        connect(combo, &QComboBox::textActivated, this, [this, box](const QString& text) { BoxChosen(box, text); });
        // Sent on Enter and also when the box loses the focus. Comparing with the form's text
        // keeps a mere visit to the box, or an entry already handled, from running the box's
        // handling.
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this, box, combo] {
            if (Utf8(combo->currentText()) != m_form.Box(box).text) {
                BoxChosen(box, combo->currentText());
            }
        });
        m_boxes[box] = combo;
    }
    // In the same order as the boxes in the loop below, which takes the next name on each turn;
    // the two lists have to change together.
    const char* names[] = {"cboKrdkDump", "cboRdsDir", "cboRdsFile", "cboSheetNo"};
    int n = 0;
    for (const SelectionBox box :
         {SelectionBox::KrdkDump, SelectionBox::RdsDir, SelectionBox::RdsFile, SelectionBox::SheetNo}) {
        m_boxes[box]->setObjectName(QString::fromLatin1(names[n++]));
    }
    QComboBox* sheetNo = m_boxes[SelectionBox::SheetNo];
    // Typed keys reach the box, which hands them to its line edit without a filter in between.
    sheetNo->installEventFilter(this);
    sheetNo->lineEdit()->installEventFilter(this);
    // The form gets this box's text at every edit, while the other boxes wait until an entry is
    // chosen or the editing is finished.
    connect(sheetNo->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { m_form.SetBoxText(SelectionBox::SheetNo, Utf8(text)); });
    // Last: the filter reads the widgets made above.
    central->installEventFilter(this);
}

// --- Command bars ---------------------------------------------------------------------------------

QAction* MainWindow::CommandAction(int id, std::string_view caption)
{
    auto* action = new QAction(Q(caption), this);
    action->setData(id);
    if (const QIcon picture = CommandPicture(id); !picture.isNull()) {
        action->setIcon(picture);
    }
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    m_actions.emplace(id, action);
    return action;
}

// Calls itself for submenus. An item with items of its own becomes a popup and gets no action, so
// its command number isn't used.
void MainWindow::AddMenuItems(QMenu& menu, const std::vector<MenuItem>& items)
{
    for (const MenuItem& item : items) {
        // The test for an empty menu keeps a separator from standing at the top.
        if (item.beginGroup && !menu.isEmpty()) {
            menu.addSeparator();
        }
        if (!item.items.empty()) {
            QMenu* popup = menu.addMenu(Q(item.caption));
            AddMenuItems(*popup, item.items);
        } else if (item.id == commands::kToolbarList) {
            // One check item per toolbar, to show or hide it.
            m_toolbarMenu = &menu;
        } else {
            QAction* action = CommandAction(item.id, item.caption);
            // Theme commands can be ticked, to show which is in use; Render() sets the tick on
            // checkable actions.
            action->setCheckable(ThemeForCommand(item.id) != nullptr);
            menu.addAction(action);
        }
    }
}

// The order matters: the menus come first because one of them may set m_toolbarMenu, which the
// toolbars then fill with their show and hide items. The hosted controls take the boxes made by
// BuildViews().
void MainWindow::BuildCommandBars(const CommandBarsTable& table)
{
    menuBar()->setObjectName(QStringLiteral("mnuBar"));
    menuBar()->setAccessibleName(Q(table.menuBarTitle));
    for (const Menu& menu : table.menus) {
        QMenu* popup = menuBar()->addMenu(Q(menu.caption));
        AddMenuItems(*popup, menu.items);
    }
    for (const KeyBinding& key : table.keys) {
        // This action has no caption and stands on no menu; adding it to the window is what makes
        // its shortcut work. Qt's codes for letters are the capital ASCII codes, so a key of 83
        // gives Ctrl+S.
        QAction* binding = CommandAction(key.id, {});
        binding->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(key.key)));
        binding->setShortcutContext(Qt::WindowShortcut);
        addAction(binding);
    }

    for (const shell::Toolbar& bar : table.toolbars) {
        auto* toolbar = new QToolBar(Q(bar.name), this);
        toolbar->setObjectName(Q(bar.name));
        // Each bar docks on a row of its own, so that a hosted box is never folded away.
        const Qt::ToolBarArea area = bar.dock == Dock::Top ? Qt::TopToolBarArea : Qt::BottomToolBarArea;
        // The first bar in an area needs no break. Each later one finds a bar there already and
        // starts a new row.
        if (std::any_of(m_toolbars.begin(), m_toolbars.end(),
                        [&](QToolBar* other) { return toolBarArea(other) == area; })) {
            addToolBarBreak(area);
        }
        addToolBar(area, toolbar);
        for (const ToolbarControl& control : bar.controls) {
            if (control.beginGroup && !toolbar->actions().isEmpty()) {
                toolbar->addSeparator();
            }
            if (control.kind == ControlKind::HostedWindow) {
                // A hosted control must name its box, and at() throws if that box hasn't been
                // made.
                QComboBox* combo = m_boxes.at(*control.hosted);
                if (!control.tooltip.empty()) {
                    combo->setToolTip(Q(control.tooltip));
                }
                // On a toolbar a widget is shown and hidden through the action that addWidget()
                // returns, not by itself. Filing that action under the command lets Render()
                // control the box like a button.
                QAction* hosted = toolbar->addWidget(combo);
                hosted->setData(control.id);
                m_actions.emplace(control.id, hosted);
                continue;
            }
            QAction* action = CommandAction(control.id, control.caption);
            action->setCheckable(control.kind == ControlKind::CheckItem || ThemeForCommand(control.id) != nullptr);
            action->setStatusTip(Q(control.description));
            // Takes the first text that isn't empty: the tooltip, then the caption, then the
            // description.
            action->setToolTip(Q(!control.tooltip.empty()   ? control.tooltip
                                 : !control.caption.empty() ? control.caption
                                                            : control.description));
            // The access key of a bar button works as it does in a menu.
            if (control.caption.find('&') != std::string_view::npos) {
                // The letter after the "&" makes the shortcut, so "&Open" answers to Alt+O.
                action->setShortcut(QKeySequence::mnemonic(action->text()));
            }
            toolbar->addAction(action);
            // The bar makes the button when the action is added, so the style can't be set any
            // earlier.
            if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action))) {
                switch (control.style) {
                case ButtonStyle::Caption: button->setToolButtonStyle(Qt::ToolButtonTextOnly); break;
                case ButtonStyle::Icon: button->setToolButtonStyle(Qt::ToolButtonIconOnly); break;
                case ButtonStyle::IconAndCaption:
                    // Without a caption there is nothing to put beside the icon.
                    button->setToolButtonStyle(control.caption.empty() ? Qt::ToolButtonIconOnly
                                                                       : Qt::ToolButtonTextBesideIcon);
                    break;
                case ButtonStyle::Automatic: button->setToolButtonStyle(Qt::ToolButtonTextOnly); break;
                }
            }
        }
        toolbar->setVisible(bar.visibleAtFirstStart);
        m_toolbars.push_back(toolbar);
        // Still null if the table's menus have no toolbar list; the bars then get no item there.
        if (m_toolbarMenu != nullptr) {
            m_toolbarMenu->addAction(toolbar->toggleViewAction());
        }
    }

    for (const StatusPane& pane : table.panes) {
        // A pane that hosts the progress bar is taken as such whatever its number, as this is
        // tested first.
        if (pane.hostsProgress) {
            m_progressBar = new QProgressBar(statusBar());
            m_progressBar->setObjectName(QStringLiteral("KvibProgressBar"));
            m_progressBar->setFixedWidth(pane.width / 2);
            m_progressBar->setRange(0, 100);
            m_progressBar->setValue(panes::kInitialProgressValue);
            m_progressBar->setTextVisible(false);
            statusBar()->addPermanentWidget(m_progressBar);
            m_progressBar->setVisible(pane.visible);
            m_services.progress.Attach(m_progressBar);
        } else if (pane.id == panes::kStatus) {
            m_statusPane = new QLabel(statusBar());
            m_statusPane->setObjectName(QStringLiteral("staPane1"));
            m_statusPane->setFixedWidth(pane.width);
            statusBar()->addPermanentWidget(m_statusPane);
            m_statusPane->setVisible(pane.visible);
        }
        // The message pane is the status bar's own; the lock-key panes have no portable source
        // for their state and are left out rather than shown wrong.
    }
    statusBar()->show();
}

// Collects what is filed under one command, which can stand on a menu, a key and a toolbar. An
// unknown number gives an empty list.
std::vector<QAction*> MainWindow::Actions(int id) const
{
    std::vector<QAction*> found;
    const auto [first, last] = m_actions.equal_range(id);
    for (auto it = first; it != last; ++it) {
        found.push_back(it->second);
    }
    return found;
}

// Looks a bar up by the object name that BuildCommandBars() gave it; null if there is none by that
// name.
QToolBar* MainWindow::Toolbar(std::string_view name) const
{
    for (QToolBar* bar : m_toolbars) {
        if (bar->objectName() == Q(name)) {
            return bar;
        }
    }
    return nullptr;
}

void MainWindow::Execute(int id)
{
    // Kept from before the command, to see afterwards whether it switched views. If not, the focus
    // stays where the user had it. Render() runs before FocusView() because a hidden view can't
    // take the focus.
    const bool fieldsView = m_form.FieldsViewShown();
    m_form.ExecuteCommand(id);
    Render(true);
    if (m_form.FieldsViewShown() != fieldsView) {
        FocusView();
    }
}

// The keyboard goes into the view just shown: the field the form names, or the grid. A header
// view without a field in use takes it itself, so that typing cannot land in a selection box.
void MainWindow::FocusView()
{
    // Makes FieldEvent() ignore the focus events that setFocus() causes. The form has already
    // chosen the field, and would otherwise be told of it as if the user had gone there.
    m_movingFocus = true;
    if (!m_form.FieldsViewShown()) {
        m_grid->setFocus(Qt::OtherFocusReason);
    } else if (const std::optional<int> field = m_form.FocusedField()) {
        m_texts[static_cast<std::size_t>(*field)]->setFocus(Qt::OtherFocusReason);
    } else {
        m_fraFields->setFocus(Qt::OtherFocusReason);
    }
    m_movingFocus = false;
    Render(false);
}

void MainWindow::BoxChosen(SelectionBox box, const QString& text)
{
    m_form.SetBoxText(box, Utf8(text));
    Render(true);
}

// --- Rendering ------------------------------------------------------------------------------------

void MainWindow::Render(bool tableChanged)
{
    for (const auto& [id, action] : m_actions) {
        // The state is asked by command number, so all actions of one command agree.
        const CommandState state = m_form.Command(id);
        const QSignalBlocker block(action);
        action->setEnabled(state.enabled);
        if (action->isCheckable()) {
            action->setChecked(state.checked);
        }
        action->setVisible(state.visible);
    }

    for (const auto& [box, combo] : m_boxes) {
        const ComboBoxState& state = m_form.Box(box);
        // A blocker silences one object, so the box and its line edit each need their own.
        const QSignalBlocker block(combo);
        const QSignalBlocker blockEdit(combo->lineEdit());
        QStringList entries;
        for (const std::string& entry : state.entries) {
            entries << QString::fromStdString(entry);
        }
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) {
            shown << combo->itemText(i);
        }
        // Refilling the box would drop its current entry and its text, so an unchanged list is
        // left alone.
        if (shown != entries) {
            combo->clear();
            combo->addItems(entries);
        }
        const QString text = QString::fromStdString(state.text);
        // The current entry follows the text: a box whose entry and text differ picks the entry
        // named by its text when it loses the focus, which would run the box's handling.
        const int entry = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (entry >= 0 && combo->currentIndex() != entry) {
            combo->setCurrentIndex(entry);
        }
        // Setting the text moves the cursor to its end, which would disturb typing in the middle;
        // hence just when it differs.
        if (combo->currentText() != text) {
            combo->setEditText(text);
        }
        if (state.background != preview::kStandardColor) {
            SetBackground(*combo, QPalette::Base, state.background);
        }
    }

    const std::uint32_t back = m_form.ThemeBackColor();
    SetBackground(*m_fraFiles, QPalette::Window, back);
    SetBackground(*m_fraFields, QPalette::Window, back);
    const MainLayout& layout = m_form.Layout();
    const QRect frame(ToPixels(layout.frame.left), ToPixels(layout.frame.top), ToPixels(layout.frame.Width()),
                      ToPixels(layout.frame.Height()));
    m_fraFiles->setGeometry(frame);
    m_fraFields->setGeometry(frame);
    m_fraFiles->setVisible(!m_form.FieldsViewShown());
    m_fraFields->setVisible(m_form.FieldsViewShown());

    // The no-match message takes a strip of its own above the grid, so that it never hides a row.
    const LabelState& err = m_form.lblErr();
    int gridTop = ToPixels(reportlayout::kGridTop);
    int gridHeight = ToPixels(layout.gridHeight);
    // The strip is taken from the grid's top and the lower edge stays put: a grid at 10 and 300
    // high, with a strip of 30, moves to 40 and is 270 high. If the strip is higher than the grid,
    // the height stops at 0.
    if (err.visible) {
        const int strip = ToPixels(reportlayout::kErrorHeight);
        m_lblErr->setGeometry(ToPixels(reportlayout::kGridLeft), gridTop, ToPixels(layout.gridWidth), strip);
        gridTop += strip;
        gridHeight = std::max(gridHeight - strip, 0);
    }
    m_grid->setGeometry(ToPixels(reportlayout::kGridLeft), gridTop, ToPixels(layout.gridWidth), gridHeight);

    const ComboBoxState& report = m_form.Box(SelectionBox::KrdkDump);
    m_lblHint->setVisible(NoReportHintShown(report.text, report.entries.size(), m_form.fgPreView().RowCount()));
    // Follows the grid's new place, so it comes after the grid was moved. A grid of 600 by 400
    // pixels leaves the hint 552 by 328. Grid and hint share a parent, so raising the hint puts it
    // on top.
    m_lblHint->setGeometry(m_grid->geometry().adjusted(24, 48, -24, -24));
    m_lblHint->raise();

    m_lblErr->setText(QString::fromStdString(err.caption));
    SetBackground(*m_lblErr, QPalette::WindowText, err.foreColor);
    m_lblErr->setVisible(err.visible);

    const templates::HeaderSlots& headerSlots = m_form.HeaderSlots();
    for (int i = 0; i < templates::kHeaderSlotCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const templates::HeaderSlot& slot = headerSlots[k];
        const FieldGeometry& place = layout.fields[k];
        QLabel* label = m_labels[k];
        QLineEdit* text = m_texts[k];
        label->setText(QString::fromStdString(slot.caption));
        label->setEnabled(slot.captionEnabled);
        label->setGeometry(ToPixels(place.labelLeft), ToPixels(place.top), ToPixels(fieldlayout::kLabelWidth),
                           ToPixels(fieldlayout::kLabelHeight));
        text->setGeometry(ToPixels(place.textLeft), ToPixels(place.top), ToPixels(place.textWidth),
                          ToPixels(fieldlayout::kTextHeight));
        const QSignalBlocker block(text);
        const QString value = QString::fromStdString(slot.text);
        // Writing back the same text would move the cursor while the user types.
        if (text->text() != value) {
            text->setText(value);
        }
        text->setEnabled(slot.enabled);
        SetBackground(*text, QPalette::Base, slot.background);
        // A selection is set just in the field the form names, and just when it has a length, so
        // the cursor is otherwise left alone. With no field named, the empty optional equals no
        // slot number.
        if (m_form.FocusedField() == i && slot.selectionLength > 0) {
            text->setSelection(static_cast<int>(slot.selectionStart), static_cast<int>(slot.selectionLength));
        }
    }

    const ProgressPaneState& pane = m_form.ProgressPane();
    // Null as long as no pane for it has been built.
    if (m_progressBar != nullptr) {
        m_progressBar->setVisible(pane.progressVisible);
    }
    if (m_statusPane != nullptr) {
        m_statusPane->setVisible(pane.statusVisible);
    }
    ShowBusyPointer(m_form.BusyPointer());

    const preview::PreviewTable& table = m_form.fgPreView();
    m_settingColumns = true;
    if (tableChanged) {
        // Read before the reload and put back once the spans and the row height are set, so that
        // the grid stays where the user had scrolled it.
        const int scroll = m_grid->verticalScrollBar()->value();
        m_model->Reload();
        // The location column is narrow: spread over its empty row, a location's name shows whole.
        m_grid->clearSpans();
        // Row 0 is the heading and is passed over, and grid rows are one lower than table rows. A
        // table with one column is left out, as there is nothing to spread over.
        for (int row = 1; row < table.RowCount() && table.ColCount() > 1; ++row) {
            if (NameOnlyLocationRow(table, row)) {
                m_grid->setSpan(row - 1, 0, 1, table.ColCount());
            }
        }
        // All rows get the height of the first one below the heading, and at least one pixel.
        m_grid->verticalHeader()->setDefaultSectionSize(std::max(ToPixels(table.RowHeight(1)), 1));
        m_grid->verticalScrollBar()->setValue(scroll);
        const int cursor = table.CursorRow();
        if (cursor >= 1) {
            m_grid->selectionModel()->setCurrentIndex(m_model->index(cursor - 1, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    // The layout refits the columns to the grid's width, so they follow every render, except those
    // the user sized himself.
    for (int col = 0; col < table.ColCount() && col < m_grid->horizontalHeader()->count(); ++col) {
        const auto own = m_userColumnWidths.find(col);
        // The user's widths were noted in pixels as the header reported them; the table's own are
        // in twips and need converting.
        const int width = own != m_userColumnWidths.end() ? own->second : ToPixels(table.ColumnWidth(col));
        if (m_grid->columnWidth(col) != width) {
            m_grid->setColumnWidth(col, width);
        }
    }
    m_settingColumns = false;
}

// --- Events ---------------------------------------------------------------------------------------

int MainWindow::FieldSlot(QObject* watched) const
{
    for (int i = 0; i < templates::kHeaderSlotCount; ++i) {
        if (m_texts[static_cast<std::size_t>(i)] == watched) {
            return i;
        }
    }
    return -1;
}

// Runs before the line edit gets the event. False lets it go on to the line edit, true keeps it
// back.
bool MainWindow::FieldEvent(int slot, QEvent& event)
{
    switch (event.type()) {
    case QEvent::FocusIn:
        if (!m_movingFocus) {
            m_form.FieldFocusReceived(slot);
            // After the click that brought the focus has placed the cursor.
            QTimer::singleShot(0, this, [this] { Render(false); });
        }
        return false;
    case QEvent::FocusOut:
        if (!m_movingFocus) {
            m_form.FieldFocusLost(slot);
            Render(false);
        }
        return false;
    case QEvent::KeyPress: {
        const int code = KeyCode(static_cast<QKeyEvent&>(event));
        // Keys without a code, such as the arrows, belong to the line edit alone.
        if (code == 0) {
            return false;
        }
        // The form hears of the key before the line edit does. An ordinary character then goes on,
        // and the changed text follows through textEdited.
        m_form.FieldKeyTyped(slot, code);
        if (code != templates::kKeyEnter) {
            return false;
        }
        // Enter is kept from the line edit. The form may have moved on to another field, and the
        // focus follows it there under the flag, so the form isn't told of its own move.
        if (const std::optional<int> target = m_form.FocusedField()) {
            m_movingFocus = true;
            m_texts[static_cast<std::size_t>(*target)]->setFocus(Qt::OtherFocusReason);
            m_movingFocus = false;
        }
        Render(false);
        return true;
    }
    default: return false;
    }
}

void MainWindow::GridMouseUp(QMouseEvent& event)
{
    // The event counts from the viewport's corner, below the column headings, but the form expects
    // positions in the whole grid.
    const QPoint inGrid = m_grid->viewport()->mapTo(m_grid, event.position().toPoint());
    // One bit for each key: Shift is 1, Ctrl 2 and Alt 4, so Shift with Alt gives 5.
    const int shift = (event.modifiers() & Qt::ShiftModifier ? 1 : 0) |
                      (event.modifiers() & Qt::ControlModifier ? 2 : 0) | (event.modifiers() & Qt::AltModifier ? 4 : 0);
    const int button = event.button() == Qt::RightButton ? kRightButton : kLeftButton;
    m_form.PreviewMouseUp(button, shift, ToTwips(inGrid.x()), ToTwips(inGrid.y()));
    // The form has just decided whether there is a menu and what it holds, so this has to follow
    // the call above.
    ShowContextMenu(event.globalPosition().toPoint());
}

// Returns true for keys dealt with here, which the grid then doesn't see.
bool MainWindow::GridKey(QKeyEvent& event)
{
    const bool menuKey =
        event.key() == Qt::Key_Menu || (event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        // Below the current row's location cell, brought into sight first.
        const int row = m_form.fgPreView().CursorRow();
        // Without a current row there is nothing to open the menu on, but the key still counts as
        // handled.
        if (row < 1 || row > m_model->rowCount()) {
            return true;
        }
        const QModelIndex index = m_model->index(row - 1, 0);
        // Must come before the cell is measured, as its place in the viewport changes with
        // scrolling.
        m_grid->scrollTo(index);
        const QRect cell = m_grid->visualRect(index);
        // Half a row's height in from the cell's left edge, so 10 pixels for a row of 20. The same
        // point goes to the form in grid coordinates and to the menu in screen coordinates.
        const QPoint inViewport(cell.left() + cell.height() / 2, cell.bottom());
        const QPoint inGrid = m_grid->viewport()->mapTo(m_grid, inViewport);
        m_form.PreviewMenuKey(ToTwips(inGrid.x()), ToTwips(inGrid.y()));
        ShowContextMenu(m_grid->viewport()->mapToGlobal(inViewport));
        return true;
    }
    // Insert and Delete on the number pad carry the keypad modifier and count as plain keys. With
    // Ctrl, Shift or Alt they are left to the grid.
    if (event.modifiers() != Qt::NoModifier && event.modifiers() != Qt::KeypadModifier) {
        return false;
    }
    switch (event.key()) {
    case Qt::Key_Insert: m_form.PreviewInsertKey(); break;
    case Qt::Key_Delete: m_form.PreviewDeleteKey(); break;
    default: return false;
    }
    Render(true);
    return true;
}

// Shows the menu the form has prepared, and does nothing if it prepared none. The form hears of
// the outcome either way, as a command or as a dismissal.
void MainWindow::ShowContextMenu(const QPoint& global)
{
    const ContextMenuState& state = m_form.ContextMenu();
    if (!state.shown) {
        return;
    }
    QMenu menu(this);
    menu.setObjectName(Q(state.name));
    for (const ContextMenuItem& item : state.items) {
        if (item.beginGroup) {
            menu.addSeparator();
        }
        QString caption = QString::fromStdString(item.caption);
        if (!item.keys.empty()) {
            // Qt sets what follows a tab at the right edge, like a shortcut, without binding the
            // key.
            caption += QStringLiteral("\t") + QString::fromStdString(item.keys);
        }
        QAction* action = menu.addAction(caption);
        action->setData(item.id);
        action->setEnabled(item.enabled);
        if (const QIcon picture = CommandPicture(item.id); !picture.isNull()) {
            action->setIcon(picture);
        }
    }
    // Stays null if the menu is closed without a choice. The command runs after exec() has
    // returned, so its own dialogs don't open under a menu; the action is still alive, as the menu
    // lives until the end of this method.
    QAction* chosen = nullptr;
    connect(&menu, &QMenu::triggered, this, [&chosen](QAction* action) { chosen = action; });
    menu.exec(global);
    if (chosen != nullptr) {
        Execute(chosen->data().toInt());
    } else {
        m_form.DismissContextMenu();
    }
}

// The first matching case decides, so the tests go from the single widgets to the field slots and
// then to the base class.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        // A minimised window has no useful size to lay out for. Render() resizes the frames inside
        // the central widget, not the widget itself, so it doesn't bring on another resize here.
        if (!isMinimized()) {
            m_form.LayoutMainWindow();
            Render(false);
        }
        return false;
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        return GridKey(static_cast<QKeyEvent&>(*event));
    }
    if (watched == m_grid && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent&>(*event).reason() == QContextMenuEvent::Keyboard) {
        // The menu key's own key press has shown the menu already.
        return true;
    }
    if (watched == m_grid->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto& mouse = static_cast<QMouseEvent&>(*event);
            const QModelIndex index = m_grid->indexAt(mouse.position().toPoint());
            if (index.isValid()) {
                // Set at the press, whichever button it was, so that a right click has moved the
                // cursor to its row before the release asks for the menu. A press below the last
                // row leaves the cursor alone.
                m_form.fgPreView().SetCursorRow(index.row() + 1);
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto& mouse = static_cast<QMouseEvent&>(*event);
            if (mouse.button() == Qt::RightButton) {
                GridMouseUp(mouse);
                return true;
            }
        }
        return false;
    }
    // The filter is already on the grid before the boxes are made, and at() would throw for a
    // missing box; hence the count first.
    if (m_boxes.count(SelectionBox::SheetNo) != 0 && event->type() == QEvent::KeyPress &&
        (watched == m_boxes.at(SelectionBox::SheetNo) || watched == m_boxes.at(SelectionBox::SheetNo)->lineEdit())) {
        const int code = KeyCode(static_cast<QKeyEvent&>(*event));
        // A key the form refuses is swallowed and doesn't reach the box. Keys that type nothing
        // pass without asking.
        return code != 0 && !m_form.SheetNoKeyTyped(code);
    }
    if (const int slot = FieldSlot(watched); slot >= 0) {
        return FieldEvent(slot, *event);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The form's Close() runs at most once, even if a second close event comes. After
    // RecreateWindow() it doesn't run from here at all, as the flag is set by then.
    if (!m_closed) {
        m_closed = true;
        m_form.Close();
    }
    event->accept();
}

// --- MainWindowHost -------------------------------------------------------------------------------

ScreenSize MainWindow::Screen() const
{
    // The largest screen: the size clamps keep a window that fits on any screen as it was; the
    // fitting onto the screens, when placed, does the rest.
    ScreenSize size{0, 0};
    // Width and height are taken separately, so the result need not match a real screen: 1920 by
    // 1080 beside 1200 by 1920 gives 1920 by 1920.
    for (const DesktopRect& area : DesktopOf(*this).screens) {
        size.width = std::max(size.width, area.width);
        size.height = std::max(size.height, area.height);
    }
    // With no screen known, a size of 1024 by 768 pixels stands in, so the result isn't zero.
    if (size.width == 0 || size.height == 0) {
        return {ToTwips(1024), ToTwips(768)};
    }
    return size;
}

void MainWindow::PlaceWindow(const WindowPlacement& placement)
{
    const Desktop desktop = DesktopOf(*this);
    // Read from the settings again, to learn whether anything was stored: the placement handed in
    // doesn't tell a restored rectangle from a default one.
    const std::optional<WindowPlacement> stored =
        ReadStoredPlacement(m_form.Settings(), kMainWindowName, kMainMinimumHeight, kMainMinimumWidth);
    if (stored) {
        m_placement = ApplyPlacement(*this, placement, kMainMinimumHeight, kMainMinimumWidth, desktop);
        // Not the clamped rectangle: a start on a smaller screen keeps the stored size.
        m_placement.restored = *stored;
    } else {
        WindowPlacement first = FirstStartPlacement(desktop, kMainMinimumHeight, kMainMinimumWidth);
        // On a first start the rectangle handed in isn't used, but its window state is.
        first.windowState = placement.windowState;
        m_placement = ApplyPlacement(*this, first, kMainMinimumHeight, kMainMinimumWidth, desktop);
    }
    // Remembered apart from the geometry, since ApplyPlacement() doesn't put the window into that
    // state.
    m_placedState = placement.windowState;
}

// While the window stays where it was placed, this gives the restored placement again, so that
// fitting it onto a smaller screen doesn't overwrite the stored one.
WindowPlacement MainWindow::CurrentPlacement() const
{
    return m_placement.ToStore(PlacementOf(*this));
}

void MainWindow::RestoreFromMinimised()
{
    // Clears one flag and leaves the rest, so a window that was maximised before it was minimised
    // comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
}

std::int32_t MainWindow::WindowWidth() const
{
    return ToTwips(width());
}

std::int32_t MainWindow::WindowHeight() const
{
    return ToTwips(height());
}

void MainWindow::ResizeWindow(std::int32_t width, std::int32_t height)
{
    resize(ToPixels(width), ToPixels(height));
}

// Acts on the whole application, the dialogs included. An unknown number falls back to the default
// theme. If Qt has no style by the theme's name, the current style stays and just the colours
// change. The palette follows the style so that it has the last word on colours.
void MainWindow::SetVisualTheme(int number)
{
    const Theme* theme = ThemeByNumber(number);
    if (theme == nullptr) {
        theme = ThemeByNumber(kDefaultTheme);
    }
    if (QStyle* style = QStyleFactory::create(Q(theme->look.style))) {
        QApplication::setStyle(style);
    }
    QApplication::setPalette(PaletteOf(theme->look));
}

// Qt's state is binary, so it is kept as Base64 text. It knows the toolbars by their object names;
// renaming one loses its stored place.
std::string MainWindow::SaveBarLayout() const
{
    return saveState().toBase64().toStdString();
}

// The bars must have been built before this, as the state is applied to toolbars that exist. An
// empty text leaves them as they were built.
void MainWindow::LoadBarLayout(std::string_view layout)
{
    if (!layout.empty()) {
        restoreState(QByteArray::fromBase64(QByteArray(layout.data(), static_cast<qsizetype>(layout.size()))));
    }
}

// The area left between the bars and the status bar. It starts at 0, 0 because the two frames are
// placed inside the central widget, not the window.
TwipsRect MainWindow::FreeClientRect() const
{
    const QWidget* area = centralWidget();
    return {0, 0, ToTwips(area->width()), ToTwips(area->height())};
}

void MainWindow::CloseWindow()
{
    close();
}

void MainWindow::RecreateWindow()
{
    // Set first, so that closing this window later doesn't close the form, which is still needed.
    // The callback comes last, so nothing here touches the window after it.
    m_closed = true;
    hide();
    if (m_services.recreate) {
        m_services.recreate();
    }
}

void MainWindow::ShowOptionsDialog()
{
    // Declared before the dialog and so destroyed after it, as the dialog holds a reference to it.
    OptionsDialogModel model(m_form, Screen());
    OptionsDialog dialog(
        model, [this] { Render(true); }, this);
    // The dialog's constructor has loaded the model by now, so the window is brought up to date
    // before exec() waits for the user.
    Render(true);
    dialog.exec();
}

void MainWindow::ShowAboutBox()
{
    AboutDialog dialog(m_services.info, {m_services.registry, m_services.launcher, m_services.dialogs}, windowIcon(),
                       m_form.ThemeBackColor(), this);
    dialog.exec();
}

void MainWindow::ShowBusyPointer(bool busy)
{
    // Qt stacks override cursors, so each one set must be taken back once. Repeated calls with the
    // same value stop here and keep the two in step.
    if (busy == m_busyShown) {
        return;
    }
    // Set before events are processed, as one of them may render the window and come back here.
    m_busyShown = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Lets waiting repaints through before the work begins, while clicks and keys stay in the
        // queue until later.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// Returns nothing about the user's choice: the answer, the tick box and the placement reach the
// form through the model, which lives longer than the dialog.
void MainWindow::ShowWarningDialog()
{
    WarningDialogModel model(m_form, Screen());
    WarningDialog dialog(model, this);
    dialog.exec();
}

}  // namespace fyllark::shell::widgets
