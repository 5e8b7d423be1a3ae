// fyllark-cli generate: the window's generation without a window. The report is loaded into the
// preview and the template's definition read exactly as the window does, the header fields keep
// the definition's defaults unless given, and the same driver writes the document.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "CliSupport.h"
#include "Command.h"
#include "generate/LibreOfficeConverter.h"
#include "generate/PageFilling.h"
#include "generate/ScratchFolder.h"
#include "generate/WorkbookExcelApp.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopOpener.h"
#include "platform/Environment.h"
#include "platform/Launcher.h"
#include "platform/MemoryRegistry.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/ProgramWindow.h"
#include "platform/Progress.h"
#include "platform/ShellOpen.h"
#include "platform/TextCase.h"
#include "preview/ExportFileLoader.h"
#include "shell/CommandIds.h"
#include "shell/MainForm.h"
#include "shell/SettingKeys.h"

namespace fyllark::cli {
namespace {

namespace fs = std::filesystem;

// Turns a command line into one run of the main form: the arguments become an Options, a form is
// built on in-memory services, the template and report are loaded, the header fields and start
// number are filled in, and the generate command is executed. The dialogs and launcher handed to
// the form answer it from the options and remember failures, which the exit code is drawn from at
// the end. Fields can only be set after loading, since their labels come from the loaded
// definition. A PDF, when asked for, is made last from the written document.
constexpr std::string_view kUsage =
    "Usage: fyllark-cli generate --report FILE --template WORKBOOK --output FILE [--start-number TEXT]\n"
    "                            [--field LABEL=TEXT ...] [--single-sheet] [--no-empty-rows]\n"
    "                            [--no-slash-two] [--pdf FILE] [--open]\n";
// The options are listed here, in kUsage and in ParseOptions separately, so a new one has to be
// added in all three places.
constexpr std::string_view kHelp =
    "Usage: fyllark-cli generate --report FILE --template WORKBOOK --output FILE [--start-number TEXT]\n"
    "                            [--field LABEL=TEXT ...] [--single-sheet] [--no-empty-rows]\n"
    "                            [--no-slash-two] [--pdf FILE] [--open]\n"
    "\n"
    "Writes the document the window's generate command writes: the report export loaded into the\n"
    "preview as the window loads it, one page sheet per page after the template's sheets (or one long\n"
    "sheet with page breaks for a template of dynamic page length), the header texts on the\n"
    "common-texts sheet. The template's definition is the .ini file of the same base name among the\n"
    "workbook folder's .ini files. None of the user's settings are read or changed.\n"
    "\n"
    "  --report FILE        the KRETSDOK report export file\n"
    "  --template WORKBOOK  the template workbook (.xls, .xlsx, .xlsm); .xls needs LibreOffice\n"
    "  --output FILE        the document to write. Without a workbook extension (.xls...) the\n"
    "                       template's is added. An existing file is replaced only once the new\n"
    "                       document is complete; on failure it is left as it was.\n"
    "  --start-number TEXT  number of the first page (default 1); its length is the least number\n"
    "                       of digits of every page number, so 001 gives 001, 002, ...\n"
    "  --field LABEL=TEXT   the text of a header field, by its label in the definition's [Common]\n"
    "                       section (without regard to case); \".\" is today's date. Fields not\n"
    "                       given keep the definition's default. May be repeated.\n"
    "  --single-sheet       one file per page: OUTPUT's base name, \"-\", the page number and the\n"
    "                       template's extension (Rapport-1.xlsx, Rapport-2.xlsx, ...); existing\n"
    "                       files of those names are replaced without a question\n"
    "  --no-empty-rows      leave out the report's empty rows (IncludeEmptyRows off)\n"
    "  --no-slash-two       remove a trailing \"/2\" from the cells (UseSlashTwo off)\n"
    "  --pdf FILE           also write a PDF of the document through LibreOffice (not with\n"
    "                       --single-sheet)\n"
    "  --open               open the finished document in the desktop's spreadsheet program\n"
    "\n"
    "On success the paths of the documents written are printed on stdout, one per line, and the\n"
    "closing status line on stderr. Every message goes to stderr with its icon and title, in the\n"
    "program's words.\n"
    "\n"
    "Exit codes: 0 the document was written without an error message, 1 it was not (or an error was\n"
    "shown on the way, or --open could not open it), 2 usage error.\n";

// An empty path means the option was not given, which holds because ParseOptions refuses an empty
// path on the command line.
struct Options {
    std::string report;
    std::string workbook;
    std::string output;
    // Optional because an empty text is accepted as a value and must stay distinct from no option
    // at all.
    std::optional<std::string> startNumber;
    // Label and text pairs in the order given. They are applied in that order, so a label given
    // twice ends with its last text.
    std::vector<std::pair<std::string, std::string>> fields;
    bool singleSheet = false;
    bool emptyRows = true;
    bool slashTwo = true;
    std::string pdf;
    bool open = false;
};

// Returns an empty string when the arguments are valid, otherwise the problem in words for the
// caller to print. After a problem the options may be partly filled and must not be used.
std::string ParseOptions(const std::vector<std::string>& args, Options& options)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // Points at the member to fill for the four path options, so that they share one check. It
        // stays null for every other argument, which then falls through to the branches below.
        std::string* target = nullptr;
        if (arg == "--report") {
            target = &options.report;
        } else if (arg == "--template") {
            target = &options.workbook;
        } else if (arg == "--output") {
            target = &options.output;
        } else if (arg == "--pdf") {
            target = &options.pdf;
        }
        if (target != nullptr) {
            if (!hasValue || args[i + 1].empty()) {
                return "'" + arg + "' needs a path";
            }
            // A filled target can only come from an earlier use of the same option, as empty
            // values were refused just above.
            if (!target->empty()) {
                return "'" + arg + "' given twice";
            }
            *target = args[++i];
        } else if (arg == "--start-number") {
            if (!hasValue) {
                return "'--start-number' needs a number";
            }
            if (options.startNumber) {
                return "'--start-number' given twice";
            }
            options.startNumber = args[++i];
        } else if (arg == "--field") {
            // A missing value and one without "=" both end as npos and share a message; position 0
            // would be an empty label. Only the first "=" divides, so "Kund=A=B" gives the label
            // "Kund" and the text "A=B", and "Kund=" gives an empty text.
            const std::size_t equals = hasValue ? args[i + 1].find('=') : std::string::npos;
            if (equals == std::string::npos || equals == 0) {
                return "'--field' needs LABEL=TEXT";
            }
            const std::string& field = args[++i];
            options.fields.emplace_back(field.substr(0, equals), field.substr(equals + 1));
        } else if (arg == "--single-sheet") {
            options.singleSheet = true;
        } else if (arg == "--no-empty-rows") {
            options.emptyRows = false;
        } else if (arg == "--no-slash-two") {
            options.slashTwo = false;
        } else if (arg == "--open") {
            options.open = true;
        } else {
            return "unexpected argument '" + arg + "'";
        }
    }
    // Tested after the loop, so the options may come in any order.
    if (options.report.empty() || options.workbook.empty() || options.output.empty()) {
        return "--report, --template and --output are required";
    }
    if (!options.pdf.empty() && options.singleSheet) {
        return "--pdf writes one document; it cannot be combined with --single-sheet";
    }
    return {};
}

