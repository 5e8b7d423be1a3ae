// The main form's operations on KRETSDOK's installation: the current report, the template
// directories and report files, and the selection of report and template.

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "shell/CommandIds.h"
#include "shell/DialogFolders.h"
#include "shell/MainForm.h"
#include "shell/SettingKeys.h"
#include "sources/CurrentReport.h"
#include "sources/Discovery.h"
#include "sources/SourceNames.h"
#include "sources/TemplateFiles.h"
#include "template/IniFile.h"

namespace fyllark::shell {

namespace {

namespace fs = std::filesystem;

// Gives false for an empty path as well. The error_code overload turns a failed lookup, such as a
// missing path, into false instead of an exception.
bool IsDirectory(const std::string& localPath)
{
    std::error_code ec;
    return !localPath.empty() && fs::is_directory(platform::PathFromUtf8(localPath), ec);
}

// A regular file, after links: a pipe or device named like a report would block its reader.
bool IsFile(const std::string& localPath)
{
    std::error_code ec;
    return !localPath.empty() && fs::is_regular_file(platform::PathFromUtf8(localPath), ec);
}

// Without a template the captions of the one before would name the columns wrongly, and its
// column marks with them.
void ClearColumnCaptions(preview::PreviewTable& table)
{
    // Starts at 1, so the heading of column 0 stays; only row 0, the heading row, is touched.
    for (int col = 1; col < table.ColCount(); ++col) {
        table.SetText(0, col, {});
    }
}

}  // namespace

// Directory and names are replaced together, so the names in the list belong to the directory
// stored beside them.
void MainForm::SetFileXls(std::string directory, std::vector<std::string> entries)
{
    m_fileXls.directory = std::move(directory);
    m_fileXls.entries = std::move(entries);
}

// Also gets paths that are local already: RefreshFiles lists translated directories, and
// SelectMatchingTemplate translates the box text once more. ToLocal therefore has to leave a local
// path usable.
std::string MainForm::CadPath(std::string_view windowsPath) const
{
    return m_cadPaths.ToLocal(windowsPath);
}

void MainForm::Trace(std::string_view message) const
{
    // Without a log the message is dropped, so callers need no check of their own.
    if (m_startLog != nullptr) {
        m_startLog->Trace(message);
    }
}

// Empties the state directly and not through SetBoxText, so clearing does not start the handling
// that setting a text can run. The background colour stays as it was.
void MainForm::ClearBox(SelectionBox box)
{
    ComboBoxState& state = BoxState(box);
    state.entries.clear();
    state.text.clear();
}

// Runs one step and turns a std::exception into a message, so that the caller goes on with its
// next step. What the step changed before it threw is not undone, and exceptions of other types
// pass through.
void MainForm::RunTrapped(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        ShowSourceFailure(sources::FailureFromException(error));
    }
}

void MainForm::ShowSourceFailure(const sources::SourceFailure& failure)
{
    // This number marks a failure that is to end its step without a message.
    if (failure.number == sources::kSilentErrorNumber) {
        return;
    }
    m_dialogs.ShowMessage({sources::DescribeFailure(failure), platform::MessageIcon::Exclamation,
                           platform::MessageButtons::Ok, std::string(sources::kFailureTitle)});
}

// The member counter remembers how far the list has been shown, so a later refresh shows just the
// notices added since. With 2 shown and 3 in the list, only index 2 appears. This holds as long as
// the registry appends to its list and does not reorder it.
void MainForm::ShowRegistryNotices()
{
    const std::vector<std::string> notices = m_registry.Notices();
    for (; m_registryNoticesShown < notices.size(); ++m_registryNoticesShown) {
        m_dialogs.ShowMessage({notices[m_registryNoticesShown], platform::MessageIcon::Exclamation,
                               platform::MessageButtons::Ok, std::string(sources::kFailureTitle)});
    }
}

