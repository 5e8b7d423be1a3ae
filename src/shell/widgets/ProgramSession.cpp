/*
 * Owns the services for one run and builds the form and window on top of them. The constructor
 * prepares only the services; Start creates the form, ties a window to it, loads, and shows the
 * result last. Recreate tears both down and runs Start again, while the services live on and are
 * shared by the old and new pair.
 */
#include "shell/widgets/ProgramSession.h"

#include <utility>

#include <QTimer>

#include "platform/Paths.h"
#include "platform/SystemRegistry.h"

namespace fyllark::shell::widgets {

namespace {

constexpr const char* kDefaultsScriptName = "Init.reg";

}  // namespace

ProgramSession::ProgramSession(ProgramInfo info, std::optional<std::string> report,
                               std::filesystem::path defaultsScript)
    : m_info(std::move(info)), m_report(std::move(report)), m_defaultsScript(std::move(defaultsScript)),
      m_registry(platform::CreateSystemRegistry(m_environment)), m_host(*m_registry, m_environment),
      m_clock(std::make_unique<platform::SystemClock>(m_environment)),
      m_startLog(StartLog::ForThisProgram(*m_clock, m_environment)), m_excel({}, m_host.GetEnvironment())
{
}

ProgramSession::~ProgramSession()
{
    // The window holds a reference to the form, so it must go first.
    m_window.reset();
    m_form.reset();
}

std::filesystem::path ProgramSession::DefaultsScript()
{
    const std::filesystem::path folder = platform::ProgramFolder();
    std::error_code ec;
    // The error code keeps a failed lookup from throwing; it then counts as not found. The
    // fallback path is returned unchecked: a program in /opt/x/bin gives
    // /opt/x/share/fyllark/Init.reg.
    if (std::filesystem::is_regular_file(folder / kDefaultsScriptName, ec)) {
        return folder / kDefaultsScriptName;
    }
    // Installed: the program in bin/, its data in share/fyllark/.
    return folder.parent_path() / "share" / "fyllark" / kDefaultsScriptName;
}

void ProgramSession::Start()
{
    MainFormServices services{
        m_host.GetRegistry(), m_host.GetEnvironment(), m_dialogs, m_launcher, m_progress, {}, m_excel, m_programWindow};
    services.cadPaths = &m_host.GetPaths();
    services.startLog = &m_startLog;
    m_form = std::make_unique<MainForm>(services);
    m_window = std::make_unique<MainWindow>(
        *m_form, MainWindowServices{*m_registry, m_launcher, m_dialogs, m_progress, m_info, [this] { Recreate(); }});
    m_form->AttachWindow(*m_window, m_startLog, m_defaultsScript);
    // The form is looked up at each call, so the warning reaches whichever form is current.
    m_dialogs.SetSingleSheetWarning([this] {
        m_form->ShowWarningDialog();
        return m_form->WarningResult() == 1;
    });
    m_form->Load();
    if (m_report) {
        // The exchange empties m_report, so a later Start from Recreate does not open the report
        // again.
        m_form->OpenReport(*std::exchange(m_report, std::nullopt));
    }
    m_form->LayoutMainWindow();
    m_window->Render(true);
    switch (m_window->PlacedState()) {
    case kWindowMaximised: m_window->showMaximized(); break;
    case kWindowMinimised: m_window->showMinimized(); break;
    default: m_window->show(); break;
    }
}

bool ProgramSession::SessionWindow::ActivateProgramWindow(std::string_view title)
{
    MainWindow* window = m_session.Window();
    // Every string contains the empty one, so an empty title is refused before the search.
    // Otherwise part of the window's title is enough, in either case.
    if (title.empty() || window == nullptr ||
        !window->windowTitle().contains(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                                        Qt::CaseInsensitive)) {
        return false;
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
}

void ProgramSession::Recreate()
{
    // The old window is still on the stack of the command that asked for this.
    QTimer::singleShot(0, [this] {
        // Both go before Start, which replaces the form first and would otherwise leave the old
        // window referring to a destroyed form.
        m_window.reset();
        m_form.reset();
        Start();
    });
}

}  // namespace fyllark::shell::widgets