// The window's dialogs, answered from the command line: the save dialog names --output, the
// single-sheet warning was given by asking for --single-sheet.
class GenerateDialogs final : public platform::UserDialogs {
public:
    explicit GenerateDialogs(std::string output) : m_output(std::move(output)) {}

    // Passed on to StderrDialogs, which prints the message and keeps the failure flag that Failed
    // reads.
    platform::MessageAnswer ShowMessage(const platform::Message& message) override
    {
        return m_messages.ShowMessage(message);
    }
    std::string ShowSaveDialog(const platform::SaveFileRequest& /*request*/) override { return m_output; }
    bool ShowSingleSheetWarning() override { return true; }

    bool Failed() const { return m_messages.Failed(); }

private:
    StderrDialogs m_messages;
    std::string m_output;
};

// Starts nothing but, with --open, the desktop's opener for the finished document.
class CliLauncher final : public platform::Launcher {
public:
    CliLauncher(bool open, const platform::Environment& env) : m_open(open), m_opener(env) {}

    platform::LaunchResult StartProgram(const std::string&, const std::vector<std::string>&) override
    {
        return platform::LaunchResult::Fail(platform::LaunchStatus::NotStarted);
    }
    platform::LaunchResult OpenInTextEditor(const std::string&) override
    {
        return platform::LaunchResult::Fail(platform::LaunchStatus::NotStarted);
    }
    platform::LaunchResult OpenDocument(const std::string& path) override
    {
        // Refused without touching m_openFailed: a document left unopened because nobody asked
        // must not turn the exit code into a failure.
        if (!m_open) {
            return platform::LaunchResult::Fail(platform::LaunchStatus::NotStarted);
        }
#ifdef _WIN32
        const platform::LaunchResult result = platform::ShellOpen(path);
#else
        const platform::LaunchResult result = m_opener.Open(path);
#endif
        // Once set the flag stays set, so a later document that opens does not hide an earlier one
        // that did not.
        m_openFailed = m_openFailed || !result;
        return result;
    }

