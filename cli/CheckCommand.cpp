// fyllark-cli check: reads a template's definition as the window does when the template is
// selected and when a document is generated, and says whether generation can use it.

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "CliSupport.h"
#include "Command.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Launcher.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/UserDialogs.h"
#include "template/HeaderFields.h"
#include "template/PageLayout.h"
#include "template/TemplateDefinition.h"
#include "template/TemplateDefinitionText.h"

namespace fyllark::cli {
namespace {

namespace fs = std::filesystem;
using namespace fyllark::templates;

constexpr std::string_view kUsage = "Usage: fyllark-cli check --template WORKBOOK\n";
constexpr std::string_view kHelp =
    "Usage: fyllark-cli check --template WORKBOOK\n"
    "\n"
    "Reads the definition of a report template (the .ini file of the same base name in the\n"
    "workbook's folder) as the program does when the template is selected and when a document is\n"
    "generated. Every message goes to stderr with its icon and title; the definition that was read\n"
    "goes to stdout. No editor is started.\n"
    "\n"
    "Exit codes: 0 the template is usable for generation, 1 it is not, 2 usage error.\n";

// The command line opens no editor; it says what the window would have opened.
class NoEditorLauncher final : public platform::Launcher {
public:
    // Answers NotStarted, so the code that asked sees a launch that failed, while the line on
    // stderr keeps a record of the request.
    platform::LaunchResult StartProgram(const std::string& program, const std::vector<std::string>&) override
    {
        std::cerr << "fyllark-cli check: would have started " << program << '\n';
        return platform::LaunchResult::Fail(platform::LaunchStatus::NotStarted);
    }
    platform::LaunchResult OpenInTextEditor(const std::string& path) override
    {
        std::cerr << "fyllark-cli check: would have opened " << path << " in the text editor\n";
        return platform::LaunchResult::Fail(platform::LaunchStatus::NotStarted);
    }
    platform::LaunchResult OpenDocument(const std::string& pathOrUrl) override
    {
        std::cerr << "fyllark-cli check: would have opened " << pathOrUrl << '\n';
        return platform::LaunchResult::Fail(platform::LaunchStatus::NotStarted);
    }
};

// Judges by the extension alone, in any case: "Plan.XLSX" passes, and the contents are not looked
// at.
bool IsTemplateWorkbook(const fs::path& path)
{
    const std::string extension = platform::PathToUtf8(path.extension());
    return platform::EqualsIgnoreCase(extension, ".xls") || platform::EqualsIgnoreCase(extension, ".xlsx") ||
           platform::EqualsIgnoreCase(extension, ".xlsm");
}

// Gives the words for the sheetSection line of the output. The switch has no default, so a value
// outside the listed ones falls through to "?".
const char* StatusName(SheetSectionStatus status)
{
    switch (status) {
    case SheetSectionStatus::SectionMissing: return "section missing";
    case SheetSectionStatus::TooFewItems: return "too few items";
    case SheetSectionStatus::NoPageRows: return "no page rows";
    case SheetSectionStatus::Ready: return "ready";
    }
    return "?";
}

// Works in three stages: arguments, then the checks on the workbook's path, then the reading of
// the definition. Only the last stage writes the report to stdout; the earlier ones leave with a
// line on stderr.
int RunCheck(const std::vector<std::string>& args)
{
    if (WantsHelp(args)) {
        std::cout << kHelp;
        return kExitDone;
    }
    std::string workbook;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The tests on i + 1 and on workbook.empty() send a --template without a value, or a
        // second one, to the last branch, where it is reported as unexpected. The ++i steps over
        // the value so that it is not read as an argument.
        if (arg == "--template" && i + 1 < args.size() && workbook.empty()) {
            workbook = args[++i];
        } else if (arg.rfind("--template=", 0) == 0 && workbook.empty()) {
            // Takes what follows the 11 characters of the prefix. An empty rest leaves workbook
            // empty and ends in the "is required" message below.
            workbook = arg.substr(std::string_view("--template=").size());
        } else {
            std::cerr << "fyllark-cli check: unexpected argument '" << arg << "'\n" << kUsage;
            return kExitUsage;
        }
    }
    if (workbook.empty()) {
        std::cerr << "fyllark-cli check: --template WORKBOOK is required\n" << kUsage;
        return kExitUsage;
    }

