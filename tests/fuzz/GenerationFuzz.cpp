// A whole generation on the recording spreadsheet, from a report, a definition and the run's
// options in any bytes. Besides no crash: the sheet names of every document are unique, every data
// row of a completed run lands on a page exactly once, no page holds data below its last row, and
// nothing but the documents completed is left in the output folder.
//
// Input: a first line of options ("single", "noempty", "noslash", "start=TEXT",
// "sheets=NAME,NAME,..."), then the definition file, then a line "=== report" and the export file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "FuzzSupport.h"
#include "generate/PageFilling.h"
#include "generate/support/RecordingExcelApp.h"
#include "platform/Launcher.h"
#include "platform/MemoryRegistry.h"
#include "platform/ProgramWindow.h"
#include "platform/Progress.h"
#include "platform/TextCase.h"
#include "preview/Pagination.h"
#include "shell/CommandIds.h"
#include "shell/MainForm.h"
#include "shell/SettingKeys.h"
#include "support/FakeEnvironment.h"

namespace {

namespace fs = std::filesystem;
namespace fy = fyllark;
using fy::fuzz::Check;
using fy::testing::RecordingExcelApp;

// Past this the run only grows slower, not more interesting.
constexpr std::size_t kMaxInput = 16 * 1024;
// Counts the names accepted, not the names read: repeated and empty ones take no place, and
// whatever follows the eighth accepted name is ignored.
constexpr std::size_t kMaxSheets = 8;
// In bytes, and applied both to the start text and to each sheet name.
constexpr std::size_t kMaxNameLength = 40;
// The line breaks at both ends are part of the marker, so it matches a whole line only, and the
// definition ends before the first of them. An empty definition therefore needs an empty line
// between the options and the marker.
constexpr std::string_view kReportMarker = "\n=== report\n";

// Answers every dialog at once, so that a generation runs to its end without a user. The error
// count it keeps decides later whether Run compares the rows.
class RunDialogs final : public fy::platform::UserDialogs {
public:
    fy::platform::MessageAnswer ShowMessage(const fy::platform::Message& message) override
    {
        Check(!message.text.empty(), "a message without text");
        if (message.icon == fy::platform::MessageIcon::Stop || message.icon == fy::platform::MessageIcon::Exclamation) {
            ++errors;
        }
        return fy::platform::MessageAnswer::Ok;
    }
    // The same path each time; Run has to set it before the generation starts.
    std::string ShowSaveDialog(const fy::platform::SaveFileRequest& /*request*/) override { return output; }
    bool ShowSingleSheetWarning() override { return true; }

