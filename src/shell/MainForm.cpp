/*
 * Keeps the state behind the main window and carries out what the user does with its boxes, header
 * fields and preview table. A new box text goes through RunChangeHandling, which reads the report,
 * the template definition or both. Reading a report fills the table, cleans up its rows and then
 * marks columns and page ends. Row actions are recorded for undo and redo by row number, so code
 * that changes the rows in another way has to clear both lists. Settings are read from the store
 * at each use, so a new value must be stored before the preview is drawn again.
 */
#include "shell/MainForm.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "preview/ConnectionTable.h"
#include "preview/Pagination.h"
#include "preview/PreviewColumns.h"
#include "preview/PreviewMessages.h"
#include "preview/PreviewRows.h"
#include "shell/CommandIds.h"
#include "shell/SettingKeys.h"
#include "template/IniFile.h"
#include "template/PageLayout.h"

namespace fyllark::shell {

namespace {

namespace msg = preview::messages;

// Defaults of the settings as the preview reads them.
constexpr std::string_view kIncludeEmptyRowsDefault = "1";
constexpr std::string_view kUseSlashTwoDefault = "1";
constexpr std::string_view kShowPageBreaksDefault = "1";
// The settings are compared as text: the clean-ups run only on exactly "0", and page ends are
// drawn only on exactly "1".
constexpr std::string_view kSettingOff = "0";
constexpr std::string_view kSettingOn = "1";

// The CAD settings file: the Windows directory and this name.
constexpr std::string_view kWindowsDirVariable = "windir";
constexpr std::string_view kCadSettingsFile = "\\KRETSDOK.INI";

constexpr int kHeadingFontSize = 10;

bool FileExists(std::string_view utf8)
{
    // The error code keeps an unreadable path from throwing; it then counts as a file that does
    // not exist.
    std::error_code ec;
    return !utf8.empty() && std::filesystem::exists(platform::PathFromUtf8(utf8), ec);
}

}  // namespace

// The pane shows either the progress or the status text, so the two flags are always set as
// opposites. Like the other two setters, this one updates the form's own pane state first and then
// passes the call on to the progress service.
void MainForm::PaneProgress::SetVisible(bool visible)
{
    m_form.m_progressPane.progressVisible = visible;
    m_form.m_progressPane.statusVisible = !visible;
    m_form.m_progress.SetVisible(visible);
}

void MainForm::PaneProgress::SetRange(std::int64_t minimum, std::int64_t maximum)
{
    m_form.m_progressPane.minimum = minimum;
    m_form.m_progressPane.maximum = maximum;
    m_form.m_progress.SetRange(minimum, maximum);
}

void MainForm::PaneProgress::SetValue(std::int64_t value)
{
    m_form.m_progressPane.value = value;
    m_form.m_progress.SetValue(value);
}

MainForm::MainForm(MainFormServices services)
    : m_registry(services.registry), m_environment(services.environment), m_dialogs(services.dialogs),
      m_launcher(services.launcher), m_progress(services.progress), m_today(std::move(services.today)),
      m_settings(services.registry), m_paneProgress(*this),
      m_cadPaths(services.cadPaths != nullptr ? *services.cadPaths : m_plainPaths), m_startLog(services.startLog),
      m_excel(services.excel), m_window(services.window)
{
    // Without a date function from the caller the form makes a clock of its own. The function
    // holds a bare pointer to it, so m_clock has to keep that object for as long as m_today is
    // used.
    if (!m_today) {
        m_clock = std::make_unique<platform::SystemClock>(m_environment);
        m_today = [clock = m_clock.get()] { return clock->FormatShortDate(clock->Now()); };
    }
    // The boxes get their entries here because Box and BoxState look them up with at(), which
    // throws for a box that was not entered.
    for (const SelectionBox box :
         {SelectionBox::KrdkDump, SelectionBox::RdsDir, SelectionBox::RdsFile, SelectionBox::SheetNo}) {
        m_boxes[box] = ComboBoxState{};
    }
    m_boxes[SelectionBox::RdsDir].background = kTemplateBoxColor;
    m_boxes[SelectionBox::RdsFile].background = kTemplateBoxColor;
    m_lblErr = {std::string(kErrorLabelCaption), false, kErrorLabelColor};
    m_progressPane.value = panes::kInitialProgressValue;
    // Naming a command here creates its state; one that is never named is reported by Command with
    // the default state.
    m_commands[commands::kShowReportView].enabled = false;
    m_contextMenu.name = std::string(commands::kContextMenuName);
    templates::ResetHeaderFields(m_slots, m_themeBackColor);
}

// --- Controls -------------------------------------------------------------------------------------

const ComboBoxState& MainForm::Box(SelectionBox box) const
{
    return m_boxes.at(box);
}

ComboBoxState& MainForm::BoxState(SelectionBox box)
{
    return m_boxes.at(box);
}

void MainForm::SetBoxText(SelectionBox box, std::string text)
{
    const ActionDialogs::Action action(m_dialogs);
    // Stored before the handling runs, because the handling reads the text back from the box.
    BoxState(box).text = std::move(text);
    RunChangeHandling(box);
}

void MainForm::SetBoxEntries(SelectionBox box, std::vector<std::string> entries)
{
    // Replaces the choices only. The text stays, so no change handling runs and the preview is not
    // read again.
    BoxState(box).entries = std::move(entries);
}

void MainForm::SetBoxBackground(SelectionBox box, Colorref colour)
{
    BoxState(box).background = colour;
}

// Runs synchronously whenever the program or the user changes a box's text. A failure the user
// starts by picking or typing is shown like one met during a refresh.
void MainForm::RunChangeHandling(SelectionBox box)
{
    // Looking at another template or directory reads the report again; what the user did in its
    // preview stays while the report is the same. The outermost change keeps and restores.
    std::optional<KeptPreviewEdits> kept;
    // Handling a directory may come back here for the template. The flag keeps such an inner call
    // from taking its own copy, which could be made after the lists were cleared, and leaves the
    // restoring to the outer call.
    if ((box == SelectionBox::RdsDir || box == SelectionBox::RdsFile) && !m_keepingEdits) {
        kept = KeepPreviewEdits();
        m_keepingEdits = true;
    }
    RunTrapped([&] {
        switch (box) {
        case SelectionBox::KrdkDump:
            PreviewKrdkDump();  // does nothing while SuppressPreview is set
            // Reached also when the load ended in a message or was held back, so the path is
            // remembered even if the report could not be shown.
            m_settings.WriteSetting(settings::kLastKrdkDmp, cboKrdkDump().text);
            break;
        case SelectionBox::RdsDir: {
            // LoadTemplateDefinition raises this count when it finds a definition, so an unchanged
            // count after the matching means that no template was read.
            const int readBefore = m_definitionsRead;
            SelectMatchingTemplate();
            // A matched template shows its fields with what the user typed. Without one the fields
            // are withdrawn, and generating with them, until a template is picked or the report
            // refreshed.
            if (m_definitionsRead == readBefore) {
                ResetHeaderFields();
                m_fieldsWithdrawn = true;
                SetCommandEnabled(commands::kGenerateWorkbook, false);
            }
            break;
        }
        case SelectionBox::RdsFile:
            // Cleared first, so that a load which leaves the definition alone does not carry over
            // the previous template's value and keep the single-sheet command off.
            m_definition.dynamicLength = false;
            LoadTemplateDefinition();
            // Comes after the definition is loaded, since the preview ends by drawing page ends
            // from that definition's rows per page.
            PreviewKrdkDump();
            SetCommandEnabled(commands::kSingleSheet, !m_definition.dynamicLength);
            break;
        case SelectionBox::SheetNo: break;
        }
    });
    if (kept) {
        // Lowered before the restoring, so that the next change of directory or template takes a
        // copy again.
        m_keepingEdits = false;
        RunTrapped([&] { RestorePreviewEdits(*kept); });
    }
}

void MainForm::SetFileIni(std::string directory, std::vector<std::string> entries)
{
    m_fileIni.directory = std::move(directory);
    m_fileIni.entries = std::move(entries);
}

void MainForm::SetFieldText(int slot, std::string text)
{
    if (slot < 0 || slot >= templates::kHeaderSlotCount) {
        return;
    }
    templates::HeaderSlot& field = m_slots[static_cast<std::size_t>(slot)];
    field.text = std::move(text);
    // The text is remembered under the field's caption and not its slot number, so it can follow
    // the caption to another place in the next template. A slot that is not in use has its text
    // set but not remembered.
    if (templates::IsSlotInUse(field)) {
        m_typedTexts[field.caption] = field.text;
    }
}

void MainForm::KeepTypedText(int slot)
{
    if (slot < 0 || slot >= templates::kHeaderSlotCount) {
        return;
    }
    const templates::HeaderSlot& field = m_slots[static_cast<std::size_t>(slot)];
    // Key and focus handling can rewrite a field, and the remembered text has to follow. A caption
    // without an entry gets none here, so a text the user never entered is not later put over what
    // another template supplies.
    if (const auto typed = m_typedTexts.find(field.caption);
        typed != m_typedTexts.end() && templates::IsSlotInUse(field)) {
        typed->second = field.text;
    }
}

CommandState MainForm::Command(int id) const
{
    const auto found = m_commands.find(id);
    // Looking up an unknown id adds nothing to the map, whereas the setters below create the entry
    // they change.
    return found == m_commands.end() ? CommandState{} : found->second;
}

void MainForm::SetCommandEnabled(int id, bool enabled)
{
    m_commands[id].enabled = enabled;
}

void MainForm::SetCommandChecked(int id, bool checked)
{
    m_commands[id].checked = checked;
}

void MainForm::SetCommandVisible(int id, bool visible)
{
    m_commands[id].visible = visible;
}

// --- Report export file and preview table --------------------------------------------------------

void MainForm::PreviewKrdkDump()
{
    // Returns before anything is touched, so the table, the undo lists and the load count stay as
    // they were.
    if (m_suppressPreview) {
        return;
    }
    const bool stripSlashTwo = m_settings.ReadSetting(settings::kUseSlashTwo, kUseSlashTwoDefault) == kSettingOff;
    // Leaves just the heading row. With an empty path the work ends shortly after this, which is
    // how the preview is emptied.
    m_fgPreView.SetRowCount(1);
    ClearPreviewEdits();
    const std::string path = cboKrdkDump().text;
    if (path.empty()) {
        return;
    }
    // Counts attempts, failed ones included. RestorePreviewEdits compares the count to see whether
    // the table was read again since its copy was made.
    ++m_previewLoads;
    // Cleared before the load, so that after a failure no earlier report passes for the one in the
    // table.
    m_loadedReport.reset();
    std::error_code error;
    const std::filesystem::path file = platform::PathFromUtf8(path);
    // Size and time are taken before the rows are read. If the file is written to during the load,
    // the identity is that of the older file, a later read will not match it, and the kept edits
    // are dropped instead of being run on other rows.
    ReportIdentity identity{path, std::filesystem::file_size(file, error), {}};
    // Saved now because the next call uses the same error code and clears it when it succeeds.
    const bool identified = !error;
    identity.written = std::filesystem::last_write_time(file, error);
    m_lastLoad = preview::LoadExportFile(m_fgPreView, path, m_paneProgress);
    if (identified && !error && m_lastLoad.status == preview::ExportLoadStatus::Loaded) {
        m_loadedReport = std::move(identity);
    }
    if (m_lastLoad.status != preview::ExportLoadStatus::Loaded) {
        ShowLoadFailure(m_lastLoad.status, path);
        return;
    }
    LayoutPreviewColumns();
    preview::AlignColumnsLeft(m_fgPreView);
    // Both clean-ups come before the marking, so that the page ends are set over the rows that
    // remain.
    if (stripSlashTwo) {
        CleanupSlashTwo();
    }
    if (m_settings.ReadSetting(settings::kIncludeEmptyRows, kIncludeEmptyRowsDefault) == kSettingOff) {
        CleanupEmptyRows();
    }
    MarkColumns();
    ShowPageBreaks();
}

void MainForm::ShowLoadFailure(preview::ExportLoadStatus status, const std::string& path)
{
    std::string text;
    switch (status) {
    case preview::ExportLoadStatus::Missing:
        text = std::string(msg::kFileNotFound) + path + std::string(msg::kSentenceEnd);
        break;
    case preview::ExportLoadStatus::Unreadable:
        text = std::string(msg::kFileNotReadable) + path + std::string(msg::kSentenceEnd);
        break;
    case preview::ExportLoadStatus::TooLarge:
        text = std::string(msg::kFileTooLargePrefix) + path + std::string(msg::kFileTooLargeSuffix);
        break;
    // A loaded report needs no message, so nothing is shown.
    case preview::ExportLoadStatus::Loaded: return;
    }
    m_dialogs.ShowMessage({std::move(text), platform::MessageIcon::Information, platform::MessageButtons::Ok,
                           std::string(msg::kTitleError)});
}

// The clean-ups change rows that an undo would otherwise put back unchanged.
void MainForm::CleanupEmptyRows()
{
    preview::CleanupEmptyRows(m_fgPreView);
    ClearPreviewEdits();
}

void MainForm::CleanupSlashTwo()
{
    preview::CleanupSlashTwo(m_fgPreView);
    ClearPreviewEdits();
}

void MainForm::LayoutPreviewColumns()
{
    preview::LayoutPreviewColumns(m_fgPreView);
}

// --- Template definition and header fields -------------------------------------------------------

templates::DefinitionContext MainForm::Context()
{
    return templates::DefinitionContext{m_dialogs, m_today, m_themeBackColor};
}

void MainForm::LoadTemplateDefinition()
{
    const templates::TemplateSelection selection{cboRdsFile().text, m_fileIni.directory, m_fileIni.entries};
    const templates::LoadDefinitionResult result =
        templates::LoadTemplateDefinition(selection, m_definition, m_slots, m_templateInvalid, Context());
    // A load that did not run leaves the typed texts, the commands and the headings as they are.
    if (!result.ran) {
        return;
    }
    if (result.found) {
        ++m_definitionsRead;
        m_fieldsWithdrawn = false;
        // Puts remembered texts over the template's own, matched by caption. A text entered under
        // a caption in slot 2 returns in slot 5 if the new template has the caption there and the
        // slot is in use.
        for (templates::HeaderSlot& slot : m_slots) {
            if (const auto typed = m_typedTexts.find(slot.caption);
                typed != m_typedTexts.end() && templates::IsSlotInUse(slot)) {
                slot.text = typed->second;
            }
        }
    }
    // A template picked in the header view can be generated at once; the report view keeps
    // generating off until the header view is shown.
    SetCommandEnabled(commands::kGenerateWorkbook, m_fieldsView && GenerateAllowed());
    if (result.found && result.common.commonFound) {
        ApplyColumnCaptions(result.common.columns);
    }
}

void MainForm::ApplyColumnCaptions(const templates::ColumnCaptions& columns)
{
    // Without captions of its own the template leaves the current headings in place.
    if (!columns.present) {
        return;
    }
    // Column 0 keeps its heading. The others are blanked before the count is tested, so a template
    // with fewer than two captions ends up with blank headings and an unchanged number of columns.
    for (int col = 1; col < m_fgPreView.ColCount(); ++col) {
        m_fgPreView.SetText(0, col, {});
    }
    if (columns.captions.size() < 2) {
        return;
    }
    // Rows taken out before would come back with the old columns.
    ClearPreviewEdits();
    // One more than the captions, for column 0: three captions give four columns, with captions[0]
    // in column 1 and captions[2] in column 3.
    m_fgPreView.SetColCount(static_cast<int>(columns.captions.size()) + 1);
    for (int col = 1; col < m_fgPreView.ColCount(); ++col) {
        m_fgPreView.SetHeadingFont(col, true, kHeadingFontSize);
    }
    for (std::size_t k = 0; k < columns.captions.size(); ++k) {
        m_fgPreView.SetText(0, static_cast<int>(k) + 1, columns.captions[k]);
    }
    // Changing the number of columns calls for marking them again.
    MarkColumns();
}

void MainForm::MarkColumns()
{
    preview::MarkColumns(m_fgPreView);
}

void MainForm::ResetHeaderFields()
{
    templates::ResetHeaderFields(m_slots, m_themeBackColor);
}

void MainForm::FieldFocusReceived(int slot)
{
    if (slot < 0 || slot >= templates::kHeaderSlotCount) {
        return;
    }
    templates::HandleFieldFocusReceived(m_slots, slot);
    // Remembered so that MoveFocusToField knows which field to leave.
    m_focusedField = slot;
}

void MainForm::FieldKeyTyped(int slot, int keyCode)
{
    const std::optional<int> next = templates::HandleFieldKeyTyped(m_slots, slot, keyCode, m_today);
    // The key can have changed the text, so the remembered copy is updated before the focus moves
    // on.
    KeepTypedText(slot);
    if (next) {
        MoveFocusToField(*next);
    }
}

void MainForm::FieldFocusLost(int slot)
{
    templates::HandleFieldFocusLost(m_slots, slot, m_today);
    KeepTypedText(slot);
    // Cleared only if this field still has the focus. A loss that is reported late, after another
    // field took over, must not wipe out the newer field.
    if (m_focusedField == slot) {
        m_focusedField.reset();
    }
}

void MainForm::MoveFocusToField(int slot)
{
    // The window does not report focus changes the program makes, so both boxes' events run here.
    if (m_focusedField && *m_focusedField != slot) {
        FieldFocusLost(*m_focusedField);
    }
    FieldFocusReceived(slot);
}

bool MainForm::SheetNoKeyTyped(int keyCode) const
{
    return templates::AcceptsStartNumberKey(keyCode);
}

// --- Pagination and row actions ------------------------------------------------------------------

void MainForm::ShowPageBreaks()
{
    const std::string& file = cboRdsFile().text;
    // Without an existing template file the marks are left as they are.
    if (platform::TrimSpaces(file).empty() || !FileExists(templates::JoinTemplatePath(cboRdsDir().text, file))) {
        return;
    }
    // A template without its definition was reported when it was chosen; it has no page length,
    // and a second message about the same missing file would tell nothing new.
    if (m_definition.iniPath.empty()) {
        return;
    }
    const std::int32_t rowsPerPage = templates::ReadRowsPerPage(m_definition, m_dialogs);
    // A page needs at least one row; a smaller number ends the work before the old marks are
    // cleared.
    if (rowsPerPage < 1) {
        return;
    }
    preview::MarkColumns(m_fgPreView);
    // The old marks go before the setting is tested, so that switching page breaks off also
    // removes those already drawn.
    preview::ClearPageEndMarks(m_fgPreView);
    if (m_settings.ReadSetting(settings::kShowPageBreaks, kShowPageBreaksDefault) != kSettingOn) {
        return;
    }
    preview::MarkPageEnds(m_fgPreView, rowsPerPage);
}

// The three row actions act only on a row of their kind, so a command that arrives for another
// row (a menu built before the table changed) cannot delete data rows.
void MainForm::DeleteLocation()
{
    const int row = m_fgPreView.CursorRow();
    if (preview::IsNamedLocationRow(m_fgPreView, row)) {
        // Copied while the row still exists. RedoKeptEdit compares the name later, to be sure it
        // deletes the same location.
        std::string location(m_fgPreView.Text(row, 0));
        RecordPreviewEdit({row, preview::DeleteLocation(m_fgPreView, row), false, false, std::move(location)});
    }
}

void MainForm::InsertManualPageBreak()
{
    const int row = m_fgPreView.CursorRow();
    if (!preview::CanInsertManualPageBreak(m_fgPreView, row)) {
        return;
    }
    preview::InsertManualPageBreak(m_fgPreView, row);
    // Its handle is known once an undo takes the row out.
    RecordPreviewEdit({row, {}, true, true, {}});
    ShowPageBreaks();
}

void MainForm::RemoveManualPageBreak()
{
    const int row = m_fgPreView.CursorRow();
    if (!preview::IsUnnamedLocationRow(m_fgPreView, row)) {
        return;
    }
    // The row taken out is kept in the record, so that undo can put back that very row.
    RecordPreviewEdit({row, m_fgPreView.TakeRows(row, 1), false, true, {}});
    ShowPageBreaks();
}

void MainForm::RecordPreviewEdit(PreviewEdit edit)
{
    m_undoEdits.push_back(std::move(edit));
    // A new action changes the row numbers that the undone actions rely on, so they can no longer
    // be redone.
    m_redoEdits.clear();
}

void MainForm::ClearPreviewEdits()
{
    m_undoEdits.clear();
    m_redoEdits.clear();
}

void MainForm::ApplyPreviewEdit(PreviewEdit& edit, bool forward)
{
    // An inserted break is one row, though its record holds none until an undo has taken it out.
    // For the other actions the stored rows give the count, so the list must keep its size after
    // the rows are put back.
    const int count = edit.inserted ? 1 : static_cast<int>(edit.rows.size());
    // Rows go out when a deletion is redone or an insertion undone, and come back in the other two
    // cases. With forward false and inserted true the values differ, so the break is taken out.
    if (forward != edit.inserted) {
        edit.rows = m_fgPreView.TakeRows(edit.row, count);
    } else {
        m_fgPreView.PutBackRows(edit.row, edit.rows);
    }
    // Taking out the last rows would leave the cursor past the end: with rows 8 and 9 of ten gone,
    // eight remain and the cursor goes to row 7.
    m_fgPreView.SetCursorRow(std::min(edit.row, m_fgPreView.RowCount() - 1));
    // A deletion leaves the marks as they were, so taking it back needs none drawn either.
    if (edit.redrawMarks) {
        ShowPageBreaks();
    }
}

MainForm::KeptPreviewEdits MainForm::KeepPreviewEdits() const
{
    // The lists are copied because reading the report again clears the originals.
    return {m_loadedReport, m_previewLoads, m_fgPreView.CursorRow(), m_undoEdits, m_redoEdits};
}

// The rows read anew are the rows the actions first ran on, so the actions run again at the same
// rows in the same order; the actions undone run too and are undone again, so that redo has them.
// Should a row no longer allow its action, the actions from there on are dropped.
void MainForm::RestorePreviewEdits(const KeptPreviewEdits& kept)
{
    // An equal load count means that the report was not read since the copy. Another identity
    // means other rows, on which the stored row numbers would hit the wrong data.
    if (kept.loads == m_previewLoads || !kept.report || m_loadedReport != kept.report ||
        (kept.undo.empty() && kept.redo.empty())) {
        return;
    }
    ClearPreviewEdits();
    bool allowed = true;
    for (const PreviewEdit& edit : kept.undo) {
        // After the first refusal the test stops at allowed, so later actions are not tried on
        // rows that have shifted.
        allowed = allowed && RedoKeptEdit(edit);
    }
    std::size_t undone = 0;
    // The next action to redo is last in its list, hence the reverse order. With A done and B and
    // C undone, redo holds C, B; this loop runs B and then C, and two steps back leave C, B again.
    // Those steps must wait until the loop ends, because recording an action empties the redo
    // list.
    for (auto edit = kept.redo.rbegin(); allowed && edit != kept.redo.rend(); ++edit) {
        allowed = RedoKeptEdit(*edit);
        undone += allowed ? 1 : 0;
    }
    for (; undone > 0; --undone) {
        StepPreviewEdit(m_undoEdits, m_redoEdits, false);
    }
    ShowPageBreaks();
    // The inner max keeps the upper limit from falling below the lower one when only the heading
    // row is left, as clamp requires.
    m_fgPreView.SetCursorRow(std::clamp(kept.cursorRow, 1, std::max(m_fgPreView.RowCount() - 1, 1)));
}

// As the user's action, with the page ends drawn as it draws them; whether a break may go in is
// told by the rows alone, as the page ends of another template's length may fall elsewhere.
bool MainForm::RedoKeptEdit(const PreviewEdit& edit)
{
    const int row = edit.row;
    // Row 0 is the heading, and the table may have become shorter than it was when the action was
    // recorded.
    if (row < 1 || row >= m_fgPreView.RowCount()) {
        return false;
    }
    if (edit.inserted) {
        // A break is refused on a location row and right below one. Row - 1 exists, since row is
        // at least 1 here.
        if (preview::IsLocationRow(m_fgPreView, row) || preview::IsLocationRow(m_fgPreView, row - 1)) {
            return false;
        }
        preview::InsertManualPageBreak(m_fgPreView, row);
        RecordPreviewEdit({row, {}, true, true, {}});
        ShowPageBreaks();
    } else if (edit.redrawMarks) {
        // With inserted false, redrawMarks tells a removed break from a deleted location, so the
        // two flags identify which of the three actions was recorded.
        if (!preview::IsUnnamedLocationRow(m_fgPreView, row)) {
            return false;
        }
        // A new record is made with the row just taken, because the kept one holds a row from the
        // table as it was before the reload.
        RecordPreviewEdit({row, m_fgPreView.TakeRows(row, 1), false, true, {}});
        ShowPageBreaks();
    } else {
        // The row number alone is not enough: another location may stand there now, and its rows
        // must stay.
        if (!preview::IsNamedLocationRow(m_fgPreView, row) || m_fgPreView.Text(row, 0) != edit.location) {
            return false;
        }
        RecordPreviewEdit({row, preview::DeleteLocation(m_fgPreView, row), false, false, edit.location});
    }
    return true;
}

void MainForm::StepPreviewEdit(std::vector<PreviewEdit>& from, std::vector<PreviewEdit>& to, bool forward)
{
    // The list must not be empty, as back() has no check of its own. Undo and redo test this
    // first, and RestorePreviewEdits steps back only as often as it has just recorded.
    PreviewEdit edit = std::move(from.back());
    from.pop_back();
    ApplyPreviewEdit(edit, forward);
    // Moved over after it was applied, since applying can replace the rows in the record and the
    // other list needs the new ones.
    to.push_back(std::move(edit));
}

void MainForm::UndoPreviewEdit()
{
    if (CanUndoPreviewEdit()) {
        StepPreviewEdit(m_undoEdits, m_redoEdits, false);
    }
}

void MainForm::RedoPreviewEdit()
{
    if (CanRedoPreviewEdit()) {
        StepPreviewEdit(m_redoEdits, m_undoEdits, true);
    }
}

void MainForm::PreviewDoubleClick()
{
    const ActionDialogs::Action action(m_dialogs);
    switch (preview::DoubleClickAction(m_fgPreView, m_fgPreView.CursorRow())) {
    case preview::RowAction::DeleteLocation: DeleteLocation(); break;
    case preview::RowAction::InsertManualPageBreak: InsertManualPageBreak(); break;
    case preview::RowAction::RemoveManualPageBreak: RemoveManualPageBreak(); break;
    case preview::RowAction::None: break;
    }
}

void MainForm::PreviewMouseUp(int button, int /*shift*/, int x, int y)
{
    const int row = m_fgPreView.CursorRow();
    // The heading row has no menu, and other mouse buttons do nothing here.
    if (row < 1 || button != kRightButton) {
        return;
    }
    // A click within the heading's height still opens the menu, but with the row actions off, as
    // the current row is not the one clicked. Undo and redo do not depend on the position.
    BuildContextMenu(row, y > m_fgPreView.RowHeight(0), x, y);
}

// The key acts on the current row, wherever the window shows the menu.
void MainForm::PreviewMenuKey(int x, int y)
{
    const int row = m_fgPreView.CursorRow();
    if (row >= 1) {
        BuildContextMenu(row, true, x, y);
    }
}

void MainForm::PreviewInsertKey()
{
    const int row = m_fgPreView.CursorRow();
    // The key works as a switch: it puts a break in where one is allowed, and otherwise takes out
    // the one on the current row.
    if (preview::CanInsertManualPageBreak(m_fgPreView, row)) {
        InsertManualPageBreak();
    } else if (preview::IsUnnamedLocationRow(m_fgPreView, row)) {
        RemoveManualPageBreak();
    }
}

void MainForm::PreviewDeleteKey()
{
    // Needs no test of its own, since DeleteLocation ignores rows that are not named locations.
    DeleteLocation();
}

void MainForm::BuildContextMenu(int row, bool below, int x, int y)
{
    m_contextMenu.name = std::string(commands::kContextMenuName);
    // Whether an entry can be used is settled now, for the row given. The list has to be built
    // again after the table or the undo lists change.
    m_contextMenu.items = {
        {commands::kDeleteLocation,
         std::string(commands::kDeleteLocationCaption) + std::string(m_fgPreView.Text(row, 0)),
         below && preview::IsNamedLocationRow(m_fgPreView, row),
         false,
         {}},
        {commands::kInsertManualPageBreak,
         std::string(commands::kInsertManualPageBreakCaption),
         below && preview::CanInsertManualPageBreak(m_fgPreView, row),
         false,
         {}},
        {commands::kRemoveManualPageBreak,
         std::string(commands::kRemoveManualPageBreakCaption),
         below && preview::IsUnnamedLocationRow(m_fgPreView, row),
         false,
         {}},
        {commands::kUndoPreviewEdit, std::string(commands::kUndoPreviewEditCaption), CanUndoPreviewEdit(), true,
         std::string(commands::kUndoPreviewEditKeys)},
        {commands::kRedoPreviewEdit, std::string(commands::kRedoPreviewEditCaption), CanRedoPreviewEdit(), false,
         std::string(commands::kRedoPreviewEditKeys)},
    };
    m_contextMenu.x = x;
    m_contextMenu.y = y;
    m_contextMenu.shown = true;
}

// --- Connection-table repair ---------------------------------------------------------------------

bool MainForm::ConnectionSectionPresent() const
{
    // An unset variable gives an empty text, leaving just the file name with its leading
    // backslash. With "C:\Windows" the path is "C:\Windows\KRETSDOK.INI" before it is turned into
    // a local one.
    const std::string windowsDir = m_environment.Get(kWindowsDirVariable).value_or(std::string());
    const std::string cadSettings = platform::WindowsPathToLocal(windowsDir + std::string(kCadSettingsFile));
    // A section that comes back empty counts as absent.
    return !templates::ReadIniSection(preview::kConnectionTableSection, cadSettings).empty();
}

void MainForm::AdjustConnectionTable(bool onRequest)
{
    if (!preview::ShouldAdjustConnectionTable(ConnectionSectionPresent(), m_reportId, onRequest)) {
        return;
    }
    const platform::MessageAnswer answer =
        m_dialogs.ShowMessage({std::string(msg::kAskInsertConnectionColumn), platform::MessageIcon::Question,
                               platform::MessageButtons::YesNo, std::string(msg::kTitleAdjustExport)});
    if (answer != platform::MessageAnswer::Yes) {
        return;
    }
    preview::InsertConnectionTableColumn(m_fgPreView);
    // Rows recorded earlier lack the new column and must not be put back into the widened table.
    ClearPreviewEdits();
    // Read again after the column is in, so that the template's captions, where it has them, are
    // laid over the widened table.
    LoadTemplateDefinition();
}

}  // namespace fyllark::shell
