// Page sheets made through the spreadsheet interface on the workbook engine, as a generation makes
// them: copy the page sheet after the last one, select and name the copy, write its sheet numbers,
// location and 33 rows of 8 cells. The time per page must not grow with the number of pages.

#include <benchmark/benchmark.h>

#include <string>

#include "generate/WorkbookExcelApp.h"

namespace {

using namespace fyllark::generate;

class NoEnvironment final : public fyllark::platform::Environment {
public:
    std::optional<std::string> Get(std::string_view) const override { return std::nullopt; }
};

void BM_FillPages(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    NoEnvironment env;
    for (auto _ : state) {
        const auto xl = WorkbookExcelApp::Create({}, env);
        auto book = xl->Workbooks().Open(std::string(FYLLARK_SHARED_FIXTURES_DIR) + "/FBLTAY.xlsx", false);
        if (!book) {
            state.SkipWithError(book.GetError().description.c_str());
            return;
        }
        for (int page = 1; page <= pages; ++page) {
            const std::string number = std::to_string(page);
            bool ok = static_cast<bool>(xl->Sheets(2).Select());
            ok = ok && xl->Sheets(2).Copy(After{xl->Sheets(xl->Sheets().Count().Value())});
            const int count = xl->Sheets().Count().Value();
            ok = ok && xl->Sheets(count).Select() && xl->Sheets(count).SetName(number);
            const ExcelSheet sheet = book->Worksheets(count);
            ok = ok && sheet.Range("H2").SetValue(number) && sheet.Range("H4").SetValue(std::to_string(page + 1)) &&
                 sheet.Range("C5").SetValue("+A01 Värmecentral");
            for (int row = 0; row < 33 && ok; ++row) {
                for (int column = 1; column <= 8 && ok; ++column) {
                    ok = static_cast<bool>(
                        sheet.Cells(8 + row, column)
                            .SetValue(number + "-" + std::to_string(row) + "-" + std::to_string(column)));
                }
            }
            if (!ok) {
                state.SkipWithError("a page could not be made");
                return;
            }
        }
    }
    state.SetComplexityN(pages);
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_FillPages)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
