#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QProgressBar>
#include <QString>

#include "platform/DesktopOpener.h"
#include "platform/Environment.h"
#include "platform/Launcher.h"
#include "platform/Progress.h"
#include "platform/UserDialogs.h"

namespace fyllark::shell::widgets {

// Message boxes as the desktop draws them, with the icon, buttons and title asked for.
class QtUserDialogs final : public platform::UserDialogs {
public:
    platform::MessageAnswer ShowMessage(const platform::Message& message) override;
    std::optional<std::string> ChooseOpenFile(const platform::OpenFileRequest& request) override;
    std::string ShowSaveDialog(const platform::SaveFileRequest& request) override;
    bool ShowSingleSheetWarning() override;

    // The warning belongs to the main window; the session says how to reach it.
    void SetSingleSheetWarning(std::function<bool()> warning) { m_warning = std::move(warning); }

private:
    std::function<bool()> m_warning;
};

// "description|pattern|..." as the Windows dialogs take it, as a Qt name filter. Patterns match
// without regard to case, as they do on Windows.
QString ToQtFilter(const std::string& filter);

// Programs started with an argument list; documents and links through the desktop's opener
// (on Windows the shell's "open" verb, and the text editor is Notepad). Each started program is
// watched for a moment, so that one that fails at once is reported as failed.
class QtLauncher final : public platform::Launcher {
public:
    explicit QtLauncher(const platform::Environment& env);
    platform::LaunchResult StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;
    platform::LaunchResult OpenInTextEditor(const std::string& path) override;
    platform::LaunchResult OpenDocument(const std::string& pathOrUrl) override;

private:
    platform::DesktopOpener m_opener;
};

// The status bar's progress pane. Long operations run on the window's thread, so each new value
// is painted at once.
class StatusProgress final : public platform::Progress {
public:
    void Attach(QProgressBar* bar) { m_bar = bar; }
    void SetVisible(bool visible) override;
    void SetRange(std::int64_t minimum, std::int64_t maximum) override;
    void SetValue(std::int64_t value) override;

private:
    QPointer<QProgressBar> m_bar;
    std::int64_t m_minimum = 0;
    std::int64_t m_maximum = 100;
};

}  // namespace fyllark::shell::widgets