    std::string output;
    int errors = 0;
};

// These values hold for an empty first line too, as ReadOptions changes only what a word names.
struct Options {
    bool single = false;
    bool emptyRows = true;
    bool slashTwo = true;
    std::string start = "1";
    std::vector<std::string> sheets{"Head", "Page"};
};

// Splits the line at spaces and never refuses it: unknown words are skipped, and of two words
// setting the same option the later one counts.
Options ReadOptions(std::string_view line)
{
    Options options;
    std::size_t at = 0;
    while (at < line.size()) {
        // Without a further space, find gives npos and the minimum makes it the end of the line;
        // at then passes the size and the loop stops. Two spaces in a row give an empty word,
        // which matches nothing.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        const std::string_view word = line.substr(at, end - at);
        at = end + 1;
        if (word == "single") {
            options.single = true;
        } else if (word == "noempty") {
            options.emptyRows = false;
        } else if (word == "noslash") {
            options.slashTwo = false;
        } else if (word.starts_with("start=")) {
            options.start = std::string(word.substr(6, kMaxNameLength));
        } else if (word.starts_with("sheets=")) {
            // The list replaces the default names instead of adding to them, so "sheets=" alone
            // leaves no sheet at all.
            options.sheets.clear();
            std::string_view names = word.substr(7);
            // A workbook has no two sheets of one name, nor a sheet without one.
            std::set<std::string> seen;
            while (options.sheets.size() < kMaxSheets) {
                const std::size_t comma = std::min(names.find(','), names.size());
                // Cut before the comparison, so names that differ only after the limit count as
                // one.
                const std::string name(names.substr(0, std::min(comma, kMaxNameLength)));
                // Compared in upper case: "sheets=Head,HEAD,,Page" gives Head and Page.
                if (!name.empty() && seen.insert(fy::platform::ToUpper(name)).second) {
                    options.sheets.push_back(name);
                }
                if (comma == names.size()) {
                    break;
                }
                names = names.substr(comma + 1);
            }
        }
    }
    return options;
}

// Both rows are included. With lastRow before firstRow, as on a dynamic page without data rows, no
// cell is in the area.
bool InArea(const fy::templates::CellAddress& cell, int firstRow, int lastRow, const std::set<int>& columns)
{
    return cell.row >= firstRow && cell.row <= lastRow && columns.contains(cell.column);
}

// A row as the sheet shows it: the non-empty texts of the target columns, by column.
using RowImage = std::map<int, std::string>;

// Sets up a folder and a form for one input, generates, then checks in two stages: first what must
// hold however the run ended, then, for a completed run without error messages, where each row
// landed.
void Run(std::string_view input)
{
    const std::size_t firstLineEnd = std::min(input.find('\n'), input.size());
    const Options options = ReadOptions(input.substr(0, firstLineEnd));
    // An input without a line break is all options. The minimum keeps the start within the text,
    // as substr throws when it begins past the end.
    std::string_view rest = input.substr(std::min(firstLineEnd + 1, input.size()));
    const std::size_t marker = rest.find(kReportMarker);
    // Without a marker this takes all the rest, and the report is empty.
    const std::string_view ini = rest.substr(0, marker);
    const std::string_view report =
        marker == std::string_view::npos ? std::string_view{} : rest.substr(marker + kReportMarker.size());

    const fs::path folder = fy::fuzz::ScratchFile("generation");
    std::error_code ec;
    // Inputs run one after another in the same process and folder, so documents of the input
    // before would otherwise count as files left behind by this one.
    fs::remove_all(folder, ec);
    fs::create_directories(folder / "mallar");
    fs::create_directories(folder / "ut");
    const fs::path templatePath = folder / "mallar" / "Mall.xlsx";
    fy::fuzz::WriteScratchFile(templatePath, "opened by the recording spreadsheet only");
    fy::fuzz::WriteScratchFile(folder / "mallar" / "Mall.ini", ini);
    const fs::path reportPath = folder / "krdk_report.txt";
    fy::fuzz::WriteScratchFile(reportPath, report);

    fy::platform::MemoryRegistry registry;
    fy::testing::FakeEnvironment environment;
    RunDialogs dialogs;
    dialogs.output = (folder / "ut" / "R.xlsx").string();
    fy::platform::NoLauncher launcher;
    fy::platform::NoProgress progress;
    fy::testing::RecordingExcelAppFactory excel;
    fy::platform::NoProgramWindow window;
    // The callback refers to templatePath and options, which must live as long as the spreadsheet
    // can call it.
    excel.prepare = [&](RecordingExcelApp& app) {
        app.AddFile(templatePath, options.sheets);
        app.touchSavedFiles = true;
    };
    // All the services are declared before the form and so are destroyed after it. The date is
    // fixed, so an input behaves the same on any day.
    fy::shell::MainForm form(fy::shell::MainFormServices{registry, environment, dialogs, launcher, progress,
                                                         [] { return std::string("2026-12-17"); }, excel, window});
    fy::shell::SettingsStore& settings = form.Settings();
    namespace keys = fy::shell::settings;
    settings.WriteSetting(keys::kIncludeEmptyRows, options.emptyRows ? "1" : "0");
    settings.WriteSetting(keys::kUseSlashTwo, options.slashTwo ? "1" : "0");
    settings.WriteSetting(keys::kShowSingleSheetWarning, "0");
    form.SetCommandChecked(fy::shell::commands::kSingleSheet, options.single);

    form.SetFileIni((folder / "mallar").string(), {"Mall.ini"});
    // Held back while the boxes are filled one by one; the definition and the report are then
    // loaded by explicit calls, once every path is in place.
    form.SetSuppressPreview(true);
    form.SetBoxText(fy::shell::SelectionBox::RdsDir, (folder / "mallar").string());
    form.SetBoxText(fy::shell::SelectionBox::RdsFile, "Mall.xlsx");
    form.SetBoxText(fy::shell::SelectionBox::KrdkDump, reportPath.string());
    form.SetSuppressPreview(false);
    form.LoadTemplateDefinition();
    form.PreviewKrdkDump();
    // Set after both loading calls, so the option counts whatever they put in the box.
    form.SetBoxText(fy::shell::SelectionBox::SheetNo, options.start);

    form.GenerateWorkbook();

    const fy::generate::GenerationState& state = form.Generation();
    std::set<fs::path> written(state.written.begin(), state.written.end());
    // A path listed twice is one element in the set, which makes the sizes differ.
    Check(written.size() == state.written.size(), "a document was completed twice");
    // Nothing half-written, nor anything else, beside the completed documents.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "ut")) {
        Check(written.contains(entry.path()), "a file was left in the output folder", entry.path().string());
    }
    const bool completed = !form.GenerationStatus().empty();
    // One way only: a run that stopped halfway may have completed documents without reporting that
    // it was done.
    Check(!completed || !written.empty(), "a run said it was done without a document");
    if (excel.apps.empty()) {
        Check(written.empty(), "a document without a spreadsheet");
        return;
    }
    const RecordingExcelApp& app = *excel.apps.back();

