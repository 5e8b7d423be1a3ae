// A large report generated through the spreadsheet interface, saved and opened again: the body of
// examples/fixtures/export_large.txt repeated page after page (33 rows of 8 fields), each page with a
// location name of its own, filled into copies of the drawing template's page sheet as a generation does.
//   large_report_bench PAGES OUT.xlsx
// prints one line per phase (fill, save, reopen) with its time and the peak memory of the process during
// it, per page and in all. Run each page count in a process of its own (run_large_report.sh does).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>

#include "generate/WorkbookExcelApp.h"
#include "platform/TextCodec.h"
#include "workbook/Workbook.h"

namespace {

using namespace fyllark;
using Clock = std::chrono::steady_clock;

constexpr int kTemplateSheet = 2;  // "Page"
constexpr int kFirstRow = 8;
constexpr int kRowsPerPage = 33;
constexpr int kFields = 8;

class NoEnvironment final : public platform::Environment {
public:
    std::optional<std::string> Get(std::string_view) const override { return std::nullopt; }
};

struct ReportRow {
    std::string location;  // of the "%" line above it
    std::vector<std::string> fields;
};

// The data rows of the export, each with the location it belongs to.
std::vector<ReportRow> ReadExport(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = platform::DecodeTextFile(bytes.str());
    std::vector<ReportRow> rows;
    std::string location;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (++number <= 2) {
            continue;  // title and captions
        }
        if (line.rfind("% ", 0) == 0) {
            location = line.substr(2);
            continue;
        }
        ReportRow row{location, {}};
        std::size_t start = line.find('\t') + 1;  // the location column is empty in data rows
        while (row.fields.size() < kFields) {
            const auto end = line.find('\t', start);
            row.fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Peak resident memory since the last reset, in MB; the peak is reset so that each phase has its own.
double TakePeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    double peak = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            peak = std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    std::ofstream("/proc/self/clear_refs") << "5";
    return peak;
}

void Report(const char* phase, int pages, Clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double peak = TakePeakMegabytes();
    // Memory the allocator has handed out and not had back: what the engine holds, without what is free
    // inside the heap.
    const struct mallinfo2 heap = mallinfo2();
    const double held = static_cast<double>(heap.uordblks + heap.hblkhd) / 1048576.0;
    std::printf("%-6s pages=%-6d time=%7.2f s  %6.1f us/page  peak=%7.1f MB  %6.1f KB/page  held=%7.1f MB\n", phase,
                pages, seconds, seconds * 1e6 / pages, peak, peak * 1024.0 / pages, held);
    std::fflush(stdout);
}

bool Failed(const char* what, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", what, why.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PAGES OUT.xlsx\n", argv[0]);
        return 2;
    }
    const int pages = std::atoi(argv[1]);
    const std::string out = argv[2];
    const std::string fixtures = FYLLARK_SHARED_FIXTURES_DIR;
    const std::vector<ReportRow> body = ReadExport(fixtures + "/export_large.txt");
    if (pages < 1 || body.empty()) {
        return Failed("setup", "no pages or no export rows") ? 2 : 0;
    }
    TakePeakMegabytes();

    NoEnvironment env;
    auto start = Clock::now();
    {
        const auto xl = generate::WorkbookExcelApp::Create({}, env);
        auto book = xl->Workbooks().Open(fixtures + "/FBLTAY.xlsx", true);
        if (!book) {
            return Failed("open", book.GetError().description) ? 1 : 0;
        }
        std::size_t next = 0;
        for (int page = 1; page <= pages; ++page) {
            const std::string number = std::to_string(page);
            const std::size_t repetition = next / body.size();
            bool ok = static_cast<bool>(xl->Sheets(kTemplateSheet).Select());
            ok = ok && xl->Sheets(kTemplateSheet).Copy(generate::After{xl->Sheets(xl->Sheets().Count().Value())});
            const int count = xl->Sheets().Count().Value();
            ok = ok && xl->Sheets(count).Select() && xl->Sheets(count).SetName(number);
            const generate::ExcelSheet sheet = book->Worksheets(count);
            const std::string location = body[next % body.size()].location + " /" + std::to_string(repetition + 1);
            ok = ok && sheet.Range("H2").SetValue(number) &&
                 sheet.Range("H4").SetValue(page == pages ? "-" : std::to_string(page + 1)) &&
                 sheet.Range("C5").SetValue(location);
            for (int row = 0; row < kRowsPerPage && ok; ++row, ++next) {
                const ReportRow& data = body[next % body.size()];
                for (int field = 0; field < static_cast<int>(data.fields.size()) && ok; ++field) {
                    if (!data.fields[static_cast<std::size_t>(field)].empty()) {
                        ok = static_cast<bool>(sheet.Cells(kFirstRow + row, field + 1)
                                                   .SetValue(data.fields[static_cast<std::size_t>(field)]));
                    }
                }
            }
            if (!ok) {
                return Failed("fill", "page " + number + " could not be made") ? 1 : 0;
            }
        }
        Report("fill", pages, start);

        start = Clock::now();
        if (auto saved = book->SaveAs(out); !saved) {
            return Failed("save", saved.GetError().description) ? 1 : 0;
        }
        Report("save", pages, start);
        (void)xl->Quit();
    }

    start = Clock::now();
    auto reopened = workbook::Workbook::Open(out);
    if (!reopened) {
        return Failed("reopen", reopened.GetError().message) ? 1 : 0;
    }
    const int sheets = reopened->SheetCount();
    const auto last = reopened->CellText(sheets - 1, 2, 8);
    Report("reopen", pages, start);
    if (sheets != pages + 2 || !last || last.Value() != std::to_string(pages)) {
        return Failed("reopen", "the last page is not there") ? 1 : 0;
    }
    std::error_code ec;
    const auto bytes = static_cast<double>(std::filesystem::file_size(out, ec));
    std::printf("file   %.1f MB  %.0f B/page compressed\n", bytes / 1048576.0, bytes / pages);
    return 0;
}
