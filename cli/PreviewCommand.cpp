// fyllark-cli preview: loads a report export file as the window's preview does, with the
// template's captions, column marks and page ends, and prints the table.

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "CliSupport.h"
#include "Command.h"
#include "generate/WorkbookExcelApp.h"
#include "platform/Environment.h"
#include "platform/Launcher.h"
#include "platform/MemoryRegistry.h"
#include "platform/Paths.h"
#include "platform/ProgramWindow.h"
#include "platform/Progress.h"
#include "platform/UserDialogs.h"
#include "preview/ExportFileLoader.h"
#include "preview/Pagination.h"
#include "shell/MainForm.h"
#include "shell/SettingKeys.h"

namespace fyllark::cli {
namespace {

namespace fs = std::filesystem;

// Printed on stderr after the complaint about an argument. The same option lines open kHelp, so a
// new option has to be added to both texts and to ParseOptions.
constexpr std::string_view kUsage =
    "Usage: fyllark-cli preview --report FILE [--template WORKBOOK] [--no-empty-rows] [--no-slash-two]\n"
    "                           [--no-page-breaks]\n";
// Goes to stdout with exit code 0. The output section is what scripts parse by, so it has to
// change together with RowKind, PrintTable and WriteCell.
constexpr std::string_view kHelp =
    "Usage: fyllark-cli preview --report FILE [--template WORKBOOK] [--no-empty-rows] [--no-slash-two]\n"
    "                           [--no-page-breaks]\n"
    "\n"
    "Loads a KRETSDOK report export file into the preview table exactly as the window does. With a\n"
    "template, its definition (the .ini file of the same base name among the workbook folder's .ini\n"
    "files) gives the column captions, the columns that are not transferred and the page length.\n"
    "None of the user's settings are read or changed.\n"
    "\n"
    "  --report FILE        the export file\n"
    "  --template WORKBOOK  the template workbook (.xls, .xlsx, .xlsm)\n"
    "  --no-empty-rows      remove the empty rows (IncludeEmptyRows off)\n"
    "  --no-slash-two       remove a trailing \"/2\" from the cells (UseSlashTwo off)\n"
    "  --no-page-breaks     mark no page ends (ShowPageBreaks off)\n"
    "\n"
    "Output on stdout, one line per table row, heading row first, fields separated by tabs:\n"
    "  1. the row kind: heading, location (a named location), break (an unnamed location: a manual\n"
    "     page break or the one that opens a report), data, empty (a data row of blank cells)\n"
    "  2. end when the row is the last row of a page, else an empty field (the field is always there)\n"
    "  3. the cells of the row, column 0 (the location column) first, as many as the table has\n"
    "     columns. In a cell, a backslash is written \\\\, a tab \\t, a carriage return \\r and a line\n"
    "     feed \\n, so that every row stays on one line.\n"
    "Texts are UTF-8. Every message goes to stderr with its icon and title, in the program's words.\n"
    "\n"
    "Exit codes: 0 done, 1 a message was an error (stop or exclamation icon, or the report could not\n"
    "be found or read) or the template workbook does not exist, 2 usage error.\n";

// An empty path means the option was not given. The three flags start on, and the command line can
// only switch them off.
struct Options {
    std::string report;
    std::string workbook;
    bool emptyRows = true;
    bool slashTwo = true;
    bool pageBreaks = true;
};

// Empty when the arguments are usable, else what is wrong.
std::string ParseOptions(const std::vector<std::string>& args, Options& options)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The second condition keeps args[++i] below inside the vector. An option that ends the
        // line without its path falls through to the last branch and is reported as unexpected.
        if ((arg == "--report" || arg == "--template") && i + 1 < args.size()) {
            std::string& target = arg == "--report" ? options.report : options.workbook;
            // An empty path is refused below, so text in the target can only come from an earlier
            // use of the same option.
            if (!target.empty()) {
                return "'" + arg + "' given twice";
            }
            // The next word is taken as the path whatever it looks like: in "--report
            // --no-slash-two" the report is named "--no-slash-two" and the flag stays on. The
            // increment also keeps the loop from reading the path as an option.
            target = args[++i];
            if (target.empty()) {
                return "'" + arg + "' needs a path";
            }
        } else if (arg == "--no-empty-rows") {
            options.emptyRows = false;
        } else if (arg == "--no-slash-two") {
            options.slashTwo = false;
        } else if (arg == "--no-page-breaks") {
            options.pageBreaks = false;
        } else {
            return "unexpected argument '" + arg + "'";
        }
    }
    // Checked after the loop, so the options may come in any order. The template may be left out.
    if (options.report.empty()) {
        return "--report is required";
    }
    return {};
}

