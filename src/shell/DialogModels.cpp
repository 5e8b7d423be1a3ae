/*
 * Backs the options dialog and the single-sheet warning, each working on the main form and its
 * settings store. Load restores the window placement and the starting values and comes first; what
 * the user chose is stored when the dialog ends. Two of the option boxes also pass their value to
 * the form the moment it changes.
 */
#include "shell/DialogModels.h"

#include "shell/CommandIds.h"
#include "shell/MainForm.h"
#include "shell/SettingKeys.h"

namespace fyllark::shell {

namespace {

constexpr std::string_view kOn = "1";
constexpr std::string_view kOff = "0";

bool ReadBox(const SettingsStore& settings, std::string_view key, std::int32_t defaultValue)
{
    // Any number other than 0 counts as ticked.
    return settings.ReadNumberSetting(key, defaultValue) != 0;
}

std::string_view BoxValue(bool ticked)
{
    return ticked ? kOn : kOff;
}

}  // namespace

OptionsDialogModel::OptionsDialogModel(MainForm& form, ScreenSize screen) : m_form(form), m_screen(screen)
{
}

void OptionsDialogModel::Load()
{
    // Held on until the last box is set, because the first two setters reach the form while
    // loading too.
    m_form.SetSuppressPreview(true);
    m_placement = RestoreWindowPlacement(m_form.Settings(), kOptionsWindowName, kOptionsMinimumHeight,
                                         kOptionsMinimumWidth, m_screen);
    const SettingsStore& settings = m_form.Settings();
    SetIncludeEmptyRows(ReadBox(settings, settings::kIncludeEmptyRows, 0));
    SetUseSlashTwo(ReadBox(settings, settings::kUseSlashTwo, 1));
    SetShowWarning(ReadBox(settings, settings::kShowSingleSheetWarning, 1));
    SetShowPageBreaks(ReadBox(settings, settings::kShowPageBreaks, 1));
    m_form.SetSuppressPreview(false);
}

void OptionsDialogModel::SetIncludeEmptyRows(bool ticked)
{
    // The members start out false, so loading a stored 0 stops here, while a stored 1 goes on to
    // the form.
    if (ticked == m_includeEmptyRows) {
        return;
    }
    m_includeEmptyRows = ticked;
    m_form.SetIncludeEmptyRows(ticked);
}

void OptionsDialogModel::SetUseSlashTwo(bool ticked)
{
    if (ticked == m_useSlashTwo) {
        return;
    }
    m_useSlashTwo = ticked;
    m_form.SetUseSlashTwo(ticked);
}

void OptionsDialogModel::Ok(const WindowPlacement& placement)
{
    SettingsStore& settings = m_form.Settings();
    settings.WriteSetting(settings::kIncludeEmptyRows, BoxValue(m_includeEmptyRows));
    settings.WriteSetting(settings::kUseSlashTwo, BoxValue(m_useSlashTwo));
    settings.WriteSetting(settings::kShowSingleSheetWarning, BoxValue(m_showWarning));
    settings.WriteSetting(settings::kShowPageBreaks, BoxValue(m_showPageBreaks));
    SaveWindowPlacement(settings, kOptionsWindowName, placement);
    // Comes after the writes, since the form reads the page break setting from the store when it
    // draws.
    m_form.ShowPageBreaks();
}

WarningDialogModel::WarningDialogModel(MainForm& form, ScreenSize screen) : m_form(form), m_screen(screen)
{
}

void WarningDialogModel::Load()
{
    m_placement = RestoreWindowPlacement(m_form.Settings(), kWarningWindowName, kWarningMinimumHeight,
                                         kWarningMinimumWidth, m_screen);
    // Only Ok changes this to 1 here, so a dialog closed in another way leaves 0.
    m_form.SetWarningResult(0);
}

void WarningDialogModel::Ok()
{
    m_form.SetWarningResult(1);
}

void WarningDialogModel::Closed(const WindowPlacement& placement, bool showNoMore)
{
    SaveWindowPlacement(m_form.Settings(), kWarningWindowName, placement);
    // Does not depend on Ok: a cancelled dialog with the box ticked turns the warning off as well.
    if (showNoMore) {
        m_form.Settings().WriteSetting(settings::kShowSingleSheetWarning, kOff);
    }
}

}  // namespace fyllark::shell
