// fyllark-cli sources: what the window offers from KRETSDOK's installation: the latest report,
// the template directories and report files with the last used ones selected, and the template
// matched in the selected directory.

#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CliSupport.h"
#include "Command.h"
#include "generate/WorkbookExcelApp.h"
#include "platform/Environment.h"
#include "platform/KretsdokHost.h"
#include "platform/Launcher.h"
#include "platform/MemoryRegistry.h"
#include "platform/Paths.h"
#include "platform/ProgramWindow.h"
#include "platform/Progress.h"
#include "platform/SystemRegistry.h"
#include "shell/MainForm.h"
#include "shell/SettingsStore.h"

namespace fyllark::cli {
namespace {

// Shown after an unexpected argument. The command has no options besides the request for help.
constexpr std::string_view kUsage = "Usage: fyllark-cli sources\n";
// The names in the first field are what a script would look for, so they have to match the
// literals in RunSources.
constexpr std::string_view kHelp =
    "Usage: fyllark-cli sources\n"
    "\n"
    "Finds KRETSDOK's report templates and report files as the window does when it starts, and\n"
    "prints what it would offer. Read: KRETSDOK.INI in the folder \"windir\" names, KRETSDOK's\n"
    "registry values (HKEY_LOCAL_MACHINE\\Software\\KRETSDOK and below, HKEY_CURRENT_USER\\Software\\\n"
    "kretsdok\\general), the configuration files they name, the export files, and the last used\n"
    "template directory and report file of the settings. Nothing is written: the settings the\n"
    "window would store stay as they are.\n"
    "\n"
    "KRETSDOK's registry values come from the program's registry (FYLLARK_REGISTRY_DIR, where\n"
    "'fyllark-cli registry import' puts a .reg export) and, when there is a Wine prefix\n"
    "(WINEPREFIX, else ~/.wine), from the prefix's system.reg and user.reg; Windows paths then\n"
    "lead into the prefix's drives, and variables not set here (windir, TEMP, SystemDrive,\n"
    "KRETSDOK_USER, ...) come from the prefix's own environment. A prefix file that is damaged or\n"
    "cannot be read is told as a message naming it.\n"
    "\n"
    "Output on stdout, one item per line, fields separated by tabs:\n"
    "  wine-prefix           the prefix read (only when there is one)\n"
    "  report-id             the identity of the latest report\n"
    "  sheet-number          an entry of the start-number box\n"
    "  template-dir          an entry of the template-directory box, in list order\n"
    "  report-file           an entry of the report-file box, in list order\n"
    "  template              a workbook of the selected template directory, in name order\n"
    "  selected-sheet-number, selected-template-dir, selected-report-file, selected-template\n"
    "                        the text of each box (it need not be one of the entries)\n"
    "  matched-template      the workbook named after the latest report, when there is one\n"
    "  match-message         the window's message when no workbook matches\n"
    "Texts are UTF-8. Every message goes to stderr with its icon and title, in the program's words.\n"
    "\n"
    "Exit codes: 0 done, 1 a message was an error (stop or exclamation icon), 2 usage error.\n";

// Copies a key with everything below it, so that the run can change the copy only.
void CopyTree(const platform::Registry& from, platform::MemoryRegistry& to, platform::RegistryRoot root,
              const std::string& keyPath, std::size_t depth = 0)
{
    // Bounds the recursion, and with it the stack used: the starting key has depth 0, keys down to
    // depth 512 are copied, and anything below is left out.
    constexpr std::size_t kMaxDepth = 512;
    // A key that does not exist is not created in the copy, so code that asks whether it exists
    // gets the same answer from both registries.
    if (!from.KeyExists(root, keyPath) || depth > kMaxDepth) {
        return;
    }
    // Creates the key before its values, so that a key holding neither values nor subkeys is
    // present in the copy as well.
    to.KeyOrCreate(root, keyPath);
    for (platform::RegistryValue& value : from.EnumerateValues(root, keyPath)) {
        to.SetValue(root, keyPath, std::move(value));
    }
    for (const std::string& subkey : from.EnumerateSubkeys(root, keyPath)) {
        // Each subkey gets a fresh path, which leaves keyPath intact for its siblings. From
        // "Software\KRETSDOK" and "general" comes "Software\KRETSDOK\general".
        std::string path = keyPath;
        path += '\\';
        path += subkey;
        CopyTree(from, to, root, path, depth + 1);
    }
}

// Prints the entries in the box's own order, each after the given kind and a tab. An empty box
// prints no line. The box's text is not printed here, since it can differ from all entries.
void PrintList(std::string_view kind, const shell::ComboBoxState& box)
{
    for (const std::string& entry : box.entries) {
        std::cout << kind << '\t' << entry << '\n';
    }
}

// Copies the needed registry keys into memory, builds the form on that copy, lets it find the
// report and the files, and prints the state of its boxes. What the form stores as settings ends
// in the copy and goes away with it.
int RunSources(const std::vector<std::string>& args)
{
    if (WantsHelp(args)) {
        std::cout << kHelp;
        return kExitDone;
    }
    if (!args.empty()) {
        std::cerr << "fyllark-cli sources: unexpected argument '" << args.front() << "'\n" << kUsage;
        return kExitUsage;
    }

    const platform::ProcessEnvironment environment;
    // This registry is handed only to CopyTree, which takes it as const. Passing it to the host or
    // the form instead would let the run change the user's settings.
    const std::unique_ptr<platform::Registry> system = platform::CreateSystemRegistry(environment);
    // The run works on a copy of what it reads of the user's registry.
    platform::MemoryRegistry registry;
    // Two groups of keys are needed: the program's own settings, for the last used directory and
    // report file, and KRETSDOK's keys, which say where its files are. The copy has to be complete
    // before the host is built on it.
    CopyTree(*system, registry, platform::RegistryRoot::CurrentUser, shell::SettingsStore::KeyPath({}));
    for (const platform::RegistryScope& scope : platform::KretsdokRegistryScopes()) {
        CopyTree(*system, registry, scope.root, scope.keyPath);
    }
    // Combines the copied registry and the process environment with those of a Wine prefix, if
    // there is one. From here on, the registry and environment are taken from the host, so that
    // the prefix's values count.
    platform::KretsdokHost host(registry, environment);

    StderrDialogs dialogs;
    platform::NoLauncher launcher;
    platform::NoProgress progress;
    // Nothing is generated here: the spreadsheet application is never started.
    generate::WorkbookExcelAppFactory excel({}, environment);
    platform::NoProgramWindow window;
    shell::MainFormServices services{
        host.GetRegistry(), host.GetEnvironment(), dialogs, launcher, progress, {}, excel, window};
    // A plain pointer into the host, which keeps ownership. The host must stay alive as long as
    // the form uses these paths.
    services.cadPaths = &host.GetPaths();
    shell::MainForm form(services);
    // The sources are what is asked for; the report itself is not loaded.
    form.SetSuppressPreview(true);
    // Comes before the files are listed, because the matching template is the workbook named after
    // the latest report.
    form.ReadCurrentReport();
    form.RefreshFiles();

    // The line is left out when no prefix was found, so its absence tells a script that only the
    // program's own registry was used.
    if (host.WinePrefix()) {
        std::cout << "wine-prefix\t" << platform::PathToUtf8(*host.WinePrefix()) << '\n';
    }
    // This line and the four selected- lines are printed even when the text is empty, so a script
    // always finds them, with nothing after the tab.
    std::cout << "report-id\t" << form.ReportId() << '\n';
    PrintList("sheet-number", form.cboSheetNo());
    PrintList("template-dir", form.cboRdsDir());
    PrintList("report-file", form.cboKrdkDump());
    PrintList("template", form.cboRdsFile());
    // The selected text is read from the box itself and not searched for among the entries.
    std::cout << "selected-sheet-number\t" << form.cboSheetNo().text << '\n';
    std::cout << "selected-template-dir\t" << form.cboRdsDir().text << '\n';
    std::cout << "selected-report-file\t" << form.cboKrdkDump().text << '\n';
    std::cout << "selected-template\t" << form.cboRdsFile().text << '\n';
    // A visible label means that no workbook matched, so its caption is printed and the template
    // box's text is not called a match. With the label hidden, a filled box is the match. With the
    // label hidden and the box empty, neither line appears.
    if (form.lblErr().visible) {
        std::cout << "match-message\t" << form.lblErr().caption << '\n';
    } else if (!form.cboRdsFile().text.empty()) {
        std::cout << "matched-template\t" << form.cboRdsFile().text << '\n';
    }
    std::cout.flush();
    // Only the dialogs decide the exit code. A match-message line alone leaves it at 0, because
    // that text comes from a label and not from a dialog.
    return dialogs.Failed() ? kExitFailed : kExitDone;
}

// Makes the command known under "sources"; the second text is its one-line summary.
const CommandRegistration kRegistration{
    {"sources", "list KRETSDOK's template directories and report files and the template matched", RunSources}};

}  // namespace
}  // namespace fyllark::cli