// Takes the report id and the sheet numbers from the settings file. The template match depends on
// the id, so SelectMatchingTemplate has to run after this for a new id to take effect.
void MainForm::ReadCurrentReport()
{
    const std::string path = CadPath(sources::CadSettingsPath(m_environment));
    const sources::CurrentReport report =
        sources::ParseCurrentReport(templates::ReadIniSection(sources::kCurrentReportSection, path));
    // A file without an id leaves the previous one in force.
    if (report.reportId) {
        m_reportId = *report.reportId;
    }
    std::vector<std::string> sheetNumbers = sources::SheetNumberEntries(report.firstSheet);
    ClearBox(SelectionBox::SheetNo);
    if (!sheetNumbers.empty()) {
        // Copied before the list is moved into the box, since the moved-from vector can no longer
        // be relied on for its first entry.
        std::string first = sheetNumbers.front();
        SetBoxEntries(SelectionBox::SheetNo, std::move(sheetNumbers));
        SetBoxText(SelectionBox::SheetNo, std::move(first));
    }
    Trace(report.sectionFound ? startlog::kKretsdokIniProcessed : startlog::kKretsdokIniNotFound);
}

// Rebuilds the lists of template directories and report files from several sources in turn. Each
// source has its own trap, so one that fails does not keep the others from adding their entries.
// The order matters: entries come first, then the box text chosen from them, then the template
// match, which reads that text. Nothing here removes duplicates, so a directory named by two
// sources is listed twice.
void MainForm::RefreshFiles()
{
    // Saved first, because the box is cleared below and its text would be gone when the last
    // directory is chosen.
    std::string shownDirectory;
    RunTrapped([&] { shownDirectory = cboRdsDir().text; });

    // Template directories named by the registry, listed as they stand.
    RunTrapped([&] {
        Trace(startlog::kFetchingRdsDirs);
        std::vector<std::string> entries;
        for (const std::string& directory : sources::CollectRegistryValues(
                 m_registry, sources::kMachineRoot, sources::kKretsdokKey, sources::kTemplateDirValue)) {
            entries.push_back(CadPath(directory));
        }
        // Cleared only after the values have been collected: if reading them throws, the former
        // entries stay.
        ClearBox(SelectionBox::RdsDir);
        SetBoxEntries(SelectionBox::RdsDir, std::move(entries));
    });

    // Template directories of the users' configuration files.
    std::vector<std::string> userValues;
    // Collected in a trap of its own, with the result kept outside, so that the loop below can
    // trap each directory separately.
    RunTrapped([&] {
        Trace(startlog::kFetchingUserDirs);
        userValues = sources::CollectRegistryValues(m_registry, sources::kMachineRoot, sources::kKretsdokKey,
                                                    sources::kUserDirsValue);
    });
    for (const std::string& value : userValues) {
        for (const std::string& part : sources::SplitUserDirectories(value)) {
            // The trap surrounds a single part, so a return or an exception in it skips that
            // configuration file and the loop goes on with the next.
            RunTrapped([&] {
                // The part is a prefix as it stands: without its final "\" the file lies beside it.
                const std::string config = part + std::string(sources::kUserConfigFile);
                Trace(std::string(startlog::kFetchingRdsDirFrom) + config);
                const sources::ConfigRead read = sources::ReadRdsDef(CadPath(config));
                if (read.failure) {
                    ShowSourceFailure(*read.failure);
                    return;
                }
                if (read.directory.empty()) {
                    return;
                }
                // Added without a check that the directory exists; SelectMatchingTemplate makes
                // that check when the directory is used.
                BoxState(SelectionBox::RdsDir)
                    .entries.push_back(CadPath(sources::WithTrailingBackslash(read.directory)));
            });
        }
    }

    // The template directory of the last opened project.
    RunTrapped([&] {
        // The project's directory and its configuration file are both tested before reading, so a
        // project that has since been moved or deleted is passed over without a message.
        const std::string project = ReadRegistryString(m_registry, platform::RegistryRoot::CurrentUser,
                                                       sources::kGeneralKey, sources::kLastProjectValue, {});
        if (!IsDirectory(CadPath(sources::ProjectDirectory(project)))) {
            return;
        }
        const std::string config = CadPath(sources::ProjectConfigPath(project));
        if (!IsFile(config)) {
            return;
        }
        const sources::ConfigRead read = sources::ReadProjectRdsDef(config);
        if (read.failure) {
            ShowSourceFailure(*read.failure);
            return;
        }
        // Variables are expanded before the path is translated. Unlike the directories of the
        // users' files, this one is listed only if it exists.
        const std::string directory = CadPath(sources::ExpandProjectVariables(read.directory, m_environment));
        if (!read.directory.empty() && IsDirectory(directory)) {
            BoxState(SelectionBox::RdsDir).entries.push_back(directory);
        }
    });

    // The template directory in use last time; a directory shown before the refresh stays.
    RunTrapped([&] {
        Trace(startlog::kFetchingLastRdsDir);
        // There are three cases. If the setting names an existing directory, the box gets the text
        // it showed before the refresh, or the setting if it showed none. If the setting names a
        // missing directory, no text is set. Without a setting the last entry is taken, which is
        // the project's directory when the step above added one.
        const std::string last = m_settings.ReadSetting(settings::kLastRdsDir, {});
        if (!last.empty()) {
            if (IsDirectory(CadPath(last))) {
                SetBoxText(SelectionBox::RdsDir, shownDirectory.empty() ? last : shownDirectory);
            }
        } else if (!cboRdsDir().entries.empty()) {
            SetBoxText(SelectionBox::RdsDir, cboRdsDir().entries.back());
        }
    });

    RunTrapped([&] {
        Trace(startlog::kRefreshingRds);
        // Works on the directory text just set and on the report id known so far.
        SelectMatchingTemplate();
    });

    // Report files in KRETSDOK's export directories.
    RunTrapped([&] {
        Trace(startlog::kFetchingKrdkidDirs);
        const std::vector<std::string> directories = sources::CollectRegistryValues(
            m_registry, sources::kMachineRoot, sources::kKretsdokKey, sources::kExportDirValue);
        ClearBox(SelectionBox::KrdkDump);
        for (const std::string& directory : directories) {
            // The export directory need not end in a backslash, as one is supplied before the file
            // name. Only files that exist are listed.
            const std::string report =
                CadPath(sources::WithTrailingBackslash(directory) + std::string(sources::kExportFile));
            if (IsFile(report)) {
                BoxState(SelectionBox::KrdkDump).entries.push_back(report);
            }
        }
    });

    // The report file in KRETSDOK's temporary directory.
    RunTrapped([&] {
        // An unset variable counts as empty, which leaves just the folder constant; the existence
        // checks below then decide whether anything is listed.
        const std::string folder =
            m_environment.Get(sources::kTempVariable).value_or(std::string()) + std::string(sources::kTempExportFolder);
        const std::string report = CadPath(folder + std::string(sources::kExportFile));
        if (IsDirectory(CadPath(folder)) && IsFile(report)) {
            BoxState(SelectionBox::KrdkDump).entries.push_back(report);
        }
    });

    RunTrapped([&] {
        Trace(startlog::kFetchingLastKrdkidDir);
        // Chosen as for the template directory, except that the text shown before is not kept: an
        // existing stored file wins, a missing one sets no text, and without a setting the last
        // entry is taken.
        const std::string last = m_settings.ReadSetting(settings::kLastKrdkDmp, {});
        if (!last.empty()) {
            if (IsFile(CadPath(last))) {
                SetBoxText(SelectionBox::KrdkDump, last);
            }
        } else if (!cboKrdkDump().entries.empty()) {
            SetBoxText(SelectionBox::KrdkDump, cboKrdkDump().entries.back());
        }
    });

    // A registry file that could not be read left its boxes empty: say why.
    RunTrapped([&] { ShowRegistryNotices(); });
}

