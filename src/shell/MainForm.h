#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generate/ErrorTrap.h"
#include "generate/ExcelApp.h"
#include "generate/GenerationState.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Launcher.h"
#include "platform/ProgramWindow.h"
#include "platform/Progress.h"
#include "platform/Registry.h"
#include "platform/UserDialogs.h"
#include "platform/WindowsPaths.h"
#include "preview/ExportFileLoader.h"
#include "preview/PreviewTable.h"
#include "shell/ActionDialogs.h"
#include "shell/MainLayout.h"
#include "shell/MainWindowHost.h"
#include "shell/SettingsStore.h"
#include "shell/StartLog.h"
#include "sources/SourceFailure.h"
#include "template/HeaderFields.h"
#include "template/TemplateDefinition.h"

namespace fyllark::shell {

using preview::Colorref;

// Light yellow of the template boxes at design time.
inline constexpr Colorref kTemplateBoxColor = 0xC0FFFF;
// The system button-face colour in the controls' encoding: the window background until a theme
// gives its own.
inline constexpr Colorref kButtonFaceColor = 0x8000000F;
inline constexpr Colorref kErrorLabelColor = 0x0000C0;  // RGB 192, 0, 0
inline constexpr std::string_view kErrorLabelCaption = "Ingen mall matchar senaste rapport.";

// Mouse buttons as the grid reports them.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;

// The selection boxes of the toolbars.
enum class SelectionBox {
    KrdkDump,  // cboKrdkDump: the report export file
    RdsDir,    // cboRdsDir: the template directory
    RdsFile,   // cboRdsFile: the template workbook
    SheetNo,   // cboSheetNo: the first sheet number
};

struct ComboBoxState {
    std::vector<std::string> entries;
    std::string text;
    Colorref background = preview::kStandardColor;
};

// A hidden file-list control: a directory and the names of its files.
struct FileListState {
    std::string directory;
    std::vector<std::string> entries;
};

struct LabelState {
    std::string caption;
    bool visible = false;
    Colorref foreColor = preview::kStandardColor;
};

struct CommandState {
    bool enabled = true;
    bool checked = false;
    bool visible = true;
};

// Status-bar panes 950 (the progress bar) and 1, and the bar's range and value.
struct ProgressPaneState {
    bool progressVisible = false;
    bool statusVisible = false;
    std::int64_t minimum = 0;
    std::int64_t maximum = 100;
    std::int64_t value = 50;
};

struct ContextMenuItem {
    int id = 0;
    std::string caption;
    bool enabled = false;
    bool beginGroup = false;  // a separator before it
    std::string keys;         // the keys that run it too, shown beside the caption
    bool operator==(const ContextMenuItem&) const = default;
};

// The popup bar of the preview, built anew on every right-button release.
struct ContextMenuState {
    std::string name;
    std::vector<ContextMenuItem> items;
    bool shown = false;
    int x = 0;  // twips, relative to the grid
    int y = 0;
};

// Everything the form needs from outside, handed in at construction.
struct MainFormServices {
    platform::Registry& registry;
    const platform::Environment& environment;
    platform::UserDialogs& dialogs;
    platform::Launcher& launcher;
    platform::Progress& progress;
    templates::TodayText today;  // today's date in the short date format; empty: the system clock's
    // --- Generation ---
    generate::ExcelAppFactory& excel;  // makes the spreadsheet application of each generation
    platform::ProgramWindow& window;   // the program's own window, brought to the front on a file error

    // --- KRETSDOK sources and selection ---
    // How KRETSDOK's Windows paths are named here (see platform::KretsdokHost); null: the plain
    // mapping of a system without Wine.
    const platform::WindowsPaths* cadPaths = nullptr;
    // The start log for the traces of the load and refresh; null: none is written.
    const StartLog* startLog = nullptr;
};

// The main window without widgets: it holds what the controls show and runs the operations that
// work on them. The Qt window renders this state and forwards the user's events here.
class MainForm {
public:
    explicit MainForm(MainFormServices services);
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // --- Controls -------------------------------------------------------------------------------
    preview::PreviewTable& fgPreView() { return m_fgPreView; }
    const preview::PreviewTable& fgPreView() const { return m_fgPreView; }

    const ComboBoxState& Box(SelectionBox box) const;
    const ComboBoxState& cboKrdkDump() const { return Box(SelectionBox::KrdkDump); }
    const ComboBoxState& cboRdsDir() const { return Box(SelectionBox::RdsDir); }
    const ComboBoxState& cboRdsFile() const { return Box(SelectionBox::RdsFile); }
    const ComboBoxState& cboSheetNo() const { return Box(SelectionBox::SheetNo); }
    // Setting a box's text, by the program or by the user, runs that box's change handling.
    void SetBoxText(SelectionBox box, std::string text);
    // Entries change without any handling.
    void SetBoxEntries(SelectionBox box, std::vector<std::string> entries);
    void SetBoxBackground(SelectionBox box, Colorref colour);

