#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fyllark::fuzz {

// A file in a folder of this process's own, on a memory file system where there is one (the
// readers under test take paths; a disk would only slow every run down). The folder goes at exit.
std::filesystem::path ScratchFile(std::string_view name);

// Replaces the file's content; aborts when it cannot, as the run would test nothing.
void WriteScratchFile(const std::filesystem::path& path, std::string_view bytes);

// A broken property: printed with its details, then an abort that the fuzzer reports as a crash
// and saves the input for.
[[noreturn]] void Fail(std::string_view what, std::string_view details = {});

inline void Check(bool holds, std::string_view what, std::string_view details = {})
{
    if (!holds) {
        Fail(what, details);
    }
}

// The input as text.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fyllark::fuzz
