// Loading a large report export into the preview, against a plain read-and-split of the same file.
//
// Makes a 1,000,000-line export like KRETSDOK's (Windows-1252, CR LF, a location every 20 to 140
// rows) in a temporary folder, then measures:
//   FormLoad        MainForm::PreviewKrdkDump with the FBLTAY template: both passes over the
//                   file, the table, column layout, column marks and ShowPageBreaks;
//   FormLoadCleanup the same with IncludeEmptyRows and UseSlashTwo off (both clean-ups run);
//   PlainSplit      read the whole file into a string, split it into lines and the lines into
//                   fields (std::string_view in two vectors), touch every field;
//   PlainScan       the same without keeping the views: each field is touched as it is found.
// and, each in a child process, the peak memory the load and the plain split add. Two hostile
// exports are loaded the same way, timed and measured too:
//   HostileTabs     a location line and one line of 1 MiB of tabs (refused as too large);
//   HostileWideLine a line of 19,990 tabs and a last field, then 20,000 short lines (a location
//                   every 100), loaded with the column marks and page marks over all of it.
//
// Run: cmake --build BUILD --target preview_bench && BUILD/bench/preview/preview_bench
// (a Release build; "--lines=N" changes the size of the export).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "generate/WorkbookExcelApp.h"
#include "platform/Environment.h"
#include "platform/Launcher.h"
#include "platform/MemoryRegistry.h"
#include "platform/ProgramWindow.h"
#include "platform/Progress.h"
#include "platform/TextCodec.h"
#include "platform/UserDialogs.h"
#include "preview/Pagination.h"
#include "shell/MainForm.h"
#include "shell/SettingKeys.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
// Set where fork, pipe and waitpid can be used. Without it the peak memory measurements are left
// out, and with them the summary lines for the two hostile exports.
#define FYLLARK_BENCH_FORK 1
#endif