    const FileListState& FileIni() const { return m_fileIni; }
    void SetFileIni(std::string directory, std::vector<std::string> entries);

    const templates::HeaderSlots& HeaderSlots() const { return m_slots; }
    // The user typed into header text box `slot`. The text is kept by the field's label and comes
    // back whenever a definition with that label is loaded, in place of its default text.
    void SetFieldText(int slot, std::string text);
    // The header text box that has the focus.
    std::optional<int> FocusedField() const { return m_focusedField; }

    LabelState& lblErr() { return m_lblErr; }
    const LabelState& lblErr() const { return m_lblErr; }

    CommandState Command(int id) const;
    void SetCommandEnabled(int id, bool enabled);
    void SetCommandChecked(int id, bool checked);
    void SetCommandVisible(int id, bool visible);

    const ProgressPaneState& ProgressPane() const { return m_progressPane; }
    bool BusyPointer() const { return m_busyPointer; }
    // Shown at once: the operations that set it run long on the window's thread.
    void SetBusyPointer(bool busy);

    const ContextMenuState& ContextMenu() const { return m_contextMenu; }
    void DismissContextMenu() { m_contextMenu.shown = false; }

    // --- Program-wide values ----------------------------------------------------------------------
    templates::TemplateDefinition& Definition() { return m_definition; }
    const templates::TemplateDefinition& Definition() const { return m_definition; }
    bool TemplateInvalid() const { return m_templateInvalid; }
    void SetTemplateInvalid(bool invalid) { m_templateInvalid = invalid; }
    bool SuppressPreview() const { return m_suppressPreview; }
    void SetSuppressPreview(bool suppress) { m_suppressPreview = suppress; }
    const std::string& ReportId() const { return m_reportId; }
    void SetReportId(std::string reportId) { m_reportId = std::move(reportId); }
    Colorref ThemeBackColor() const { return m_themeBackColor; }
    void SetThemeBackColor(Colorref colour) { m_themeBackColor = colour; }

    SettingsStore& Settings() { return m_settings; }
    // How the last load of the export file ended.
    const preview::ExportLoadResult& LastLoad() const { return m_lastLoad; }

    // --- Report export file and preview table -----------------------------------------------------
    void PreviewKrdkDump();
    void CleanupEmptyRows();
    void CleanupSlashTwo();
    void LayoutPreviewColumns();

    // --- Template definition and header fields --------------------------------------------------
    void LoadTemplateDefinition();
    void MarkColumns();
    void ResetHeaderFields();
    void FieldFocusReceived(int slot);
    void FieldKeyTyped(int slot, int keyCode);
    void FieldFocusLost(int slot);
    // True when the key goes into the start-number box.
    bool SheetNoKeyTyped(int keyCode) const;

    // --- Pagination and row actions ---------------------------------------------------------------
    void ShowPageBreaks();
    void DeleteLocation();
    void InsertManualPageBreak();
    void RemoveManualPageBreak();
    void PreviewDoubleClick();
    // Mouse button released over the grid, x and y in twips relative to it.
    void PreviewMouseUp(int button, int shift, int x, int y);
    // The keys of the grid: the context-menu key (the menu of the current row, shown at x, y),
    // Insert (a manual page break in or out at the current row, as a double-click would) and
    // Delete (the current location, as a double-click would).
    void PreviewMenuKey(int x, int y);
    void PreviewInsertKey();
    void PreviewDeleteKey();
    // The row actions back and forth, until the report is loaded again other than by a template or
    // directory box (which keeps them while the file is unchanged). Only in the report view,
    // where the user sees what changes.
    void UndoPreviewEdit();
    void RedoPreviewEdit();
    bool CanUndoPreviewEdit() const { return !m_fieldsView && !m_undoEdits.empty(); }
    bool CanRedoPreviewEdit() const { return !m_fieldsView && !m_redoEdits.empty(); }

    // --- Connection-table repair ------------------------------------------------------------------
    void AdjustConnectionTable(bool onRequest);

