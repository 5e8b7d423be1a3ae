/*
 * Turns message boxes into text on stderr, lists a template folder's .ini files and brings a main
 * form to the state it has after a user's choices. ShowMessage prints and answers at once, and
 * keeps a count and a failure mark that commands can read when they finish. The file list feeds
 * LoadAsTheWindowDoes, which fills the form first and loads afterwards.
 */
#include "CliSupport.h"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "platform/Paths.h"
#include "platform/TextCase.h"

namespace fyllark::cli {

namespace {

const char* IconName(platform::MessageIcon icon)
{
    switch (icon) {
    case platform::MessageIcon::Information: return "information";
    case platform::MessageIcon::Exclamation: return "exclamation";
    case platform::MessageIcon::Stop: return "stop";
    case platform::MessageIcon::Question: return "question";
    case platform::MessageIcon::None: break;
    }
    return "no icon";
}

}  // namespace

// No answer given here agrees to anything: a box with a Cancel button gets Cancel, a plain yes/no
// question gets No.
platform::MessageAnswer StderrDialogs::ShowMessage(const platform::Message& message)
{
    const std::string_view title = message.title.empty() ? kProgramTitle : std::string_view(message.title);
    std::string text = "[" + std::string(IconName(message.icon)) + "] " + std::string(title) + ":\n    ";
    // A carriage return starts a new indented line, so "a\rb" prints as two lines; other
    // characters are copied as they are.
    for (const char c : message.text) {
        if (c == '\r') {
            text += "\n    ";
        } else {
            text += c;
        }
    }
    text += '\n';
    std::cerr << text;
    ++m_count;
    // The mark is never taken back, so one such message early in a run still counts at its end.
    if (message.icon == platform::MessageIcon::Stop || message.icon == platform::MessageIcon::Exclamation) {
        m_failed = true;
    }
    switch (message.buttons) {
    case platform::MessageButtons::Ok: return platform::MessageAnswer::Ok;
    case platform::MessageButtons::OkCancel:
    case platform::MessageButtons::YesNoCancel: return platform::MessageAnswer::Cancel;
    case platform::MessageButtons::YesNo: break;
    }
    return platform::MessageAnswer::No;
}

// A folder that cannot be opened gives an empty list; an error on the way ends the walk and keeps
// the names found so far.
std::vector<std::string> ListIniFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which ends the loop: an entry whose type cannot be read is only
        // skipped.
        std::error_code typeError;
        if (it->is_regular_file(typeError) &&
            platform::EqualsIgnoreCase(platform::PathToUtf8(it->path().extension()), ".ini")) {
            names.push_back(platform::PathToUtf8(it->path().filename()));
        }
    }
    // Names that differ in case alone are ordered by their bytes, "A.ini" before "a.ini", so the
    // result does not depend on the order the file system gives.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int order = platform::CompareIgnoreCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

void LoadAsTheWindowDoes(shell::MainForm& form, const std::filesystem::path& workbook, const std::string& report)
{
    // Held back while the boxes change and released before the explicit calls at the end, which do
    // the loading.
    form.SetSuppressPreview(true);
    if (!workbook.empty()) {
        std::error_code ec;
        // Made absolute first, so that a bare file name yields the current directory and not an
        // empty one.
        const std::filesystem::path folder = std::filesystem::absolute(workbook, ec).parent_path();
        const std::string directory = platform::PathToUtf8(folder);
        form.SetFileIni(directory, ListIniFiles(folder));
        form.SetBoxText(shell::SelectionBox::RdsDir, directory);
        form.SetBoxText(shell::SelectionBox::RdsFile, platform::PathToUtf8(workbook.filename()));
    }
    form.SetBoxText(shell::SelectionBox::KrdkDump, report);
    form.SetSuppressPreview(false);
    if (!workbook.empty()) {
        form.LoadTemplateDefinition();
    }
    form.PreviewKrdkDump();
}

}  // namespace fyllark::cli
