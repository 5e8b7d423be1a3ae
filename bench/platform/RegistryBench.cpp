// Importing a registry script with very many values in one key, or very many subkeys of one key,
// and writing the tree back. Both must grow in proportion to the script, not with its square.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/MemoryRegistry.h"
#include "platform/RegFile.h"

namespace {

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

}  // namespace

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