// Lists the workbooks and definitions of the chosen directory and selects the workbook that
// matches m_reportId. With no directory, a missing one or a failed listing it returns before
// changing anything, so the former lists and selection stay.
void MainForm::SelectMatchingTemplate()
{
    const std::string directory = CadPath(cboRdsDir().text);
    if (cboRdsDir().text.empty() || !IsDirectory(directory)) {
        return;
    }
    // Both listings are fetched before either is stored, so that a failure in the second cannot
    // leave new workbooks beside old definitions.
    sources::FileListing workbooks = sources::ListTemplateWorkbooks(directory);
    if (workbooks.failure) {
        ShowSourceFailure(*workbooks.failure);
        return;
    }
    sources::FileListing definitions = sources::ListMatchingFiles(directory, sources::kDefinitionPattern);
    if (definitions.failure) {
        ShowSourceFailure(*definitions.failure);
        return;
    }
    SetFileXls(directory, std::move(workbooks.names));
    SetFileIni(directory, std::move(definitions.names));

    ClearBox(SelectionBox::RdsFile);
    // An empty directory ends here, without loading a definition. The captions are cleared before
    // MarkColumns, so that the marks are worked out from the empty headings.
    if (m_fileXls.entries.empty()) {
        SetBoxText(SelectionBox::RdsFile, {});
        SetBoxBackground(SelectionBox::RdsFile, sources::kTemplateUnmatchedColor);
        ClearColumnCaptions(m_fgPreView);
        MarkColumns();
        return;
    }
    SetBoxEntries(SelectionBox::RdsFile, m_fileXls.entries);
    // The match is an index into the entries, so the list must not change between the search and
    // its use.
    if (const auto match = sources::FindMatchingTemplate(m_fileXls.entries, m_reportId)) {
        // Selecting runs the template box's handling before the box is painted.
        SetBoxText(SelectionBox::RdsFile, m_fileXls.entries[*match]);
        SetBoxBackground(SelectionBox::RdsFile, sources::kTemplateMatchedColor);
        m_lblErr.visible = false;
    } else {
        // The workbooks stay in the list for the user to pick from, while the label names the
        // report id that found no match.
        SetBoxBackground(SelectionBox::RdsFile, sources::kTemplateUnmatchedColor);
        ClearColumnCaptions(m_fgPreView);
        MarkColumns();
        m_lblErr.caption = std::string(kErrorLabelCaption) + std::string(sources::kMatchMessageOpen) + m_reportId +
                           std::string(sources::kMatchMessageClose);
        m_lblErr.visible = true;
    }
    // Reached with and without a match, after the box text has been settled.
    LoadTemplateDefinition();
}

