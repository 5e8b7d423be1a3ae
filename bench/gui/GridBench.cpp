// The preview grid over a million-line report: how long a reload of the table and a jump to any
// place take, painted, on the offscreen platform.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include "preview/PreviewTable.h"
#include "shell/widgets/PreviewModel.h"

namespace {

using fyllark::preview::PreviewTable;

constexpr int kRows = 1'000'000;

// Built on the first call and then shared, so both benchmarks show the same rows. Each asks for it
// before its timing loop, which keeps the building out of the result.
const PreviewTable& MillionLines()
{
    static const PreviewTable table = [] {
        PreviewTable t;
        t.ReserveRows(kRows + 1);
        std::string location = "Plats 0";
        for (int i = 0; i < kRows; ++i) {
            // One location row and 39 cable rows per group, 25,000 groups in all; row 80 starts
            // "Plats 2".
            if (i % 40 == 0) {
                location = "Plats " + std::to_string(i / 40);
                const std::string_view fields[] = {location};
                t.AppendRow(fields, fyllark::preview::LocationRowColor);
            } else {
                const std::string_view fields[] = {"", "-W101", "EKK 3x1,5", "Kopplingsdosa 12", "15 m"};
                t.AppendRow(fields, fyllark::preview::kStandardColor);
            }
        }
        return t;
    }();
    return table;
}

struct Grid {
    explicit Grid(const PreviewTable& table) : model(table)
    {
        view.resize(1200, 800);
        view.verticalHeader()->hide();
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.setModel(&model);
        view.show();
    }
    // Declared before the view, so the view is destroyed first and does not outlive its model.
    fyllark::shell::widgets::PreviewModel model;
    QTableView view;
};

void BM_GridReloadAndPaint(benchmark::State& state)
{
    Grid grid(MillionLines());
    for (auto _ : state) {
        grid.model.Reload();
        grid.view.scrollToBottom();
        // grab() paints the viewport into a pixmap at once, so the painting is timed without an
        // event loop running.
        benchmark::DoNotOptimize(grid.view.viewport()->grab());
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_GridReloadAndPaint)->Unit(benchmark::kMillisecond);

void BM_GridJumpAndPaint(benchmark::State& state)
{
    Grid grid(MillionLines());
    // A fixed seed, so that repeated runs jump to the same places.
    std::mt19937 random(17);
    QScrollBar* bar = grid.view.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(std::uniform_int_distribution<int>(0, bar->maximum())(random));
        benchmark::DoNotOptimize(grid.view.viewport()->grab());
    }
}
BENCHMARK(BM_GridJumpAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which chooses its platform when constructed. A value already
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