    // --open was asked for and the document did not open.
    bool OpenFailed() const
    {
        return m_openFailed;
    }

private:
    bool m_open;
    platform::DesktopOpener m_opener;
    bool m_openFailed = false;
};

// Hands the file's bytes to write a block at a time; false when it cannot be read or written.
bool CopyInPieces(const fs::path& source, const platform::AtomicFilePieces& write)
{
    std::ifstream in(source, std::ios::binary);
    // 65,536 bytes, reused for each read, so memory use does not grow with the size of the file.
    std::vector<char> block(std::size_t{1} << 16);
    // The last read usually comes up short and sets the end and fail flags, yet gcount still tells
    // how many bytes arrived. They are written before the loop condition is tested again: a file
    // of 100,000 bytes goes out as 65,536 and 34,464.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0 && !write(std::string_view(block.data(), got))) {
            return false;
        }
    }
    // A file that could not be opened never enters the loop and has no end flag, so it counts as a
    // failure. An empty file reaches its end at the first read and succeeds without a call to
    // write.
    return in.eof() && !in.bad();
}

// Writes a PDF of the document beside the target first, so a failure leaves an earlier PDF.
bool WritePdf(const fs::path& document, const fs::path& target, const platform::Environment& env,
              std::chrono::system_clock::time_point runStart)
{
    const generate::LibreOfficeConverter converter({}, env);
    // Stays alive until the function returns, so the folder given to the converter outlasts the
    // copying below.
    auto scratch = generate::ScratchFolder::Create();
    if (!scratch) {
        std::cerr << "fyllark-cli generate: " << scratch.GetError().description << '\n';
        return false;
    }
    const auto pdf = converter.Convert(document, "pdf", "calc_pdf_Export", scratch.Value()->Path(), "skriva en PDF",
                                       generate::kErrCannotPerform);
    if (!pdf) {
        std::cerr << "fyllark-cli generate: " << pdf.GetError().description << '\n';
        return false;
    }
    // A partial file of a name of its own, made exclusively: whatever else stands beside the target is
    // neither written through nor removed.
    auto claim = generate::ClaimPartialFile(target, runStart);
    if (!claim) {
        std::cerr << "fyllark-cli generate: " << claim.GetError().description << '\n';
        return false;
    }
    std::string error;
    std::error_code ec;
    // The bytes go to the claimed partial file and not to the target. A false from CopyInPieces
    // reports a failed read or write, and the rename is then skipped.
    const bool copied = platform::WriteFileAtomicallyInPieces(
        claim->Path(), [&](const platform::AtomicFilePieces& write) { return CopyInPieces(pdf.Value(), write); },
        &error, &ec);
    if (copied) {
        // The target is replaced only here, once the copy is complete. The partial file stands
        // beside it because a rename cannot move a file to another file system.
        fs::rename(claim->Path(), target, ec);
    }
    // The rename sets or clears ec itself, so after a complete copy ec speaks of the rename alone.
    if (!copied || ec) {
        // After a good copy the reason is the rename's code. After a failed one it is the writer's
        // own text, or the code when that text is empty.
        std::cerr << "fyllark-cli generate: cannot write " << platform::PathToUtf8(target) << ": "
                  << (copied || error.empty() ? ec.message() : error) << '\n';
        return false;
    }
    return true;
}