namespace {

namespace fs = std::filesystem;
using namespace fyllark;

// Counts all lines of the export, the two heading lines and the location lines included.
// "--lines=N" replaces it before the export is written.
std::size_t g_lines = 1'000'000;
// The folder and the three paths in it are filled in by main before anything is loaded, and the
// folder is removed at the end of main.
fs::path g_folder;
fs::path g_export;
fs::path g_hostileTabs;
fs::path g_hostileWide;

// --- The export ---------------------------------------------------------------------------------

std::string Cp1252(std::string_view utf8)
{
    return platform::Utf8ToCp1252(utf8);
}

// Writes two heading lines, then location lines and cable rows until the asked number of lines is
// reached. The text is gathered in a buffer and written in blocks of about 1 MiB. A count below
// two still gives both headings.
void WriteExport(const fs::path& path, std::size_t lines)
{
    // The texts are converted to Windows-1252 once here. Everything the loop adds to them is
    // ASCII, so the rows can be put together byte by byte without further conversion.
    const std::vector<std::string> types = {Cp1252("EKKJ 4x2,5/2,5"), Cp1252("FKKJ 3G1,5"), Cp1252("ÖLFLEX 110 7G1"),
                                            Cp1252("FQQ 5G1,5"),      Cp1252("RQQ 4G2,5"),  Cp1252("FKAR-PG 4G16")};
    const std::vector<std::string> functions = {Cp1252("Nödstopp kök"),
                                                Cp1252("Ventil ånga öppen"),
                                                Cp1252("Pump överhettning"),
                                                Cp1252("Värmare steg 1"),
                                                Cp1252("Matning 24 V DC"),
                                                Cp1252("Spjäll stängt"),
                                                Cp1252("Reserv"),
                                                Cp1252("Jord"),
                                                Cp1252("Nivålarm hög"),
                                                Cp1252(""),
                                                Cp1252("Fläkt TA1 drift"),
                                                Cp1252("Gränslägesbrytare övre")};
    const std::vector<std::string> places = {Cp1252("Värmecentral väster"), Cp1252("Pumprum"),
                                             Cp1252("Ställverk norra"), Cp1252("Fläktrum plan 3")};
    // With a fixed seed the same build writes the same export every time, so timings from
    // different runs can be compared. pick(n) gives 0 to n - 1 and needs n above zero.
    std::mt19937 random(20240513);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string text;
    // Twice the size at which the buffer is written out, so the row that passes the limit still
    // fits without a new allocation.
    text.reserve(1 << 21);
    text += Cp1252("Kabellista\tProjekt Ställverk Norra\tUtskriven 2024-05-13 14:02\r\n");
    text += Cp1252("Plats\tKabel\tKabeltyp\tFrån\tTill\tLedn.nr\tKorsref\tObjekt-ID\tFunktion\r\n");
    std::size_t written = 2;
    std::size_t locations = 0;
    // Rows still to come under the current location. Starting at zero makes the first line after
    // the headings a location.
    std::size_t left = 0;
    int cable = 1000;
    int core = 0;
    char number[64];
    while (written < lines) {
        if (left == 0) {
            ++locations;
            // The letter follows the location number modulo 8 and the digits modulo 100: location
            // 1 gives "+B01 ", location 8 "+A08 " and location 100 "+E00 ".
            std::snprintf(number, sizeof number, "+%c%02zu ", static_cast<char>('A' + locations % 8), locations % 100);
            const std::string name = number + places[pick(places.size())];
            // Every fifth location is enclosed in "%%" on both sides and the others start with "%
            // ", so the load meets both forms.
            text += locations % 5 == 0 ? "%%" + name + "%%\r\n" : "% " + name + "\r\n";
            // 20 to 140 rows, since pick(121) gives 0 to 120. The location line counts as written
            // too, and the loop condition is tested again before its first row, so an export can
            // end on a location.
            left = 20 + pick(121);
            ++written;
            continue;
        }
        // A cable takes 1 to 12 rows in a row, one per core. The count is not reset at a new
        // location, so a cable may continue under the next one.
        if (core == 0) {
            ++cable;
            core = 1 + static_cast<int>(pick(12));
        }
        --core;
        text += "\t-W";
        text += std::to_string(cable);
        text += '\t';
        // Chosen from the cable number, not at random, so all rows of one cable show the same
        // type. The first cable, 1001, gets index 5 of the six.
        text += types[static_cast<std::size_t>(cable) % types.size()];
        // Adds the fields from Från to Objekt-ID and the tab before Funktion. With the empty Plats
        // field from the leading tab above, each row has the nine fields of the heading. The
        // longest result is 47 characters, which fits in number.
        std::snprintf(number, sizeof number, "\t%s-X%zu:%zu\t+C%02zu-X%zu:%zu\t%04zu\t%zu.%zu%s\tK%06zu\t",
                      pick(33) == 0 ? "=EL1+A01" : "", 1 + pick(9), 1 + pick(48), pick(60), 1 + pick(9), 1 + pick(48),
                      written % 10000, pick(100), pick(10), pick(10) < 3 ? "/2" : "", pick(1'000'000));
        text += number;
        text += functions[pick(functions.size())];
        text += "\r\n";
        ++written;
        --left;
        if (text.size() > (1 << 20)) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    // Whatever has gathered since the last full block.
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// --- The two ways of reading it -----------------------------------------------------------------

class CountingDialogs final : public platform::UserDialogs {
public:
    // Answers at once, so a load that shows a message goes on without a user. The count lets
    // FormLoad treat a message as a failure, while HostileLoad reports it as a figure; the last
    // text explains the failure.
    platform::MessageAnswer ShowMessage(const platform::Message& message) override
    {
        last = message.text;
        ++count;
        return platform::MessageAnswer::Ok;
    }
    std::string ShowSaveDialog(const platform::SaveFileRequest&) override { return {}; }
    bool ShowSingleSheetWarning() override { return false; }
    int count = 0;
    std::string last;
};

// Needs g_folder to exist. Each stream is a temporary that is closed at the end of its statement,
// so the files are complete when this returns.
void WriteHostileExports()
{
    // 2^20 tabs on one line separate 1,048,577 empty fields.
    std::ofstream(g_hostileTabs, std::ios::binary) << "%Plats\r\n" << std::string(std::size_t{1} << 20, '\t') << "\r\n";
    // 19,990 tabs put "slut" in field 19,991. Of the 20,000 short lines after it, 200 are
    // locations.
    std::string wide = "%Plats\r\n" + std::string(19'990, '\t') + "slut\r\n";
    for (int i = 0; i < 20'000; ++i) {
        wide += i % 100 == 0 ? "%P\r\n" : "\tx\r\n";
    }
    std::ofstream(g_hostileWide, std::ios::binary) << wide;
}

// A main form with the FBLTAY template selected and the export in the report box.
struct LoadedForm {
    explicit LoadedForm(bool cleanups, const fs::path& report = g_export)
        : form({registry, environment, dialogs, launcher, progress, [] { return std::string("2024-05-13"); }, excel,
                window})
    {
        // The registry is new in each form, so without these two writes the load runs on the
        // default settings.
        if (cleanups) {
            form.Settings().WriteSetting(shell::settings::kIncludeEmptyRows, "0");
            form.Settings().WriteSetting(shell::settings::kUseSlashTwo, "0");
        }
        const std::string templates = FYLLARK_SHARED_FIXTURES_DIR;
        // The template folder and file are selected before LoadTemplateDefinition, which takes no
        // arguments and works from the form's state. The report is only named here; the caller
        // starts the load with PreviewKrdkDump, so that the set-up stays outside the timing.
        form.SetFileIni(templates, {"FBLTAY.ini", "KABEL.ini"});
        form.SetBoxText(shell::SelectionBox::RdsDir, templates);
        form.SetBoxText(shell::SelectionBox::RdsFile, "FBLTAY.xlsx");
        form.LoadTemplateDefinition();
        form.SetBoxText(shell::SelectionBox::KrdkDump, report.string());
    }

    // form is built from the members above it and therefore stands last: members are constructed
    // in this order and destroyed in reverse, so what the form uses is there for its whole life.
    // excel likewise needs environment before it.
    platform::MemoryRegistry registry;
    platform::ProcessEnvironment environment;
    CountingDialogs dialogs;
    platform::NoLauncher launcher;
    platform::NoProgress progress;
    generate::WorkbookExcelAppFactory excel{{}, environment};
    platform::NoProgramWindow window;
    shell::MainForm form;
};

// Totals over a whole file. Both plain readers give the same three figures for the same file; the
// checksum makes them read the fields and not just find their ends.
struct SplitResult {
    std::size_t lines = 0;
    std::size_t fields = 0;
    std::uint64_t checksum = 0;
};

// Takes the size first, so the file is read with one allocation and one read. The string is cut to
// what was actually read, so a short read leaves no zero bytes at the end. A missing file makes
// file_size throw.
std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string data(static_cast<std::size_t>(fs::file_size(path)), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

// Finds all lines first and then all fields. The views in both vectors point into data, which must
// stay unchanged until the checksum is done; only numbers leave the function.
SplitResult PlainReadAndSplit(const fs::path& path)
{
    const std::string data = ReadWholeFile(path);

    std::vector<std::string_view> lines;
    std::string_view rest(data);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        // A line feed at the very end leaves rest empty and adds no extra line: "a\r\nb\r\n" gives
        // two lines, and so does "a\r\nb".
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::vector<std::string_view> fields;
    for (const std::string_view line : lines) {
        std::size_t start = 0;
        while (true) {
            const std::size_t tab = line.find('\t', start);
            // The last field runs to the end of the line. "\t-W1001" gives an empty field and
            // "-W1001", and an empty line still gives one empty field.
            fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos) {
                break;
            }
            start = tab + 1;
        }
    }
    SplitResult result{lines.size(), fields.size(), 0};
    for (const std::string_view field : fields) {
        // Length plus first byte, so the text itself is touched: "Jord" adds 4 + 74 = 78. An empty
        // field adds nothing, as front() may not be called on it.
        result.checksum += field.size() + (field.empty() ? 0u : static_cast<unsigned char>(field.front()));
    }
    return result;
}

// Splits by the same rules as PlainReadAndSplit but adds each field to the totals as it is found.
// The difference in time between the two is the cost of filling and rereading the vectors.
SplitResult PlainReadAndScan(const fs::path& path)
{
    const std::string data = ReadWholeFile(path);

    SplitResult result;
    std::string_view rest(data);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        ++result.lines;
        std::size_t start = 0;
        while (true) {
            const std::size_t tab = line.find('\t', start);
            const std::string_view field =
                line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
            ++result.fields;
            result.checksum += field.size() + (field.empty() ? 0u : static_cast<unsigned char>(field.front()));
            if (tab == std::string_view::npos) {
                break;
            }
            start = tab + 1;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return result;
}

void FormLoad(benchmark::State& state, bool cleanups)
{
    // One form serves all iterations, so every load after the first replaces a table that is
    // already filled.
    LoadedForm loaded(cleanups);
    for (auto _ : state) {
        loaded.form.PreviewKrdkDump();
        benchmark::DoNotOptimize(loaded.form.fgPreView().RowCount());
    }
    // A load that showed a message may have stopped early, and its time would then not be that of
    // a full load.
    if (loaded.dialogs.count > 0) {
        state.SkipWithError(("the load showed a message: " + loaded.dialogs.last).c_str());
        return;
    }
    const preview::PreviewTable& table = loaded.form.fgPreView();
    int pageEnds = 0;
    // Counted after the timing loop, so it costs the result nothing. Row 0 is left out here as in
    // the rows counter.
    for (int row = 1; row < table.RowCount(); ++row) {
        pageEnds += preview::IsPageEndRow(table, row) ? 1 : 0;
    }
    state.counters["rows"] = table.RowCount() - 1;
    state.counters["pageEnds"] = pageEnds;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(g_export)));
}

void HostileLoad(benchmark::State& state, const fs::path* report)
{
    LoadedForm loaded(false, *report);
    for (auto _ : state) {
        // Set back for each load, so the messages counter tells what one load shows, whatever the
        // number of iterations. Here a message is an expected outcome and no error.
        loaded.dialogs.count = 0;
        loaded.form.PreviewKrdkDump();
        benchmark::DoNotOptimize(loaded.form.fgPreView().RowCount());
    }
    state.counters["rows"] = loaded.form.fgPreView().RowCount() - 1;
    state.counters["cols"] = loaded.form.fgPreView().ColCount();
    state.counters["messages"] = loaded.dialogs.count;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(*report)));
}

// The reader comes in as a function pointer, so PlainSplit and PlainScan are timed and reported by
// the same code.
void PlainSplit(benchmark::State& state, SplitResult (*split)(const fs::path&))
{
    SplitResult result;
    for (auto _ : state) {
        result = split(g_export);
        benchmark::DoNotOptimize(result.checksum);
    }
    state.counters["lines"] = static_cast<double>(result.lines);
    state.counters["fields"] = static_cast<double>(result.fields);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(g_export)));
}

