#pragma once

#include <array>
#include <functional>
#include <map>
#include <vector>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QTableView>
#include <QToolBar>

#include "shell/AboutBox.h"
#include "shell/CommandTable.h"
#include "shell/MainForm.h"
#include "shell/MainWindowHost.h"
#include "shell/widgets/PreviewModel.h"
#include "shell/widgets/QtServices.h"

namespace fyllark::shell::widgets {

// What the window needs beside the form.
struct MainWindowServices {
    const platform::Registry& registry;
    platform::Launcher& launcher;
    platform::UserDialogs& dialogs;
    StatusProgress& progress;
    ProgramInfo info;
    std::function<void()> recreate;  // replaces window and form, after the close sequence ran
};

// The main window: shows the form's state and hands the user's events to it. It decides nothing
// itself.
class MainWindow final : public QMainWindow, public MainWindowHost {
public:
    MainWindow(MainForm& form, MainWindowServices services);
    ~MainWindow() override;

    // Copies the form's state into the widgets; the grid is reread when the table may have changed.
    void Render(bool tableChanged);

    // --- MainWindowHost ---
    ScreenSize Screen() const override;
    void PlaceWindow(const WindowPlacement& placement) override;
    WindowPlacement CurrentPlacement() const override;
    void RestoreFromMinimised() override;
    std::int32_t WindowWidth() const override;
    std::int32_t WindowHeight() const override;
    void ResizeWindow(std::int32_t width, std::int32_t height) override;
    void BuildCommandBars(const CommandBarsTable& table) override;
    void SetVisualTheme(int number) override;
    std::string SaveBarLayout() const override;
    void LoadBarLayout(std::string_view layout) override;
    TwipsRect FreeClientRect() const override;
    void CloseWindow() override;
    void RecreateWindow() override;
    void ShowOptionsDialog() override;
    void ShowAboutBox() override;
    void ShowWarningDialog() override;
    void ShowBusyPointer(bool busy) override;

    // The window state the stored placement asked for, to show the window with.
    int PlacedState() const { return m_placedState; }

    // For the tests: the widgets by the names the form uses.
    QTableView* fgPreView() const { return m_grid; }
    QComboBox* Box(SelectionBox box) const { return m_boxes.at(box); }
    QLineEdit* txtField(int slot) const { return m_texts[static_cast<std::size_t>(slot)]; }
    QLabel* lblField(int slot) const { return m_labels[static_cast<std::size_t>(slot)]; }
    QFrame* fraFiles() const { return m_fraFiles; }
    QFrame* fraFields() const { return m_fraFields; }
    QLabel* lblErr() const { return m_lblErr; }
    QLabel* lblHint() const { return m_lblHint; }
    QProgressBar* KvibProgressBar() const { return m_progressBar; }
    std::vector<QAction*> Actions(int id) const;
    QToolBar* Toolbar(std::string_view name) const;
    PreviewModel* Model() const { return m_model; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildViews();
    QAction* CommandAction(int id, std::string_view caption);
    void AddMenuItems(QMenu& menu, const std::vector<MenuItem>& items);
    void Execute(int id);
    void BoxChosen(SelectionBox box, const QString& text);
    void GridMouseUp(QMouseEvent& event);
    // The grid's own keys; true when the key was taken.
    bool GridKey(QKeyEvent& event);
    // The form's context menu, when it asked for one, at a point of the screen.
    void ShowContextMenu(const QPoint& global);
    void FocusView();
    bool FieldEvent(int slot, QEvent& event);
    int FieldSlot(QObject* watched) const;

    MainForm& m_form;
    MainWindowServices m_services;
    PreviewModel* m_model = nullptr;
    QFrame* m_fraFiles = nullptr;
    QFrame* m_fraFields = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_lblErr = nullptr;
    QLabel* m_lblHint = nullptr;
    std::array<QLabel*, templates::kHeaderSlotCount> m_labels{};
    std::array<QLineEdit*, templates::kHeaderSlotCount> m_texts{};
    std::map<SelectionBox, QComboBox*> m_boxes;
    std::multimap<int, QAction*> m_actions;
    std::vector<QToolBar*> m_toolbars;
    QMenu* m_toolbarMenu = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_statusPane = nullptr;
    bool m_busyShown = false;
    std::map<int, int> m_userColumnWidths;  // pixels, by column, as the user dragged them
    bool m_settingColumns = false;          // the program, not the user, sizes the columns
    bool m_closed = false;                  // the close sequence has run
    bool m_movingFocus = false;             // the program, not the user, moves the focus
    int m_placedState = kWindowNormal;
    KeptPlacement m_placement;  // where the window was put from, and where
};

}  // namespace fyllark::shell::widgets
