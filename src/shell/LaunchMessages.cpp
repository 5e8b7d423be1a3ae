/*
 * Puts the outcome of opening a file or link into words and shows them to the user. OpenAndReport
 * launches the target and hands the result to ReportLaunchFailure, which gets its text from
 * LaunchFailureText. When no program is registered for a file, the message becomes a question, and
 * a Yes sends the file's folder through the same launcher.
 */
#include "shell/LaunchMessages.h"

#include <filesystem>

#include "generate/GenerationMessages.h"
#include "platform/DesktopOpener.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"

namespace fyllark::shell {

namespace {

using platform::LaunchStatus;

std::string Text(std::string_view prefix, const std::string& target, std::string_view suffix)
{
    return std::string(prefix) + target + std::string(suffix);
}

// Workbooks: what opens them is known.
bool IsWorkbook(const std::string& target)
{
    // Lower case first, so that "LIST.XLSX" is taken for a workbook too.
    const std::string extension = platform::ToLower(platform::PathToUtf8(platform::PathFromUtf8(target).extension()));
    return extension == ".xlsx" || extension == ".xlsm" || extension == ".xls" || extension == ".xltx" ||
           extension == ".xltm";
}

std::string FolderOf(const std::string& target)
{
    // A bare file name has no parent path and gives an empty text, for which the caller makes no
    // folder offer.
    return platform::PathToUtf8(platform::PathFromUtf8(target).parent_path());
}

}  // namespace

std::string LaunchFailureText(const platform::LaunchResult& result, const std::string& target)
{
    using namespace launchtext;
    switch (result.status) {
    case LaunchStatus::Started: return {};
    case LaunchStatus::NoHandler:
        // A link can end in ".xlsx" as well, so it is ruled out before the spreadsheet hint is
        // added.
        return Text(kNoProgramPrefix, target, kNoProgramSuffix) +
               (IsWorkbook(target) && !platform::IsLink(target) ? std::string(kSpreadsheetHint) : std::string());
    case LaunchStatus::NoOpener: return Text(kNoProgramPrefix, target, kNoProgramSuffix) + std::string(kNoOpener);
    case LaunchStatus::FileMissing: return Text(kFileMissingPrefix, target, kFileMissingSuffix);
    case LaunchStatus::Failed:
        return Text(kFailedPrefix, target, kFailedMiddle) + std::to_string(result.exitCode) +
               std::string(kFailedSuffix);
    case LaunchStatus::NeedsWindowedCalc: return Text(kWindowedCalcPrefix, target, kWindowedCalcSuffix);
    // Leaves the switch for the general text below, which also serves a status that has no case
    // here.
    case LaunchStatus::NotStarted: break;
    }
    return Text(generate::messages::kCannotOpenPrefix, target, generate::messages::kCannotOpenSuffix);
}

void ReportLaunchFailure(const platform::LaunchResult& result, const std::string& target, std::string_view context,
                         platform::MessageIcon icon, platform::UserDialogs& dialogs, platform::Launcher& launcher)
{
    if (result) {
        return;
    }
    const std::string title(generate::messages::kTitleError);
    std::string text = std::string(context) + LaunchFailureText(result, target);
    // A link has no folder to offer; the empty text sends it to the plain message.
    const std::string folder = platform::IsLink(target) ? std::string() : FolderOf(target);
    if (result.status != LaunchStatus::NoHandler || folder.empty()) {
        dialogs.ShowMessage({std::move(text), icon, platform::MessageButtons::Ok, title});
        return;
    }
    text += std::string(launchtext::kOpenFolderPrefix) + folder + std::string(launchtext::kOpenFolderSuffix);
    // The question has its own icon; the caller's icon is used for the messages with only an OK
    // button.
    if (dialogs.ShowMessage({std::move(text), platform::MessageIcon::Question, platform::MessageButtons::YesNo,
                             title}) != platform::MessageAnswer::Yes) {
        return;
    }
    const platform::LaunchResult opened = launcher.OpenDocument(folder);
    // A folder that does not open gets a plain message and no further offer, so the questions end
    // here.
    if (!opened) {
        dialogs.ShowMessage({LaunchFailureText(opened, folder), icon, platform::MessageButtons::Ok, title});
    }
}

void OpenAndReport(const std::string& target, platform::UserDialogs& dialogs, platform::Launcher& launcher)
{
    ReportLaunchFailure(launcher.OpenDocument(target), target, {}, platform::MessageIcon::Exclamation, dialogs,
                        launcher);
}

}  // namespace fyllark::shell