// --- Peak memory --------------------------------------------------------------------------------

#ifdef FYLLARK_BENCH_FORK
long CurrentRssKb()
{
    long pages = 0;
    long resident = 0;
    // The second figure in statm is the resident size in pages; with pages of 4096 bytes, 500
    // pages make 2000 KiB. If it cannot be read the result is 0, and the caller's difference is
    // then the whole peak.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak resident memory that work adds, measured in a child process so that neither the other
// measurement nor the benchmark runs disturb it.
template <class Work>
std::optional<long> PeakAddedKb(Work work)
{
    // Carries a single long from the child to the parent. An empty result means that the
    // measurement failed, not that nothing was added.
    int channel[2];
    if (pipe(channel) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        close(channel[0]);
        // Taken after the fork, so what the child inherited from the parent is not counted as
        // added by work.
        const long before = CurrentRssKb();
        work();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is the highest value reached, so memory that work has already freed again is
        // included.
        const long added = usage.ru_maxrss - before;
        const ssize_t written = write(channel[1], &added, sizeof added);
        // _exit skips the exit handlers and does not flush stdio. With exit, output the parent had
        // buffered before the fork could be printed twice.
        _exit(written == sizeof added ? 0 : 1);
    }
    // The parent must close its own copy of the write end. Otherwise read would wait forever if
    // the child died without writing.
    close(channel[1]);
    long added = 0;
    const ssize_t got = read(channel[0], &added, sizeof added);
    close(channel[0]);
    int status = 0;
    // Collects the child before any return, so that no ended process is left behind.
    waitpid(child, &status, 0);
    if (got != sizeof added || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return added;
}
#endif

// Keeps the fastest real time of each benchmark for the summary.
class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Individual runs and the other statistics are passed over; "min" is the name setUp
            // gives its own statistic.
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                const std::string name = run.benchmark_name();
                // Cuts the name at the first slash, since the library appends the run settings:
                // "FormLoad/iterations:2/..." is kept as "FormLoad", the key the summary looks up.
                // The time is in the benchmark's own unit, here milliseconds.
                times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The program's own option is kept back and the rest is passed to the benchmark library.
        // "--lines=5000" leaves "5000" after the eight characters of the prefix; a value that does
        // not start with a number makes stoul throw.
        if (arg.rfind("--lines=", 0) == 0) {
            g_lines = std::stoul(std::string(arg.substr(8)));
        } else {
            args.push_back(argv[i]);
        }
    }
    int benchArgc = static_cast<int>(args.size());
    benchmark::Initialize(&benchArgc, args.data());

    // The random number keeps runs at the same time out of each other's folder.
    g_folder = fs::temp_directory_path() / ("fyllark-preview-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(g_folder);
    g_export = g_folder / "krdk_report.txt";
    g_hostileTabs = g_folder / "hostile_tabs.txt";
    g_hostileWide = g_folder / "hostile_wide.txt";
    WriteHostileExports();
    const auto generated = std::chrono::steady_clock::now();
    WriteExport(g_export, g_lines);
    const double fileMb = static_cast<double>(fs::file_size(g_export)) / (1024.0 * 1024.0);
    std::printf("Export: %zu lines, %.1f MiB, written in %.1f s (%s)\n", g_lines, fileMb,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - generated).count(),
                g_export.string().c_str());

#ifdef FYLLARK_BENCH_FORK
    // Measured before the benchmarks run. Memory that the allocator kept from earlier loads would
    // be inherited by the child and hide part of what the load adds.
    const std::optional<long> loadKb = PeakAddedKb([] {
        LoadedForm loaded(false);
        loaded.form.PreviewKrdkDump();
        benchmark::DoNotOptimize(loaded.form.fgPreView().RowCount());
    });
    const std::optional<long> splitKb = PeakAddedKb([] { benchmark::DoNotOptimize(PlainReadAndSplit(g_export)); });
    const auto hostileKb = [](const fs::path& report) {
        return PeakAddedKb([&report] {
            LoadedForm loaded(false, report);
            loaded.form.PreviewKrdkDump();
            benchmark::DoNotOptimize(loaded.form.fgPreView().RowCount());
        });
    };
    const std::optional<long> tabsKb = hostileKb(g_hostileTabs);
    const std::optional<long> wideKb = hostileKb(g_hostileWide);
#endif

    // Runs alternate between the four, and the fastest repetition counts: a busy machine only
    // ever makes a run slower.
    const auto setUp = [](benchmark::internal::Benchmark* bench) {
        // Two iterations in each of seven repetitions, of which only the aggregates are reported.
        // SummaryReporter relies on both the name "min" and the millisecond unit.
        bench->Unit(benchmark::kMillisecond)
            ->Iterations(2)
            ->Repetitions(7)
            ->ComputeStatistics("min",
                                [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
            ->ReportAggregatesOnly(true);
    };
    // The summary finds its times by these names, so a renamed benchmark must be renamed there
    // too.
    setUp(benchmark::RegisterBenchmark("FormLoad", FormLoad, false));
    setUp(benchmark::RegisterBenchmark("FormLoadCleanup", FormLoad, true));
    setUp(benchmark::RegisterBenchmark("PlainSplit", PlainSplit, PlainReadAndSplit));
    setUp(benchmark::RegisterBenchmark("PlainScan", PlainSplit, PlainReadAndScan));
    setUp(benchmark::RegisterBenchmark("HostileTabs", HostileLoad, &g_hostileTabs));
    setUp(benchmark::RegisterBenchmark("HostileWideLine", HostileLoad, &g_hostileWide));
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSummary\n");
    const auto load = reporter.times.find("FormLoad");
    for (const char* plainName : {"PlainSplit", "PlainScan"}) {
        const auto plain = reporter.times.find(plainName);
        // A benchmark can be missing, for instance when a filter on the command line left it out;
        // its line is then skipped. The test above zero guards the division.
        if (load != reporter.times.end() && plain != reporter.times.end() && load->second > 0) {
            // Plain time over load time: 200 ms against 400 ms gives 0.50, which just meets the
            // goal.
            const double ratio = plain->second / load->second;
            std::printf("  load %.1f ms, %s %.1f ms: the load runs at %.2f of its speed (goal 0.50): %s\n",
                        load->second, plainName, plain->second, ratio, ratio >= 0.5 ? "met" : "NOT MET");
        }
    }
#ifdef FYLLARK_BENCH_FORK
    if (loadKb && splitKb) {
        // KiB to MiB, the unit of fileMb. A load that adds 250 MiB for a file of 100 MiB gives
        // 2.50 and meets the goal.
        const double loadMb = static_cast<double>(*loadKb) / 1024.0;
        const double splitMb = static_cast<double>(*splitKb) / 1024.0;
        std::printf(
            "  peak memory added: load %.1f MiB = %.2f x the file (goal below 3): %s; plain %.1f MiB = %.2f x\n",
            loadMb, loadMb / fileMb, loadMb < 3 * fileMb ? "met" : "NOT MET", splitMb, splitMb / fileMb);
    }
    // Each name is also the key under which the reporter keeps the time. The line needs both the
    // memory figure and the time.
    for (const auto& [name, path, kb] :
         {std::tuple{"HostileTabs", g_hostileTabs, tabsKb}, std::tuple{"HostileWideLine", g_hostileWide, wideKb}}) {
        const auto time = reporter.times.find(name);
        if (kb && time != reporter.times.end()) {
            const double size = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
            std::printf("  %s (%.2f MiB): %.1f ms, peak memory added %.1f MiB = %.1f x the file\n", name, size,
                        time->second, static_cast<double>(*kb) / 1024.0, static_cast<double>(*kb) / 1024.0 / size);
        }
    }
#endif
    // With an error code, a folder that cannot be removed does not end the program with an
    // exception after the results are printed.
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    return 0;
}