void MainForm::RefreshReport()
{
    // Holds the preview back while the boxes change, so that it is loaded once at the end and not
    // for each change. The steps are trapped, so an exception in one still lets the flag be reset.
    m_suppressPreview = true;
    RunTrapped([&] { RefreshFiles(); });
    RunTrapped([&] { ReadCurrentReport(); });
    // RefreshFiles has matched already, but with the id from before ReadCurrentReport; a new id
    // needs a second match.
    RunTrapped([&] { SelectMatchingTemplate(); });
    m_suppressPreview = false;
    RunTrapped([&] { PreviewKrdkDump(); });
    RunTrapped([&] { AdjustConnectionTable(false); });
}

void MainForm::ChooseTextFile()
{
    platform::OpenFileRequest request;
    request.title = std::string(sources::kChooseReportTitle);
    request.filter = std::string(sources::kChooseReportFilter);
    // The current report's folder first: the report to choose is mostly its neighbour.
    request.initialDirectory =
        FirstExistingFolder({FolderOf(cboKrdkDump().text), m_settings.ReadSetting(settings::kDumpPath, {})});
    request.flags = sources::kChooseReportFlags;
    const std::optional<std::string> chosen = m_dialogs.ChooseOpenFile(request);
    if (!chosen) {
        // Cancelled: the report and what the user did in its preview stay.
        return;
    }
    const std::string& path = *chosen;
    // The case of the extension does not matter. Another kind of file is ignored without a
    // message, and box and setting stay.
    if (!platform::EndsWithIgnoreCase(path, sources::kReportExtension)) {
        return;
    }
    // The box's handling loads the preview (unless a refresh holds it back), so it is not loaded
    // a second time here.
    SetBoxText(SelectionBox::KrdkDump, path);
    // Remembered only for an accepted file. The next dialog tries this folder second, after the
    // one of the report then shown.
    m_settings.WriteSetting(settings::kDumpPath, FolderOf(cboKrdkDump().text));
}

}  // namespace fyllark::shell
