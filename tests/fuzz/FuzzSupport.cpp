/*
 * Gives the fuzz targets a scratch folder and a way to stop on a broken property. The folder is
 * made on the first request for a file, its path is kept in g_scratch and reused by later calls,
 * and it is removed at normal exit. Failures here, such as a file that cannot be written, end in
 * the same report and abort as a broken property.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include <stdlib.h>  // mkdtemp

namespace fyllark::fuzz {

namespace {

std::filesystem::path g_scratch;

void RemoveScratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch, ignored);
}

std::filesystem::path ScratchFolder()
{
    if (!g_scratch.empty()) {
        return g_scratch;
    }
    std::error_code error;
    std::filesystem::path base;
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
        base = tmp;
    } else if (std::filesystem::is_directory("/dev/shm", error)) {
        base = "/dev/shm";
    } else {
        base = std::filesystem::temp_directory_path(error);
    }
    // mkdtemp replaces the six X characters in place, so the pattern holds the real folder name
    // afterwards.
    std::string pattern = (base / "fyllark-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        Fail("cannot make a scratch folder", pattern);
    }
    g_scratch = pattern;
    // Registered once, after g_scratch was constructed, so the handler runs before that path is
    // destroyed.
    std::atexit(RemoveScratch);
    return g_scratch;
}

}  // namespace

std::filesystem::path ScratchFile(std::string_view name)
{
    return ScratchFolder() / std::string(name);
}

void WriteScratchFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // tested next.
    out.close();
    if (!out) {
        Fail("cannot write the scratch file", path.string());
    }
}

void Fail(std::string_view what, std::string_view details)
{
    std::fprintf(stderr, "\n*** Property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    // Control bytes shown as \xNN: a NUL or a lone CR in the details would hide the rest.
    std::string shown;
    for (const char c : details) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\n') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    if (!shown.empty()) {
        std::fprintf(stderr, "%s\n", shown.c_str());
    }
    std::fflush(stderr);
    // abort does not run atexit handlers, so the scratch folder stays behind after a failure.
    std::abort();
}

}  // namespace fyllark::fuzz