    std::vector<const RecordingExcelApp::File*> files;
    for (const fs::path& path : state.written) {
        const RecordingExcelApp::File* file = nullptr;
        // The saves are logged under partial names, so each is matched to the document it became.
        // The loop goes on after a match, so the latest matching save is the one examined.
        for (const fs::path& saved : app.SaveLog()) {
            if (fy::generate::IsPartialOf(saved, path)) {
                file = app.SavedFile(saved);
            }
        }
        Check(file != nullptr, "a completed document was never saved", path.string());
        std::set<std::string> names;
        for (const RecordingExcelApp::Sheet& sheet : file->sheets) {
            Check(names.insert(fy::platform::ToUpper(sheet.name)).second, "two sheets have one name", sheet.name);
        }
        files.push_back(file);
    }
    if (!completed || dialogs.errors > 0) {
        return;
    }

    // Where the rows went, compared with where they should go.
    const fy::templates::TemplateDefinition& definition = form.Definition();
    const fy::preview::PreviewTable& table = form.fgPreView();
    const bool dynamic = definition.dynamicLength;
    const int colCount = table.ColCount();
    // Entry c - 1 of the column map is the target of preview column c. With 5 preview columns and
    // 3 entries this is 2, and the loops below visit columns 1 to 3; with an empty map it is -1
    // and they visit none. The cast comes before the subtraction because an unsigned size of 0
    // would wrap.
    const int lastColumn = std::min(colCount - 1, static_cast<int>(definition.columnMap.size()) - 1);
    std::set<int> targets;
    for (int c = 1; c <= lastColumn + 1 && c <= colCount - 1; ++c) {
        if (definition.columnMap[static_cast<std::size_t>(c - 1)] >= 1) {
            targets.insert(definition.columnMap[static_cast<std::size_t>(c - 1)]);
        }
    }
    // A multiset, because a report may hold equal rows and each of them has to land.
    std::multiset<RowImage> expected;
    int dataRows = 0;
    for (int r = 1; r < table.RowCount(); ++r) {
        if (fy::preview::IsLocationRow(table, r)) {
            continue;
        }
        // Blank rows count as well, though they are not expected below: on a dynamic page they
        // still take up a row.
        ++dataRows;
        RowImage row;
        for (int c = 1; c <= lastColumn + 1 && c <= colCount - 1; ++c) {
            const int column = definition.columnMap[static_cast<std::size_t>(c - 1)];
            if (column >= 1) {
                // When two preview columns share a target the later text wins, even an empty one;
                // that is why empty texts are removed only after the loop.
                row[column] = std::string(table.Text(r, c));
            }
        }
        std::erase_if(row, [](const auto& cell) { return cell.second.empty(); });
        if (!row.empty()) {
            expected.insert(std::move(row));
        }
    }
    const int startRow = definition.startRow;
    // A dynamic page is as long as the data: from row 5, three data rows end at 7, and none gives
    // 4, an empty range.
    const int lastRow = dynamic ? startRow + dataRows - 1 : definition.endRow;
    // Cells the run writes besides the rows: where they fall among the rows, a row may be overwritten.
    std::vector<fy::templates::CellAddress> otherCells{definition.sheetNoCell, definition.nextSheetCell,
                                                       definition.locationCell};
    for (const fy::templates::HeaderField& field : definition.headerFields) {
        otherCells.push_back({field.row, field.column});
    }
    // A dynamic page is tested down to the sheet's limit, not just to its last data row. An
    // address in column 0 never overlaps, as the targets start at 1.
    const bool overlapping = std::any_of(otherCells.begin(), otherCells.end(), [&](const auto& cell) {
        return InArea(cell, startRow, dynamic ? fy::generate::kMaxSheetRows : lastRow, targets);
    });

