/*
 * Runs the commands of the main form and keeps their checks, settings and theme state in step. A
 * command id enters at ExecuteCommand, passes through DispatchCommand to one operation, and any
 * exception that escapes comes back to ExecuteCommand, which undoes the busy state and shows a
 * message. Toggles record their new state in the command check and the settings store before they
 * touch the preview. Without an attached window, the steps that need one are skipped while the
 * form's own state still changes.
 */
#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "generate/ErrorTrap.h"
#include "platform/Paths.h"
#include "shell/CommandIds.h"
#include "shell/MainForm.h"
#include "shell/SettingKeys.h"
#include "shell/Themes.h"

namespace fyllark::shell {

namespace {

constexpr std::string_view kRestoreQuestion = "Ska programmets färger och menyer återställas till standardutseendet?";
constexpr std::string_view kRestoreTitle = "Återställning";
// Said when the defaults script is there but cannot be applied, so the command never ends
// looking as if it had worked.
constexpr std::string_view kRestoreFailed = "Standardutseendet kunde inte läsas in från ";

constexpr std::string_view kOn = "1";
constexpr std::string_view kOff = "0";

// Binary mode keeps the script's bytes as they are on disk. An empty file counts as read, and
// `bytes` is left alone when the file cannot be opened.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

void MainForm::ExecuteCommand(int id)
{
    // Declared outside the try block so that it still lives in the handlers below: their messages
    // belong to the same user action as those the operation has already shown.
    const ActionDialogs::Action action(m_dialogs);
    m_contextMenu.shown = false;
    // The operations report their own errors; what still arrives here ended one half-way, and the
    // window must not be left with a busy pointer, a half-written file and no word of it.
    try {
        DispatchCommand(id);
    } catch (const std::bad_alloc&) {
        EndInterruptedCommand(id);
        m_dialogs.ShowMessage(generate::OutOfMemoryMessage());
    } catch (const std::exception& fault) {
        EndInterruptedCommand(id);
        m_dialogs.ShowMessage(generate::CommandFailedMessage(fault.what()));
    } catch (...) {
        EndInterruptedCommand(id);
        m_dialogs.ShowMessage(generate::CommandFailedMessage({}));
    }
}

void MainForm::EndInterruptedCommand(int id)
{
    if (id == commands::kGenerateWorkbook) {
        EndGeneration();
    } else {
        SetBusyPointer(false);
    }
}

void MainForm::DispatchCommand(int id)
{
    using namespace commands;
    // Theme ids come from the theme table and are looked up first, so the switch needs no case for
    // them.
    if (const Theme* theme = ThemeForCommand(id)) {
        if (m_windowHost != nullptr) {
            m_windowHost->SetVisualTheme(theme->number);
        }
        ApplyTheme(theme->number);
        CheckThemeItem(id);
        return;
    }
    switch (id) {
    case kExit:
        if (m_windowHost != nullptr) {
            m_windowHost->CloseWindow();
        }
        break;
    case kEditTemplateIni: EditTemplateIni(); break;
    case kEditTemplateWorkbook: EditTemplateWorkbook(); break;
    case kOptions: ShowOptionsDialog(); break;
    // Passes the opposite of the current check: from unchecked, the call gets true, checks the
    // command and stores "1".
    case kIncludeEmptyRows: SetIncludeEmptyRows(!Command(kIncludeEmptyRows).checked); break;
    case kUseSlashTwo: SetUseSlashTwo(!Command(kUseSlashTwo).checked); break;
    case kEditReportText: EditReportText(); break;
    case kAdjustConnectionTable:
        AdjustConnectionTable(true);
        ShowPageBreaks();
        break;
    case kShowFieldsView: ShowFieldsView(); break;
    case kShowReportView: ShowReportView(); break;
    case kGenerateWorkbook: GenerateWorkbook(); break;
    case kRestoreDefaults: RestoreDefaultAppearance(); break;
    case kAbout: ShowAboutBox(); break;
    case kRefreshReport: RefreshReport(); break;
    case kChooseTextFile: ChooseTextFile(); break;
    case kSingleSheet: {
        const bool on = !Command(kSingleSheet).checked;
        SetCommandChecked(kSingleSheet, on);
        m_settings.WriteSetting(settings::kSingleSheet, on ? kOn : kOff);
        break;
    }
    case kDeleteLocation: DeleteLocation(); break;
    case kInsertManualPageBreak: InsertManualPageBreak(); break;
    case kRemoveManualPageBreak: RemoveManualPageBreak(); break;
    case kUndoPreviewEdit: UndoPreviewEdit(); break;
    case kRedoPreviewEdit: RedoPreviewEdit(); break;
    default: break;  // the Ctrl+A and Ctrl+V bindings among them
    }
}

// Removing rows moves the rows that carry page-end marks, so the marks are drawn again.
void MainForm::SetIncludeEmptyRows(bool on)
{
    SetCommandChecked(commands::kIncludeEmptyRows, on);
    m_settings.WriteSetting(settings::kIncludeEmptyRows, on ? kOn : kOff);
    // Removed rows cannot be put back from the table itself, so switching on reads the report
    // again, while switching off only takes rows out of what is loaded.
    if (on) {
        PreviewKrdkDump();
    } else {
        CleanupEmptyRows();
        ShowPageBreaks();
    }
}

void MainForm::SetUseSlashTwo(bool on)
{
    SetCommandChecked(commands::kUseSlashTwo, on);
    m_settings.WriteSetting(settings::kUseSlashTwo, on ? kOn : kOff);
    if (on) {
        PreviewKrdkDump();
    } else {
        CleanupSlashTwo();
    }
}

void MainForm::ApplyTheme(int number)
{
    m_settings.WriteSetting(settings::kTheme, std::to_string(number));
    m_theme = number;
    m_themeBackColor = ThemeBackColorFor(number);
    for (templates::HeaderSlot& slot : m_slots) {
        // Only disabled header boxes blend into the window background; enabled ones keep the
        // colour they have.
        if (!slot.enabled) {
            slot.background = m_themeBackColor;
        }
    }
}

void MainForm::CheckThemeItem(int commandId)
{
    // Visits every theme, so the earlier check is cleared in the same pass; an id that matches no
    // theme leaves them all unchecked.
    for (const Theme& theme : Themes()) {
        SetCommandChecked(theme.commandId, theme.commandId == commandId);
    }
}

void MainForm::RestoreDefaultAppearance()
{
    const platform::MessageAnswer answer =
        m_dialogs.ShowMessage({std::string(kRestoreQuestion), platform::MessageIcon::Question,
                               platform::MessageButtons::YesNo, std::string(kRestoreTitle)});
    std::error_code ec;
    // The error_code overload makes a failed file check count as "no such file" instead of
    // throwing. Nothing has been changed up to here, so each of these cases can simply return.
    if (answer != platform::MessageAnswer::Yes || m_windowHost == nullptr || m_defaultsScript.empty() ||
        !std::filesystem::is_regular_file(m_defaultsScript, ec)) {
        return;
    }
    // Closing comes before the removal and the import, so that nothing the close sequence stores
    // can overwrite the restored values.
    Close();
    m_settings.RemoveSetting(settings::kLayout);
    std::string script;
    std::string error;
    // The import runs only after a successful read. A failed read leaves `error` empty, and the
    // message then names just the script's path.
    if (!ReadWholeFile(m_defaultsScript, script) || !m_registry.ImportRegScript(script, &error)) {
        std::string text = std::string(kRestoreFailed) + platform::PathToUtf8(m_defaultsScript) + ".";
        if (!error.empty()) {
            text += "\r" + error;
        }
        m_dialogs.ShowMessage({std::move(text), platform::MessageIcon::Exclamation, platform::MessageButtons::Ok,
                               std::string(kRestoreTitle)});
    }
    // Reached after a failed import too, because the form has already been through its close
    // sequence.
    m_windowHost->RecreateWindow();
}

void MainForm::SetBusyPointer(bool busy)
{
    m_busyPointer = busy;
    if (m_windowHost != nullptr) {
        m_windowHost->ShowBusyPointer(busy);
    }
}

void MainForm::ShowOptionsDialog()
{
    if (m_windowHost != nullptr) {
        m_windowHost->ShowOptionsDialog();
    }
}

void MainForm::ShowAboutBox()
{
    if (m_windowHost != nullptr) {
        m_windowHost->ShowAboutBox();
    }
}

void MainForm::ShowWarningDialog()
{
    // Clears the answer of an earlier warning, so a leftover 1 cannot pass for consent; without a
    // window the result stays 0.
    m_warningResult = 0;
    if (m_windowHost != nullptr) {
        m_windowHost->ShowWarningDialog();
    }
}

}  // namespace fyllark::shell
