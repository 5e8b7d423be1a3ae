#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "generate/WorkbookExcelApp.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/KretsdokHost.h"
#include "platform/ProgramWindow.h"
#include "platform/Registry.h"
#include "shell/AboutBox.h"
#include "shell/MainForm.h"
#include "shell/StartLog.h"
#include "shell/widgets/MainWindow.h"
#include "shell/widgets/QtServices.h"

namespace fyllark::shell::widgets {

// One run of the desktop program: the services, the main form and its window. Restoring the
// default appearance replaces form and window with new ones that load from the settings.
class ProgramSession {
public:
    ProgramSession(ProgramInfo info, std::optional<std::string> report,
                   std::filesystem::path defaultsScript = DefaultsScript());
    ~ProgramSession();

    // Creates, loads and shows the main window.
    void Start();
    MainWindow* Window() const { return m_window.get(); }
    MainForm* Form() const { return m_form.get(); }

    // "Init.reg" beside the program, or in the installed data folder.
    static std::filesystem::path DefaultsScript();

private:
    // Brings the main window to the front when a file error names a page file.
    class SessionWindow final : public platform::ProgramWindow {
    public:
        explicit SessionWindow(ProgramSession& session) : m_session(session) {}
        bool ActivateProgramWindow(std::string_view title) override;

    private:
        ProgramSession& m_session;
    };

    void Recreate();

    ProgramInfo m_info;
    std::optional<std::string> m_report;
    std::filesystem::path m_defaultsScript;
    platform::ProcessEnvironment m_environment;
    std::unique_ptr<platform::Registry> m_registry;
    // KRETSDOK's keys and paths, also from a Wine prefix; our settings stay in m_registry.
    platform::KretsdokHost m_host;
    std::unique_ptr<platform::Clock> m_clock;
    StartLog m_startLog;
    QtUserDialogs m_dialogs;
    QtLauncher m_launcher{m_environment};
    StatusProgress m_progress;
    generate::WorkbookExcelAppFactory m_excel;
    SessionWindow m_programWindow{*this};
    std::unique_ptr<MainForm> m_form;
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace fyllark::shell::widgets
