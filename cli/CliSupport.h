#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "generate/WorkbookExcelApp.h"
#include "platform/Environment.h"
#include "platform/Launcher.h"
#include "platform/MemoryRegistry.h"
#include "platform/ProgramWindow.h"
#include "platform/Progress.h"
#include "platform/UserDialogs.h"
#include "shell/MainForm.h"

// What the commands that read reports and templates share: messages on stderr and the file list
// of a template folder.
namespace fyllark::cli {

// The title of a message box that has none of its own.
inline constexpr std::string_view kProgramTitle = "Fyllark";

// Message boxes become lines on stderr: icon and title, then the text, an indented line per line
// break. A question is answered No (Cancel where there is one), as no command asks one.
class StderrDialogs final : public platform::UserDialogs {
public:
    platform::MessageAnswer ShowMessage(const platform::Message& message) override;
    // No command but generate asks for a file or goes on past the warning; generate answers them itself.
    std::string ShowSaveDialog(const platform::SaveFileRequest& /*request*/) override { return {}; }
    bool ShowSingleSheetWarning() override { return false; }

    int Count() const { return m_count; }
    // A message with the stop or exclamation icon was shown.
    bool Failed() const { return m_failed; }

private:
    int m_count = 0;
    bool m_failed = false;
};

// The *.ini files of a folder (extension in any case), in name order without regard to case, as
// the template directory's file list holds them.
std::vector<std::string> ListIniFiles(const std::filesystem::path& folder);

// What a command's main form needs besides its dialogs and launcher: settings in memory only, so
// nothing of the user's own is read or touched; the process environment; the workbook engine; no
// window to bring to the front.
struct CliServices {
    platform::MemoryRegistry registry;
    platform::ProcessEnvironment environment;
    platform::NoProgress progress;
    generate::WorkbookExcelAppFactory excel{{}, environment};
    platform::NoProgramWindow window;

    shell::MainFormServices For(platform::UserDialogs& dialogs, platform::Launcher& launcher)
    {
        return {registry, environment, dialogs, launcher, progress, {}, excel, window};
    }
};

// Chooses the template workbook (none when empty) and the report as the window ends up after
// choosing them: the boxes filled with the preview held back, then the definition and the report
// loaded once each.
void LoadAsTheWindowDoes(shell::MainForm& form, const std::filesystem::path& workbook, const std::string& report);

}  // namespace fyllark::cli
