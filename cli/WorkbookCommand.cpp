// fyllark-cli workbook info: what the workbook engine sees in a workbook, for template authors.

#include <iostream>
#include <string>
#include <vector>

#include "Command.h"
#include "generate/LibreOfficeConverter.h"
#include "generate/ScratchFolder.h"
#include "platform/Paths.h"
#include "workbook/CellAddress.h"
#include "workbook/Workbook.h"

namespace fyllark::cli {
namespace {

using namespace fyllark::workbook;

// RunWorkbook prints this short form to stderr when the arguments do not fit, while kHelp goes to
// stdout when help was asked for.
constexpr std::string_view kUsage = "Usage: fyllark-cli workbook info FILE\n";
constexpr std::string_view kHelp =
    "Usage: fyllark-cli workbook info FILE\n"
    "\n"
    "Opens a workbook (.xlsx, .xlsm, .xltx, .xltm) read-only with the engine that generates the\n"
    "documents and prints what it sees: the kind, the sheets in order with their used ranges, merged\n"
    "cells, drawings and images, page breaks, header and footer, and the defined names with their\n"
    "scope. Nothing is written. A workbook in the binary .xls format is read through a copy that\n"
    "LibreOffice converts, as the generation reads such templates.\n"
    "\n"
    "Exit codes: 0 done, 1 the file cannot be read as a workbook, 2 usage error.\n";

// The switch names each kind it knows, and the return after it gives a value outside those four a
// plain "xlsx" instead of running off the end of the function.
std::string KindText(WorkbookKind kind)
{
    switch (kind) {
    case WorkbookKind::Xlsx: return "xlsx (workbook)";
    case WorkbookKind::Xlsm: return "xlsm (macro-enabled workbook)";
    case WorkbookKind::Xltx: return "xltx (template)";
    case WorkbookKind::Xltm: return "xltm (macro-enabled template)";
    }
    return "xlsx";
}

// Joins the formatted items with ", ", so row breaks 5 and 12 give "5, 12", and an empty vector
// gives "none" so that the label before it is never left bare. The format callable has to return a
// std::string, because its result is appended to a character literal with +.
template <typename T, typename Format>
std::string List(const std::vector<T>& items, Format format)
{
    if (items.empty()) {
        return "none";
    }
    std::string text;
    for (const T& item : items) {
        // The first item is recognised by the text still being empty, so an item that formats to
        // nothing at the start of the list adds no comma after it.
        text += (text.empty() ? "" : ", ") + format(item);
    }
    return text;
}

// Header and footer codes (&L, &P, ...) are shown as written, quoted, so that spaces can be seen.
void PrintHeaderFooter(std::ostream& out, const char* label, const std::string& text)
{
    // An absent text prints no line at all. The "none" line is the caller's job, since only
    // PrintSheet knows whether all six texts are empty.
    if (!text.empty()) {
        out << "    " << label << ": \"" << text << "\"\n";
    }
}

void PrintSheet(std::ostream& out, int index, const SheetInfo& sheet)
{
    // The index counts from 0 and is shown from 1, the same numbering that the "no such sheet"
    // text in RunInfo uses.
    out << "  " << index + 1 << ". " << sheet.name << '\n';
    out << "    part: " << sheet.partName << '\n';
    if (sheet.state != "visible") {
        out << "    state: " << sheet.state << '\n';
    }
    if (sheet.selected) {
        out << "    selected: yes\n";
    }
    // The used range is optional: a sheet without one prints "empty", and the cell count follows
    // in both cases. The stated dimension is a separate value, added only when there is one, so a
    // reader can compare the two.
    out << "    used range: " << (sheet.usedRange ? RangeName(*sheet.usedRange) : std::string("empty")) << " ("
        << sheet.cellCount << " cells";
    if (!sheet.dimension.empty()) {
        out << ", stated dimension " << sheet.dimension;
    }
    out << ")\n";
    out << "    merged cells: " << List(sheet.mergedCells, [](const std::string& ref) { return ref; }) << '\n';
    // The lists are nested: the inner call formats the images of one drawing, so a drawing with
    // two anchors and no images reads "PART (2 anchored; images none)".
    out << "    drawings: " << List(sheet.drawings, [](const DrawingInfo& drawing) {
        return drawing.partName + " (" + std::to_string(drawing.anchorCount) + " anchored; images " +
               List(drawing.images, [](const std::string& image) { return image; }) + ")";
    }) << '\n';
    out << "    page breaks above rows: " << List(sheet.rowBreaks, [](int row) { return std::to_string(row); }) << '\n';
    out << "    page breaks left of columns: "
        << List(sheet.columnBreaks, [](int column) { return ColumnName(column); }) << '\n';
    const HeaderFooterInfo& hf = sheet.headerFooter;
    // All six texts must be empty before "none" is printed. A sheet with only a first-page footer
    // skips this line and gets just that one line from the calls below.
    if (hf.oddHeader.empty() && hf.oddFooter.empty() && hf.evenHeader.empty() && hf.evenFooter.empty() &&
        hf.firstHeader.empty() && hf.firstFooter.empty()) {
        out << "    header and footer: none\n";
    }
    PrintHeaderFooter(out, "header", hf.oddHeader);
    PrintHeaderFooter(out, "footer", hf.oddFooter);
    PrintHeaderFooter(out, "even-page header", hf.evenHeader);
    PrintHeaderFooter(out, "even-page footer", hf.evenFooter);
    PrintHeaderFooter(out, "first-page header", hf.firstHeader);
    PrintHeaderFooter(out, "first-page footer", hf.firstFooter);
    if (sheet.hasComments) {
        out << "    comments: yes\n";
    }
    if (!sheet.tables.empty()) {
        out << "    tables: " << List(sheet.tables, [](const std::string& name) { return name; }) << '\n';
    }
}

// Converts the file first if it is binary, then opens it, and starts printing to stdout only once
// the workbook is open. A failure in either step therefore leaves stdout empty, puts its message
// on stderr and returns kExitFailed.
int RunInfo(const std::string& file)
{
    // A binary workbook is shown as the generation sees it: through LibreOffice's OOXML copy.
    const std::filesystem::path source = platform::PathFromUtf8(file);
    std::filesystem::path toOpen = source;
    // Declared outside the block below so that the folder object lives until the function returns,
    // since the workbook is opened from the copy converted into it. Being non-null also tells the
    // printing part that a copy was read.
    std::unique_ptr<generate::ScratchFolder> scratch;
    // Either test alone sends the file through the conversion. When both say no, toOpen stays the
    // path the user gave.
    if (generate::FindBinaryFormat(source) || generate::LooksLikeCompoundDocument(source)) {
        const platform::ProcessEnvironment environment;
        const generate::LibreOfficeConverter converter({}, environment);
        auto folder = generate::ScratchFolder::Create();
        if (!folder) {
            std::cerr << "fyllark-cli workbook: " << folder.GetError().description << '\n';
            return kExitFailed;
        }
        // Ownership moves out of the result into the outer variable. This has to come before the
        // conversion, which takes its output folder from scratch.
        scratch = std::move(folder.Value());
        const auto converted = converter.Convert(source, "xlsx", generate::kOoxmlImportFilter, scratch->Path(),
                                                 "visa " + file, generate::kErrInvalidFileFormat);
        if (!converted) {
            std::cerr << "fyllark-cli workbook: " << converted.GetError().description << '\n';
            return kExitFailed;
        }
        toOpen = converted.Value();
    }
    auto opened = Workbook::Open(toOpen, OpenOptions{true});
    if (!opened) {
        std::cerr << "fyllark-cli workbook: " << opened.GetError().message << '\n';
        return kExitFailed;
    }
    const WorkbookInfo info = opened->Info();
    std::cout << "file: " << file << '\n';
    if (scratch) {
        std::cout << "read: through a copy converted by LibreOffice\n";
    }
    std::cout << "kind: " << KindText(info.kind) << '\n';
    std::cout << "macros: " << (info.hasMacros ? "yes" : "none") << '\n';
    std::cout << "sheets: " << info.sheets.size() << '\n';
    for (std::size_t i = 0; i < info.sheets.size(); ++i) {
        PrintSheet(std::cout, static_cast<int>(i), info.sheets[i]);
    }
    std::cout << "defined names: " << info.definedNames.size() << '\n';
    for (const DefinedNameInfo& name : info.definedNames) {
        std::cout << "  " << name.name << "  scope: ";
        // The id is an optional index from 0 into info.sheets and is checked before it is used as
        // one. With three sheets, id 0 prints the first sheet's name, id 3 prints "sheet number 4
        // (no such sheet)", and a name without an id has the whole workbook as its scope.
        if (name.localSheetId && *name.localSheetId >= 0 &&
            static_cast<std::size_t>(*name.localSheetId) < info.sheets.size()) {
            std::cout << "sheet " << info.sheets[static_cast<std::size_t>(*name.localSheetId)].name;
        } else if (name.localSheetId) {
            std::cout << "sheet number " << *name.localSheetId + 1 << " (no such sheet)";
        } else {
            std::cout << "workbook";
        }
        std::cout << (name.hidden ? ", hidden" : "") << "  refers to: " << name.formula << '\n';
    }
    return kExitDone;
}

int RunWorkbook(const std::vector<std::string>& args)
{
    // Help is looked for before the arguments are counted. Otherwise "workbook info --help" would
    // pass the check below and try to open a file called "--help".
    if (WantsHelp(args)) {
        std::cout << kHelp;
        return kExitDone;
    }
    // RunCommandLine has already removed the command's own name, so "workbook info FILE" arrives
    // here as exactly two arguments.
    if (args.size() != 2 || args[0] != "info") {
        std::cerr << kUsage;
        return kExitUsage;
    }
    return RunInfo(args[1]);
}

// The constructor adds the command to the shared table during static initialisation. The entry
// point never refers to this object by name, so the command exists only if this source is linked
// into the program.
const CommandRegistration kRegistration{
    Command{"workbook", "show what the workbook engine sees in a workbook", RunWorkbook}};

}  // namespace
}  // namespace fyllark::cli
