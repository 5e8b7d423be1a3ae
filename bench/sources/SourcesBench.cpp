// The registry walks of a refresh: KRETSDOK's keys collected from our own hive file (parsed anew on
// every read) and from a Wine prefix's system.reg of a realistic size (parsed once, then only
// checked for changes).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/FileRegistry.h"
#include "platform/RegFile.h"
#include "platform/WineRegistry.h"
#include "sources/Discovery.h"

namespace {

namespace fs = std::filesystem;
using fyllark::platform::RegistryRoot;

// A folder of its own for the files, removed at the end.
class Folder {
public:
    Folder()
    {
        std::random_device seed;
        m_path = fs::temp_directory_path() / ("fyllark-sources-bench-" + std::to_string(seed()));
        fs::create_directories(m_path);
    }
    ~Folder() { fs::remove_all(m_path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// An export of KRETSDOK's keys with `keys` subkeys, among as many keys of other programs.
std::string MachineScript(int keys)
{
    std::string script = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (int i = 0; i < keys; ++i) {
        const std::string n = std::to_string(i);
        script += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK\\Site" + n + "]\r\n\"RDS\"=\"C:\\\\Mallar\\\\" + n +
                  "\\\\\"\r\n\"KRDKID\"=\"C:\\\\Export\\\\" + n + "\"\r\n";
        script +=
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Key" + n + "]\r\n\"Value\"=\"" + std::string(40, 'x') + "\"\r\n";
    }
    return script;
}

// A system.reg the size of a fresh 64-bit prefix's (about 40,000 lines), KRETSDOK's keys among them.
std::string WineMachineHive(int keys)
{
    std::string hive = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
    for (int i = 0; i < 8000; ++i) {
        hive += "[Software\\\\Classes\\\\CLSID\\\\{" + std::to_string(100000 + i) +
                "}] 1797621081\n#time=1dd8f2\n@=\"" + std::string(24, 'c') + "\"\n\"ThreadingModel\"=\"Both\"\n\n";
    }
    for (int i = 0; i < keys; ++i) {
        const std::string n = std::to_string(i);
        hive += "[Software\\\\Wow6432Node\\\\KRETSDOK\\\\Site" + n + "] 1797621081\n\"RDS\"=\"C:\\\\Mallar\\\\" + n +
                "\"\n\n";
    }
    return hive;
}

void BM_CollectFromOwnHive(benchmark::State& state)
{
    Folder folder;
    fyllark::platform::FileRegistry registry(folder.Path());
    std::string error;
    if (!registry.ImportRegScript(MachineScript(static_cast<int>(state.range(0))), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(fyllark::sources::CollectRegistryValues(registry, RegistryRoot::LocalMachine,
                                                                         "Software\\KRETSDOK\\", "RDS"));
    }
    state.SetComplexityN(state.range(0));
}

void BM_CollectFromWinePrefix(benchmark::State& state)
{
    Folder folder;
    std::ofstream(folder.Path() / "system.reg", std::ios::binary) << WineMachineHive(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh reader parses the file: the first refresh of a run.
        const fyllark::platform::WineRegistry registry(folder.Path(),
                                                       {{RegistryRoot::LocalMachine, "Software\\KRETSDOK"}});
        benchmark::DoNotOptimize(fyllark::sources::CollectRegistryValues(registry, RegistryRoot::LocalMachine,
                                                                         "Software\\KRETSDOK\\", "RDS"));
    }
}

void BM_CollectFromWinePrefixAgain(benchmark::State& state)
{
    Folder folder;
    std::ofstream(folder.Path() / "system.reg", std::ios::binary) << WineMachineHive(static_cast<int>(state.range(0)));
    const fyllark::platform::WineRegistry registry(folder.Path(), {{RegistryRoot::LocalMachine, "Software\\KRETSDOK"}});
    for (auto _ : state) {
        benchmark::DoNotOptimize(fyllark::sources::CollectRegistryValues(registry, RegistryRoot::LocalMachine,
                                                                         "Software\\KRETSDOK\\", "RDS"));
    }
}

}  // namespace

BENCHMARK(BM_CollectFromOwnHive)->RangeMultiplier(4)->Range(4, 256)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CollectFromWinePrefix)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectFromWinePrefixAgain)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
