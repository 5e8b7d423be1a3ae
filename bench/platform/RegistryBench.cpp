// Importing a registry script with very many values in one key, or very many subkeys of one key,
// and writing the tree back. Both must grow in proportion to the script, not with its square.
// Then the hive files: a read of a large hive must not cost a parse of it, and a write not much
// more than writing the file.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "platform/FileRegistry.h"
#include "platform/MemoryRegistry.h"
#include "platform/RegFile.h"

namespace {

using fyllark::platform::FileRegistry;
using fyllark::platform::MemoryRegistry;
using fyllark::platform::RegistryRoot;

std::string ManyValues(int count)
{
    std::string script = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Many]\r\n";
    for (int i = 0; i < count; ++i) {
        script += "\"Value" + std::to_string(i) + "\"=\"text " + std::to_string(i) + "\"\r\n";
    }
    return script;
}

std::string ManySubkeys(int count)
{
    std::string script = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (int i = 0; i < count; ++i) {
        script += "[HKEY_CURRENT_USER\\Software\\Many\\Key" + std::to_string(i) + "]\r\n\"v\"=\"x\"\r\n";
    }
    return script;
}

void Import(benchmark::State& state, const std::string& script)
{
    for (auto _ : state) {
        MemoryRegistry registry;
        std::string error;
        if (!registry.ImportRegScript(script, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(registry.EnumerateSubkeys(RegistryRoot::CurrentUser, "Software\\Many").size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
    state.SetComplexityN(state.range(0));
}

void BM_ImportManyValues(benchmark::State& state)
{
    Import(state, ManyValues(static_cast<int>(state.range(0))));
}

void BM_ImportManySubkeys(benchmark::State& state)
{
    Import(state, ManySubkeys(static_cast<int>(state.range(0))));
}

void BM_WriteManySubkeys(benchmark::State& state)
{
    MemoryRegistry registry;
    registry.ImportRegScript(ManySubkeys(static_cast<int>(state.range(0))), nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fyllark::platform::WriteRegScript(registry).size());
    }
    state.SetComplexityN(state.range(0));
}

// A folder of hive files of the benchmark's own, removed at the end.
class HiveFolder {
public:
    HiveFolder()
        : m_path(std::filesystem::temp_directory_path() /
                 ("fyllark-registry-bench-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(m_path);
    }
    ~HiveFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    HiveFolder(const HiveFolder&) = delete;
    HiveFolder& operator=(const HiveFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A hive of N subkeys with a value each, imported as a user would bring in a large export.
bool ImportLarge(benchmark::State& state, const HiveFolder& folder)
{
    FileRegistry importer(folder.Path(), nullptr);
    std::string error;
    if (!importer.ImportRegScript(ManySubkeys(static_cast<int>(state.range(0))), &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    state.counters["hive_MB"] =
        static_cast<double>(std::filesystem::file_size(importer.HivePath(RegistryRoot::CurrentUser))) / 1e6;
    return true;
}

// Reads by another copy of the program, which did not write the hive.
void BM_FileRegistryReadAfterLargeImport(benchmark::State& state)
{
    const HiveFolder folder;
    if (!ImportLarge(state, folder)) {
        return;
    }
    const FileRegistry reader(folder.Path(), nullptr);
    // The first read parses the hive; the benchmark is what every later one costs.
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(reader.ReadValue(RegistryRoot::CurrentUser, "Software\\Many\\Key0", "v"));
    state.counters["first_read_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const int count = static_cast<int>(state.range(0));
    int n = 0;
    for (auto _ : state) {
        const std::string key = "Software\\Many\\Key" + std::to_string(n++ % count);
        benchmark::DoNotOptimize(reader.ReadValue(RegistryRoot::CurrentUser, key, "v"));
    }
    state.SetComplexityN(state.range(0));
}

// A setting written into the large hive: under the lock the file is read and compared, the tree
// changed and the whole file written.
void BM_FileRegistryWriteAfterLargeImport(benchmark::State& state)
{
    const HiveFolder folder;
    if (!ImportLarge(state, folder)) {
        return;
    }
    FileRegistry writer(folder.Path(), nullptr);
    benchmark::DoNotOptimize(writer.ReadValue(RegistryRoot::CurrentUser, "Software\\Many\\Key0", "v"));
    int n = 0;
    for (auto _ : state) {
        if (!writer.WriteString(RegistryRoot::CurrentUser, "Software\\KVIB\\Fyllark", "Theme",
                                std::to_string(n++ % 10))) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_FileRegistryReadAfterLargeImport)
    ->RangeMultiplier(8)
    ->Range(1 << 12, 1 << 18)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(BM_FileRegistryWriteAfterLargeImport)
    ->RangeMultiplier(8)
    ->Range(1 << 12, 1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ImportManyValues)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ImportManySubkeys)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_WriteManySubkeys)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK_MAIN();
