// The generation workload on the engine: open the drawing template, copy its page sheet 1,000 times,
// fill 33 rows x 8 cells of distinct text and the three page cells of each copy, save.
//   workbook_bench                      Google Benchmark runs (whole workload, and the save alone)
//   workbook_bench --workload OUT.xlsx  one run, timings printed (run.sh measures its memory)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "workbook/Workbook.h"

namespace {

using fyllark::workbook::Workbook;

// Rows 8 to 40 are both included, which makes 33 rows, so a run writes 1000 x 33 x 8 = 264,000
// body cells plus three page cells on each copy.
constexpr int kPages = 1000;
constexpr int kFirstRow = 8;
constexpr int kLastRow = 40;
constexpr int kColumns = 8;

std::filesystem::path Template()
{
    return std::filesystem::path(FYLLARK_SHARED_FIXTURES_DIR) / "FBLTAY.xlsx";
}

// Reports a failure where it happens, so that callers can chain calls on a plain bool and need not
// carry the message along.
bool Check(const fyllark::workbook::Status& status)
{
    if (!status) {
        std::fprintf(stderr, "%s\n", status.GetError().message.c_str());
    }
    return status.IsOk();
}

// Fills the workbook the way the generation does; false on the first failure.
bool CopyAndFill(Workbook& book)
{
    // The page sheet is looked up once, before any copy exists, and the same index serves as the
    // source for every copy.
    const auto page = book.FindSheet("Page");
    if (!page) {
        return false;
    }
    std::string text;
    for (int number = 1; number <= kPages; ++number) {
        // Sheet indexes start at zero, so SheetCount() - 1 names the last sheet. It is read anew
        // for each copy because the workbook grows by one sheet a round.
        auto copy = book.CopySheet(*page, book.SheetCount() - 1);
        if (!copy || !Check(book.RenameSheet(copy.Value(), std::to_string(number)))) {
            return false;
        }
        const int sheet = copy.Value();
        for (int row = kFirstRow; row <= kLastRow; ++row) {
            for (int column = 1; column <= kColumns; ++column) {
                // Page 12, row 8, column 3 gives "-W12-8-3". The dashes keep the numbers apart, so
                // no two body cells share a text.
                text = "-W" + std::to_string(number) + "-" + std::to_string(row) + "-" + std::to_string(column);
                if (!Check(book.SetCellText(sheet, row, column, text))) {
                    return false;
                }
            }
        }
        // The cells are H2, H4 and C5: the page's number, the next page's number ("-" on the last
        // page) and a location. The integer division lets neighbouring pages share a location:
        // pages 7 to 13 all get "+A1 Plats".
        if (!Check(book.SetCellText(sheet, 2, 8, std::to_string(number))) ||
            !Check(book.SetCellText(sheet, 4, 8, number == kPages ? "-" : std::to_string(number + 1))) ||
            !Check(book.SetCellText(sheet, 5, 3, "+A" + std::to_string(number / 7) + " Plats"))) {
            return false;
        }
    }
    return true;
}

std::filesystem::path Output(const char* name)
{
    return std::filesystem::temp_directory_path() / name;
}

void WholeWorkload(benchmark::State& state)
{
    const auto out = Output("fyllark-bench-workload.xlsx");
    for (auto _ : state) {
        // Opened inside the timed loop, so each iteration starts from the bare template and the
        // copies of one round do not add to the next.
        auto book = Workbook::Open(Template(), {true});
        if (!book || !CopyAndFill(book.Value()) || !Check(book->SaveAs(out))) {
            state.SkipWithError("workload failed");
            break;
        }
    }
    std::filesystem::remove(out);
}
BENCHMARK(WholeWorkload)->Unit(benchmark::kMillisecond)->Iterations(3);

void SaveOnly(benchmark::State& state)
{
    const auto out = Output("fyllark-bench-save.xlsx");
    // Opening and filling stand before the loop and are not timed; the iterations save the same
    // filled workbook over the same file.
    auto book = Workbook::Open(Template(), {true});
    if (!book || !CopyAndFill(book.Value())) {
        state.SkipWithError("workload failed");
        return;
    }
    for (auto _ : state) {
        if (!Check(book->SaveAs(out))) {
            state.SkipWithError("save failed");
            break;
        }
    }
    std::filesystem::remove(out);
}
BENCHMARK(SaveOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// Returns the process's exit code: 0 after a complete run, 1 when a step failed.
int RunOnce(const char* out)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto book = Workbook::Open(Template(), {true});
    if (!book) {
        std::fprintf(stderr, "%s\n", book.GetError().message.c_str());
        return 1;
    }
    if (!CopyAndFill(book.Value())) {
        return 1;
    }
    const auto filled = Clock::now();
    if (!Check(book->SaveAs(out))) {
        return 1;
    }
    const auto saved = Clock::now();
    // The three time points split the total without a gap: start to filled, then filled to saved.
    const auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    std::printf("engine: total %.3f s, open+copy+fill %.3f s, save %.3f s, %d sheets\n", seconds(start, saved),
                seconds(start, filled), seconds(filled, saved), book->SheetCount());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Other argument lists, a bare --workload without a path among them, go on to Google
    // Benchmark.
    if (argc == 3 && std::strcmp(argv[1], "--workload") == 0) {
        return RunOnce(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