// Returns the exit code. An unknown field label is a usage error too, though it can only be found
// once the template has been loaded.
int RunGenerate(const std::vector<std::string>& args)
{
    // Looked for before parsing, so --help among otherwise invalid arguments still prints the help
    // and exits with 0.
    if (WantsHelp(args)) {
        std::cout << kHelp;
        return kExitDone;
    }
    Options options;
    if (const std::string problem = ParseOptions(args, options); !problem.empty()) {
        std::cerr << "fyllark-cli generate: " << problem << "\n" << kUsage;
        return kExitUsage;
    }
    const fs::path workbook = platform::PathFromUtf8(options.workbook);
    std::error_code ec;
    // With the error code overload a path that cannot be examined counts as no workbook instead of
    // throwing.
    if (!fs::is_regular_file(workbook, ec)) {
        std::cerr << "fyllark-cli generate: no template workbook at " << options.workbook << '\n';
        return kExitFailed;
    }
    const fs::path output = fs::absolute(platform::PathFromUtf8(options.output), ec);

    // Services, dialogs and launcher are declared before the form that uses them, so they outlive
    // it. Keep this order.
    CliServices services;
    const platform::Environment& environment = services.environment;
    GenerateDialogs dialogs(platform::PathToUtf8(output));
    CliLauncher launcher(options.open, environment);
    shell::MainForm form(services.For(dialogs, launcher));
    shell::SettingsStore& settings = form.Settings();
    // Written before the loading below, so that the load already finds the chosen values.
    settings.WriteSetting(shell::settings::kIncludeEmptyRows, options.emptyRows ? "1" : "0");
    settings.WriteSetting(shell::settings::kUseSlashTwo, options.slashTwo ? "1" : "0");
    form.SetCommandChecked(shell::commands::kSingleSheet, options.singleSheet);
    form.SetOpenResult(options.open);
    form.SetPreviewKeptAfterGeneration(false);

    LoadAsTheWindowDoes(form, workbook, options.report);
    // Tested before the report's status: without a definition there is nothing to generate from,
    // even if the report was loaded.
    if (form.Definition().iniPath.empty()) {
        return kExitFailed;
    }
    if (form.LastLoad().status != preview::ExportLoadStatus::Loaded) {
        return kExitFailed;
    }

    // Refers into the form's own definition while the loop changes the form, so nothing in the
    // loop may load another template.
    const auto& fields = form.Definition().headerFields;
    for (const auto& [label, text] : options.fields) {
        bool found = false;
        // There is no break on a match, so each slot with that label gets the text. Slots without
        // a label are skipped but still counted, as the form is addressed by slot number: with the
        // labels "Kund", "" and "Ritad", "ritad=AB" sets slot 2.
        for (std::size_t slot = 0; slot < fields.size(); ++slot) {
            if (!fields[slot].label.empty() && platform::EqualsIgnoreCase(fields[slot].label, label)) {
                form.SetFieldText(static_cast<int>(slot), text);
                form.FieldFocusLost(static_cast<int>(slot));  // "." becomes today's date, as on leaving the box
                found = true;
            }
        }
        if (!found) {
            std::cerr << "fyllark-cli generate: the template has no header field '" << label << "'\n";
            return kExitUsage;
        }
    }
    // Set after the loading, so the load cannot replace it. Without the option the box keeps what
    // it holds.
    if (options.startNumber) {
        form.SetBoxText(shell::SelectionBox::SheetNo, *options.startNumber);
    }

    // Through the window's dispatcher, which ends a run that failed half-way as the window does.
    form.ExecuteCommand(shell::commands::kGenerateWorkbook);
    // The list of files written is the sign of success here; an empty one ends the run before any
    // PDF is tried.
    const std::vector<fs::path>& written = form.Generation().written;
    if (written.empty()) {
        return kExitFailed;
    }
    for (const fs::path& file : written) {
        std::cout << platform::PathToUtf8(file) << '\n';
    }
    // Flushed so that the paths come before the status line when both streams go to the same
    // terminal.
    std::cout.flush();
    std::cerr << form.GenerationStatus() << '\n';
    bool pdfWritten = true;
    if (!options.pdf.empty()) {
        // ParseOptions refuses --pdf together with --single-sheet, so the last entry is not one
        // page of many. A failed PDF leaves the document and its printed path in place and changes
        // only the exit code.
        pdfWritten = WritePdf(written.back(), fs::absolute(platform::PathFromUtf8(options.pdf), ec), environment,
                              form.Generation().startedAt);
    }
    // Any of the three gives exit code 1 although a document exists. A message with the
    // exclamation icon during an otherwise finished run is enough, so callers can see paths on
    // stdout and still get 1.
    return dialogs.Failed() || !pdfWritten || launcher.OpenFailed() ? kExitFailed : kExitDone;
}

// Nothing refers to this object by name; its constructor does the work during static
// initialisation. The object file must therefore be linked in directly, as a linker may leave it
// out of a static library.
const CommandRegistration kRegistration{
    {"generate", "write the document of a report and a template, as the window's generate command does", RunGenerate}};

}  // namespace
}  // namespace fyllark::cli
