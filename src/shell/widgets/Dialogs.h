#pragma once

#include <functional>

#include <QCheckBox>
#include <QDialog>
#include <QIcon>
#include <QLabel>

#include "platform/Launcher.h"
#include "platform/Registry.h"
#include "platform/UserDialogs.h"
#include "shell/AboutBox.h"
#include "shell/DialogModels.h"

namespace fyllark::shell::widgets {

// A window's client rectangle and state as the settings keep them.
WindowPlacement PlacementOf(const QWidget& window);

// Every screen's available area, the screen with the mouse pointer, and the frame that `framed`
// has around its client area (none before it was first shown).
Desktop DesktopOf(const QWidget& framed);

// The restored placement fitted onto the screens; the client rectangle goes where the stored
// one was. Gives what was restored and what was placed, to keep the first while the window stays.
KeptPlacement ApplyPlacement(QWidget& window, const WindowPlacement& placement, std::int32_t minimumHeight,
                             std::int32_t minimumWidth, const Desktop& desktop);

// The window's background becomes the theme colour plus offset, and so does every child whose
// name says it follows the theme.
void ColourByTheme(QWidget& window, std::uint32_t themeBackColor, int offset);

class OptionsDialog final : public QDialog {
public:
    // `changed` runs after a box that acts at once has changed the preview.
    OptionsDialog(OptionsDialogModel& model, std::function<void()> changed, QWidget* parent);

    QCheckBox* chkIncludeEmptyRows = nullptr;
    QCheckBox* chkShowWarning = nullptr;
    QCheckBox* chkPageBreak = nullptr;
    QCheckBox* chkUseSlashTwo = nullptr;

private:
    OptionsDialogModel& m_model;
    std::function<void()> m_changed;
    KeptPlacement m_placement;
};

class WarningDialog final : public QDialog {
public:
    WarningDialog(WarningDialogModel& model, QWidget* parent);

    QCheckBox* chkShowNoMore = nullptr;

protected:
    void done(int result) override;

private:
    WarningDialogModel& m_model;
    KeptPlacement m_placement;
};

struct AboutServices {
    const platform::Registry& registry;
    platform::Launcher& launcher;
    platform::UserDialogs& dialogs;
};

class AboutDialog final : public QDialog {
public:
    AboutDialog(const ProgramInfo& info, AboutServices services, const QIcon& icon, std::uint32_t themeBackColor,
                QWidget* parent);

    QLabel* lblCopyright = nullptr;
    QLabel* lblMail = nullptr;
    QLabel* lblWww = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProgramInfo m_info;
    AboutServices m_services;
};

}  // namespace fyllark::shell::widgets
