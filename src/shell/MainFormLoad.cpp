/*
 * Carries the main form from its first showing to its close: stored settings become window
 * placement, theme, bar layout, checked commands and box texts, and closing writes placement,
 * layout and the chosen report and folder back. Load works through the host that AttachWindow
 * stores and returns at once without one, so AttachWindow has to run first. The rest of the code
 * reacts to use in between: it opens a report, fits the layout to the window, and switches between
 * the fields view and the report view through m_fieldsView and the enabled commands.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "shell/CommandIds.h"
#include "shell/CommandTable.h"
#include "shell/MainForm.h"
#include "shell/SettingKeys.h"
#include "shell/Themes.h"
#include "shell/WindowPlacement.h"

namespace fyllark::shell {

namespace {

constexpr std::string_view kIncludeEmptyRowsAtLoad = "0";
constexpr std::string_view kUseSlashTwoAtLoad = "1";
constexpr std::int32_t kPageNoLenDefault = 1;
// A width beyond any sheet number; a larger stored value is taken as this.
constexpr std::int32_t kPageNoLenLimit = 32;

// A stored number other than 0 counts as on, so 2 is on as well as 1.
bool SettingIsOn(const SettingsStore& settings, std::string_view key, std::string_view defaultValue)
{
    // Only the exact text "0" gives an off default; other text, even an empty one, gives on.
    const std::int32_t fallback = defaultValue == "0" ? 0 : 1;
    return settings.ReadNumberSetting(key, fallback) != 0;
}

}  // namespace

void MainForm::AttachWindow(MainWindowHost& window, const StartLog& startLog, std::filesystem::path defaultsScript)
{
    // Only the addresses are kept, so the window and the log must outlive the form's use of them.
    m_windowHost = &window;
    m_startLog = &startLog;
    m_defaultsScript = std::move(defaultsScript);
}

void MainForm::Load()
{
    if (m_windowHost == nullptr) {
        return;
    }
    // Everything up to the window's first showing is one action.
    const ActionDialogs::Action action(m_dialogs);
    Trace(startlog::kFetchingKretsdokIni);
    ReadCurrentReport();

    Trace(startlog::kRestoreMainform);
    m_windowHost->PlaceWindow(RestoreWindowPlacement(m_settings, kMainWindowName, kMainMinimumHeight, kMainMinimumWidth,
                                                     m_windowHost->Screen()));

    const int theme = ReadStartTheme(m_settings);
    m_windowHost->SetVisualTheme(theme);
    BuildCommandBars();
    m_themeBackColor = ThemeBackColorFor(theme);
    // Comes after BuildCommandBars, which hands the host the bars that the stored layout arranges.
    m_windowHost->LoadBarLayout(m_settings.ReadSetting(settings::kLayout, {}));
    ApplyTheme(theme);

    SetCommandChecked(commands::kIncludeEmptyRows,
                      SettingIsOn(m_settings, settings::kIncludeEmptyRows, kIncludeEmptyRowsAtLoad));
    SetCommandChecked(commands::kUseSlashTwo, SettingIsOn(m_settings, settings::kUseSlashTwo, kUseSlashTwoAtLoad));

    Trace(startlog::kRefreshingFiles);
    RefreshFiles();

    // The width is the digit count of the last start number, written when a document is generated.
    // Clamping comes before the cast, because a negative number would turn into a huge unsigned
    // width.
    const auto width = static_cast<std::size_t>(
        std::clamp(m_settings.ReadNumberSetting(settings::kPageNoLen, kPageNoLenDefault), 0, kPageNoLenLimit));
    std::string sheetNo = cboSheetNo().text;
    // With width 3, "7" becomes "007" while "1234" stays as it is. The test also keeps the
    // unsigned subtraction from wrapping round.
    if (sheetNo.size() < width) {
        sheetNo.insert(0, width - sheetNo.size(), '0');
    }
    SetBoxText(SelectionBox::SheetNo, std::move(sheetNo));

    Trace(startlog::kMainformLoaded);
}

void MainForm::Close()
{
    if (m_windowHost != nullptr) {
        // A minimised window is restored first and its placement read again below, so that the
        // values saved are not those of the minimised state.
        if (m_windowHost->CurrentPlacement().windowState == kWindowMinimised) {
            m_windowHost->RestoreFromMinimised();
        }
        const WindowPlacement placement = m_windowHost->CurrentPlacement();
        SaveWindowPlacement(m_settings, kMainWindowName, placement);
        m_settings.WriteSetting(settings::kWidth, std::to_string(placement.width));
        m_settings.WriteSetting(settings::kHeight, std::to_string(placement.height));
        m_settings.WriteSetting(settings::kWinState, std::to_string(placement.windowState));
    }
    // These two are saved even with no window attached; the bar layout needs the host.
    m_settings.WriteSetting(settings::kLastKrdkDmp, cboKrdkDump().text);
    m_settings.WriteSetting(settings::kLastRdsDir, cboRdsDir().text);
    if (m_windowHost != nullptr) {
        m_settings.WriteSetting(settings::kLayout, m_windowHost->SaveBarLayout());
    }
}

void MainForm::OpenReport(std::string path)
{
    const ActionDialogs::Action action(m_dialogs);
    std::vector<std::string> entries = cboKrdkDump().entries;
    // The comparison is exact, so the same file spelled with other capitals gets an entry of its
    // own. A new path goes to the front, and a known one keeps its place.
    if (std::find(entries.begin(), entries.end(), path) == entries.end()) {
        entries.insert(entries.begin(), path);
        SetBoxEntries(SelectionBox::KrdkDump, std::move(entries));
    }
    SetBoxText(SelectionBox::KrdkDump, std::move(path));
}

void MainForm::BuildCommandBars()
{
    SetCommandEnabled(commands::kShowReportView, false);
    // The command states are set with or without a host; only the building of the bars needs one.
    SetCommandVisible(commands::kAdjustConnectionTable, ConnectionSectionPresent());
    if (m_windowHost != nullptr) {
        m_windowHost->BuildCommandBars(CommandBars());
    }
}

void MainForm::LayoutMainWindow()
{
    if (m_windowHost == nullptr) {
        return;
    }
    const std::int32_t width = m_windowHost->WindowWidth();
    const std::int32_t height = m_windowHost->WindowHeight();
    if (width < kMainMinimumWidth || height < kMainMinimumHeight) {
        // Only the side that is too small grows; the other keeps its current size.
        m_windowHost->ResizeWindow(std::max(width, kMainMinimumWidth), std::max(height, kMainMinimumHeight));
    }
    // The free area is asked for after any resize, so the layout fits the final size. The grid
    // width and then the columns follow from that layout.
    FitMainLayout(m_layout, m_windowHost->FreeClientRect());
    m_fgPreView.SetGridWidth(m_layout.gridWidth);
    LayoutPreviewColumns();
}

void MainForm::ShowFieldsView()
{
    m_fieldsView = true;
    SetCommandEnabled(commands::kGenerateWorkbook, GenerateAllowed());
    SetCommandEnabled(commands::kShowFieldsView, false);
    SetCommandEnabled(commands::kShowReportView, true);
    // The keyboard goes to the first field, so that typing never lands in a selection box.
    const auto first = std::find_if(m_slots.begin(), m_slots.end(), templates::IsSlotInUse);
    // With no slot in use the focus stays where it is.
    if (first != m_slots.end()) {
        MoveFocusToField(static_cast<int>(first - m_slots.begin()));
    }
}

void MainForm::ShowReportView()
{
    m_fieldsView = false;
    // A field still holding the focus goes through FieldFocusLost before GenerateAllowed is asked.
    if (m_focusedField) {
        FieldFocusLost(*m_focusedField);
    }
    SetCommandEnabled(commands::kGenerateWorkbook, GenerateAllowed());
    SetCommandEnabled(commands::kShowFieldsView, true);
    SetCommandEnabled(commands::kShowReportView, false);
}

}  // namespace fyllark::shell