    // --- KRETSDOK sources and selection ---
    // The latest report's identity and first sheet number from the CAD settings file.
    void ReadCurrentReport();
    // Rebuilds the template-directory and report-file lists from KRETSDOK's installation and
    // selects the last used entries; a failing step is reported and the rest still done.
    void RefreshFiles();
    // Lists the workbooks of the template directory and selects the one named after the report.
    void SelectMatchingTemplate();
    // Everything again from KRETSDOK's current state, the preview loaded once at the end.
    void RefreshReport();
    // The "open report file" command: picks the report file in the open-file dialog.
    void ChooseTextFile();
    const FileListState& FileXls() const { return m_fileXls; }
    void SetFileXls(std::string directory, std::vector<std::string> entries);
    // --- Generation ---
    // The generate command: the report in the preview and the header texts into a document made
    // from the selected template. Ends by opening the result in the user's spreadsheet program.
    void GenerateWorkbook();
    // The editing tools: the template workbook in the spreadsheet program, the report split at
    // tabs in LibreOffice Calc, the template definition in the text editor.
    void EditTemplateWorkbook();
    void EditReportText();
    void EditTemplateIni();
    // Begins the next page of the running generation; false when the run must end.
    bool StartNewPage(const std::string& location, const std::string& extension);
    // The full path of the document chosen for the last generation; emptied by a cancelled dialog.
    const std::string& txtExcelFilename() const { return m_txtExcelFilename; }
    const generate::GenerationState& Generation() const { return m_generation; }
    // The status-bar text after a generation: pages written and where.
    const std::string& GenerationStatus() const { return m_generationStatus; }
    // Whether a finished document is opened in the spreadsheet program (on by default).
    void SetOpenResult(bool open) { m_openResult = open; }
    // Off for a form that generates once and is then closed (the command-line tool): the preview, as
    // large as the report, is let go as soon as its rows are on the pages, before the document is
    // saved, so that the two are never held at once. On by default: the window goes on showing it.
    void SetPreviewKeptAfterGeneration(bool keep) { m_keepPreview = keep; }

    // --- Start-up, commands, themes ---
    // The window that shows the form, the start log, and the registry script that holds the
    // default appearance. Load, Close and the commands that need the window do nothing before.
    void AttachWindow(MainWindowHost& window, const StartLog& startLog, std::filesystem::path defaultsScript);
    // The load and close sequences of the main window.
    void Load();
    void Close();
    // A report named when the program was started: selected as if the user had picked it.
    void OpenReport(std::string path);
    void BuildCommandBars();
    void LayoutMainWindow();
    const MainLayout& Layout() const { return m_layout; }
    void ShowFieldsView();
    void ShowReportView();
    bool FieldsViewShown() const { return m_fieldsView; }
    void ApplyTheme(int number);
    void CheckThemeItem(int commandId);
    int CurrentTheme() const { return m_theme; }
    void RestoreDefaultAppearance();
    // "Tomrader" and "/2": the command's check, the setting, and the preview follow `on`.
    void SetIncludeEmptyRows(bool on);
    void SetUseSlashTwo(bool on);
    void ShowOptionsDialog();
    void ShowAboutBox();
    // The single-sheet warning, modal; WarningResult tells how it ended (1: go on).
    void ShowWarningDialog();
    int WarningResult() const { return m_warningResult; }
    void SetWarningResult(int result) { m_warningResult = result; }
    // Runs a command chosen in a bar, by a key or in the context menu. Whatever escapes the
    // operation is swallowed: the operations report their own failures.
    void ExecuteCommand(int id);

private:
    // Forwards the loader's progress to the window and keeps the pane state.
    class PaneProgress final : public platform::Progress {
    public:
        explicit PaneProgress(MainForm& form) : m_form(form) {}
        void SetVisible(bool visible) override;
        void SetRange(std::int64_t minimum, std::int64_t maximum) override;
        void SetValue(std::int64_t value) override;

    private:
        MainForm& m_form;
    };

    ComboBoxState& BoxState(SelectionBox box);
    void RunChangeHandling(SelectionBox box);

    // --- KRETSDOK sources and selection ---
    // Runs one action of the sources: whatever escapes it is shown (error 1004 silently) and the
    // caller goes on with its next action.
    void RunTrapped(const std::function<void()>& action);
    void ShowSourceFailure(const sources::SourceFailure& failure);
    // What the registry tells of itself (a damaged file of a Wine prefix, say), each notice once.
    void ShowRegistryNotices();
    // A path from KRETSDOK's values or files as this system names it.
    std::string CadPath(std::string_view windowsPath) const;
    void Trace(std::string_view message) const;
    // The list is emptied and its text with it, without any handling.
    void ClearBox(SelectionBox box);

    void ShowLoadFailure(preview::ExportLoadStatus status, const std::string& path);
    void ApplyColumnCaptions(const templates::ColumnCaptions& columns);
    void MoveFocusToField(int slot);
    templates::DefinitionContext Context();
    // The text of a slot the user typed in, kept again after the slot changed it ("." to today).
    void KeepTypedText(int slot);
    // The generate command may run: a usable definition whose fields are shown.
    bool GenerateAllowed() const { return !m_templateInvalid && !m_fieldsWithdrawn; }