    std::vector<const RecordingExcelApp::Sheet*> pages;
    const std::size_t templateSheets = options.sheets.size();
    for (const RecordingExcelApp::File* file : files) {
        if (dynamic) {
            // The sheet indexes in the state count from 1. An index outside the document makes
            // at() throw, which ends the run as a failure too.
            pages.push_back(&file->sheets.at(static_cast<std::size_t>(state.commonSheetIndex - 1)));
        } else if (options.single) {
            pages.push_back(&file->sheets.at(static_cast<std::size_t>(state.templateSheetIndex - 1)));
        } else {
            // Page sheets follow the template's own: two template sheets and three pages make
            // five, with the pages at indexes 2 to 4.
            Check(file->sheets.size() == templateSheets + static_cast<std::size_t>(state.pagesStarted),
                  "the page sheets are not the pages begun");
            for (std::size_t i = templateSheets; i < file->sheets.size(); ++i) {
                pages.push_back(&file->sheets[i]);
            }
        }
    }
    std::multiset<RowImage> landed;
    for (const RecordingExcelApp::Sheet* page : pages) {
        for (const auto& [cell, text] : page->cells) {
            const int row = cell.first;
            const int column = cell.second;
            const bool other = std::any_of(otherCells.begin(), otherCells.end(), [&](const auto& address) {
                return address.row == row && address.column == column;
            });
            // Needed because the loop below stops at lastRow and would not see such text. It holds
            // even where other cells overlap the rows.
            Check(row <= lastRow || other || !targets.contains(column), "data below a page's last row",
                  page->name + " row " + std::to_string(row));
        }
        // Built like the expected rows, from target columns and non-empty texts only, so that the
        // two sets can be compared.
        for (int row = startRow; row <= lastRow; ++row) {
            RowImage image;
            for (const int column : targets) {
                if (std::string text = page->Cell(row, column); !text.empty()) {
                    image[column] = std::move(text);
                }
            }
            if (!image.empty()) {
                landed.insert(std::move(image));
            }
        }
    }
    if (!overlapping) {
        // A lost, doubled or altered row makes the sets differ; the order of the rows and the page
        // each is on do not matter here.
        Check(landed == expected, "the rows written are not the report's rows, each once",
              std::to_string(landed.size()) + " written, " + std::to_string(expected.size()) + " in the report");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) {
        return 0;
    }
    Run(fy::fuzz::AsText(data, size));
    return 0;
}