    const fs::path workbookPath = platform::PathFromUtf8(workbook);
    std::error_code ec;
    // With the error_code overload a path that cannot be examined counts as no file instead of
    // throwing.
    if (!fs::is_regular_file(workbookPath, ec)) {
        std::cerr << "fyllark-cli check: " << workbook << ": no such file\n";
        return kExitFailed;
    }
    if (!IsTemplateWorkbook(workbookPath)) {
        std::cerr << "fyllark-cli check: " << workbook << ": not a template workbook (.xls, .xlsx or .xlsm)\n";
        return kExitFailed;
    }
    fs::path folder = workbookPath.parent_path();
    // A bare name such as "A.xlsx" has an empty parent path, which cannot be listed as a folder;
    // "." stands for the current one.
    if (folder.empty()) {
        folder = ".";
    }

    StderrDialogs dialogs;
    NoEditorLauncher launcher;
    // These three carry the state of the whole check: the load and the sheet section reading below
    // work on the same definition and flag, and the output is printed from them.
    TemplateDefinition definition;
    HeaderSlots slots;
    bool templateInvalid = false;
    const platform::ProcessEnvironment environment;
    const platform::SystemClock clock(environment);
    // The lambda holds the clock by reference and asks for the date only when it is called, so the
    // clock, and the environment it is built on, have to outlive the context.
    const DefinitionContext context{dialogs, [&clock] { return clock.FormatShortDate(clock.Now()); }, 0};
    // The slots get their starting state before the load, with the same back colour that the
    // context passes on.
    ResetHeaderFields(slots, context.windowBackColor);

    // The folder's .ini files are listed here and handed over with the names, so the load chooses
    // from this list.
    const TemplateSelection selection{platform::PathToUtf8(workbookPath.filename()), platform::PathToUtf8(folder),
                                      ListIniFiles(folder)};
    const LoadDefinitionResult loaded = LoadTemplateDefinition(selection, definition, slots, templateInvalid, context);
    // Comes after the load because it works on the definition that was read there. It also runs
    // when the load found nothing, so the report has a status for the section in either case.
    const SheetSectionResult sheet = ReadSheetSection(definition, templateInvalid, dialogs, launcher);
    // Evaluated after both steps, so that it sees the final state of templateInvalid. A definition
    // that was found and a section that is ready are not enough while the flag is set.
    const bool usable =
        loaded.found && loaded.common.commonFound && sheet.status == SheetSectionStatus::Ready && !templateInvalid;

    // Printed for an unusable template too, so the output shows how far the reading came.
    std::cout << "template: " << workbook << '\n';
    std::cout << TemplateDefinitionText(definition);
    std::cout << "headerTexts:";
    for (int i = 0; i < kHeaderSlotCount; ++i) {
        const HeaderSlot& slot = slots[static_cast<std::size_t>(i)];
        // The number printed is the slot's index, not a running count: with slots 0 and 3 in use
        // the list shows 0 and 3.
        if (IsSlotInUse(slot)) {
            std::cout << "\n  " << i << ": " << slot.caption << " = \"" << slot.text << '"';
        }
    }
    std::cout << '\n';
    if (loaded.common.columns.present) {
        std::cout << "columnCaptions:";
        for (const std::string& caption : loaded.common.columns.captions) {
            std::cout << " \"" << caption << '"';
        }
        std::cout << '\n';
    }
    std::cout << "sheetSection: " << StatusName(sheet.status) << '\n';
    std::cout << "itemCount: " << sheet.itemCount << '\n';
    std::cout << "templateInvalid: " << (templateInvalid ? "yes" : "no") << '\n';
    // Counts messages of every icon. The number has no part in the verdict, so a template can be
    // usable with messages shown.
    std::cout << "messages: " << dialogs.Count() << '\n';
    std::cout << "usable: " << (usable ? "yes" : "no") << '\n';
    return usable ? kExitDone : kExitFailed;
}

// The constructor of this static object runs during static initialization, so the command is
// registered without a call from elsewhere.
const CommandRegistration kRegistration{Command{"check", "check a template's definition file", RunCheck}};

}  // namespace
}  // namespace fyllark::cli