    // One row action, as the rows it put in or took out at `row`.
    struct PreviewEdit {
        int row = 0;
        std::vector<preview::PreviewTable::RowHandle> rows;
        bool inserted = false;     // the action put the rows in, else it took them out
        bool redrawMarks = false;  // the action drew the page ends again
        std::string location;      // the name in column 0 of `row` when the action ran
    };
    void RecordPreviewEdit(PreviewEdit edit);
    // The report file as the preview last read it; a reload finds it unchanged by these.
    struct ReportIdentity {
        std::string path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written;
        bool operator==(const ReportIdentity&) const = default;
    };
    // The row actions while a template or directory box changes: a reload of the same, unchanged
    // report during the change gets them again, the undo and redo lists with them.
    struct KeptPreviewEdits {
        std::optional<ReportIdentity> report;
        int loads = 0;
        int cursorRow = 0;
        std::vector<PreviewEdit> undo;
        std::vector<PreviewEdit> redo;
    };
    KeptPreviewEdits KeepPreviewEdits() const;
    void RestorePreviewEdits(const KeptPreviewEdits& kept);
    // Runs the action at edit.row again as the user ran it; false when the row no longer allows it.
    bool RedoKeptEdit(const PreviewEdit& edit);
    // Does the edit again (forward) or takes it back.
    void ApplyPreviewEdit(PreviewEdit& edit, bool forward);
    // Moves the last edit of `from` to `to`, doing it again (forward) or taking it back on the way.
    void StepPreviewEdit(std::vector<PreviewEdit>& from, std::vector<PreviewEdit>& to, bool forward);
    void ClearPreviewEdits();
    void BuildContextMenu(int row, bool below, int x, int y);

    platform::Registry& m_registry;
    const platform::Environment& m_environment;
    ActionDialogs m_dialogs;  // shows each message once per user action
    platform::Launcher& m_launcher;
    platform::Progress& m_progress;
    std::unique_ptr<platform::Clock> m_clock;
    templates::TodayText m_today;
    SettingsStore m_settings;
    PaneProgress m_paneProgress;

    preview::PreviewTable m_fgPreView;
    std::map<SelectionBox, ComboBoxState> m_boxes;
    FileListState m_fileIni;
    templates::HeaderSlots m_slots;
    std::optional<int> m_focusedField;
    std::map<std::string, std::string> m_typedTexts;  // by field label
    // A directory change left no definition read: the fields stay empty and generating is off
    // until one is.
    bool m_fieldsWithdrawn = false;
    int m_definitionsRead = 0;
    std::vector<PreviewEdit> m_undoEdits;
    std::vector<PreviewEdit> m_redoEdits;
    std::optional<ReportIdentity> m_loadedReport;
    int m_previewLoads = 0;
    bool m_keepingEdits = false;
    LabelState m_lblErr;
    std::map<int, CommandState> m_commands;
    ProgressPaneState m_progressPane;
    bool m_busyPointer = false;
    ContextMenuState m_contextMenu;

    templates::TemplateDefinition m_definition;
    bool m_templateInvalid = false;
    bool m_suppressPreview = false;
    std::string m_reportId;
    Colorref m_themeBackColor = kButtonFaceColor;
    preview::ExportLoadResult m_lastLoad;

    // --- KRETSDOK sources and selection ---
    platform::PlainWindowsPaths m_plainPaths;
    const platform::WindowsPaths& m_cadPaths;
    const StartLog* m_startLog = nullptr;
    FileListState m_fileXls;
    std::size_t m_registryNoticesShown = 0;
    // --- Generation ---
    // The run itself; false when it ended early (a message told why).
    bool RunGeneration(const std::string& startText);
    // The final save of the run and putting the document in its place.
    bool FinishDocument(generate::ErrorTrap& trap);
    void EndGeneration();

    generate::ExcelAppFactory& m_excel;
    platform::ProgramWindow& m_window;
    generate::GenerationState m_generation;
    generate::PageLayout m_pageLayout;
    std::string m_txtExcelFilename;
    std::string m_generationStatus;
    bool m_singleSheetRun = false;
    bool m_openResult = true;
    bool m_keepPreview = true;
    // --- Start-up, commands, themes ---
    // The section "CNCHSCR" of the CAD settings file has entries.
    bool ConnectionSectionPresent() const;
    void DispatchCommand(int id);
    // A command that ended on an exception: the pointer back and, for a generation, its half-written file gone.
    void EndInterruptedCommand(int id);
    void ToggleCommand(int id, std::string_view setting);
    MainWindowHost* m_windowHost = nullptr;
    std::filesystem::path m_defaultsScript;
    MainLayout m_layout;
    bool m_fieldsView = false;
    int m_theme = -1;
    int m_warningResult = 0;
};

}  // namespace fyllark::shell