// The order of the tests decides the kind. Row 0 is the heading whatever its cells hold, and the
// location tests come before the blank test, so a location row is never reported as empty or data.
const char* RowKind(const preview::PreviewTable& table, int row)
{
    if (row == 0) {
        return "heading";
    }
    if (preview::IsNamedLocationRow(table, row)) {
        return "location";
    }
    if (preview::IsUnnamedLocationRow(table, row)) {
        return "break";
    }
    return preview::IsEmptyRow(table, row) ? "empty" : "data";
}

// Appends to out without clearing it. The backslash is escaped too, so that a real tab, written
// \t, differs from a cell that holds a backslash and a t, written \\t. The bytes of UTF-8
// characters beyond ASCII never equal one of the four, so they pass unchanged.
void WriteCell(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
}

void PrintTable(const preview::PreviewTable& table, std::ostream& out)
{
    std::string line;
    for (int row = 0; row < table.RowCount(); ++row) {
        // The string is reused from row to row, and assign drops the previous row's text.
        line.assign(RowKind(table, row));
        line += '\t';
        // The tab before this field and the one before column 0 are written in either case, so the
        // cells always start at the third field. A data row with cells A and B that ends no page
        // gives "data", two tabs, A, a tab, B.
        if (preview::IsPageEndRow(table, row)) {
            line += "end";
        }
        for (int col = 0; col < table.ColCount(); ++col) {
            line += '\t';
            WriteCell(line, table.Text(row, col));
        }
        line += '\n';
        out << line;
    }
}

// Arguments are checked before the form is built, so a usage error loads nothing. After that the
// switches are stored as settings, the report is loaded through the form, and the form's table is
// printed.
int RunPreview(const std::vector<std::string>& args)
{
    if (WantsHelp(args)) {
        std::cout << kHelp;
        return kExitDone;
    }
    Options options;
    if (const std::string problem = ParseOptions(args, options); !problem.empty()) {
        std::cerr << "fyllark-cli preview: " << problem << "\n" << kUsage;
        return kExitUsage;
    }

    // Locals are destroyed in reverse order, so the form goes before the services, dialogs and
    // launcher it was built with. Keep it declared last.
    CliServices services;
    StderrDialogs dialogs;
    platform::NoLauncher launcher;
    shell::MainForm form(services.For(dialogs, launcher));
    shell::SettingsStore& settings = form.Settings();
    // Each switch is written whether on or off, so the run does not depend on a setting's default.
    // This has to happen before the load, which works by these settings.
    settings.WriteSetting(shell::settings::kIncludeEmptyRows, options.emptyRows ? "1" : "0");
    settings.WriteSetting(shell::settings::kUseSlashTwo, options.slashTwo ? "1" : "0");
    settings.WriteSetting(shell::settings::kShowPageBreaks, options.pageBreaks ? "1" : "0");

    fs::path workbook;
    if (!options.workbook.empty()) {
        workbook = platform::PathFromUtf8(options.workbook);
        std::error_code ec;
        // The overload with an error code does not throw. A directory, a missing file and a path
        // that cannot be examined all end here, before anything is loaded.
        if (!fs::is_regular_file(workbook, ec)) {
            std::cerr << "fyllark-cli preview: no template workbook at " << options.workbook << '\n';
            return kExitFailed;
        }
    }
    // The workbook path is empty when no template was given. The report path is not checked
    // beforehand: whether it could be read shows in LastLoad afterwards.
    LoadAsTheWindowDoes(form, workbook, options.report);

    // Printed whatever the outcome of the load, so a caller has to look at the exit code before
    // relying on the rows.
    PrintTable(form.fgPreView(), std::cout);
    std::cout.flush();
    // Both conditions are needed: a report can be loaded and still have raised an error message on
    // the way, which gives exit code 1.
    const bool loaded = form.LastLoad().status == preview::ExportLoadStatus::Loaded;
    return loaded && !dialogs.Failed() ? kExitDone : kExitFailed;
}

// Ties the word "preview" and its one-line summary to RunPreview while static objects are
// initialized, so no other line here mentions the function.
const CommandRegistration kRegistration{
    {"preview", "load a report export as the preview shows it, with a template's page ends", RunPreview}};

}  // namespace
}  // namespace fyllark::cli
