#include "generate/ConversionCache.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Sha256.h"
#include "workbook/FileIo.h"

namespace fyllark::generate {

namespace {

namespace fs = std::filesystem;

// Bumped when what is kept changes meaning, so that files of an earlier kind are never taken.
constexpr std::string_view kKeyVersion = "1-";
// A temporary file left by a writer that was stopped half-way is removed after this long.
constexpr std::chrono::hours kStaleTemporaryAge{1};

std::string FileName(std::string_view key, std::string_view extension)
{
    return std::string(kKeyVersion) + std::string(key) + "." + std::string(extension);
}

}  // namespace

ConversionCache::ConversionCache(fs::path folder, std::size_t keep) : m_folder(std::move(folder)), m_keep(keep)
{
}

std::string ConversionCache::KeyOf(std::string_view bytes)
{
    return platform::Sha256Hex(bytes);
}

bool ConversionCache::MakeFolder() const
{
    std::error_code ec;
    fs::create_directories(TemplatesFolder(), ec);
    if (ec) {
        return false;
    }
    // Only its owner reads a user's cache, whatever the umask (on Windows the local application data
    // folder is the user's own already).
    fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return fs::is_directory(TemplatesFolder(), ec);
}

std::optional<fs::path> ConversionCache::Find(std::string_view key, std::string_view extension) const
{
    const fs::path file = TemplatesFolder() / platform::PathFromUtf8(FileName(key, extension));
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec)) || fs::file_size(file, ec) == 0 || ec) {
        return std::nullopt;
    }
    // Used now: the bound drops the ones used least recently.
    fs::last_write_time(file, fs::file_time_type::clock::now(), ec);
    return file;
}

bool ConversionCache::Keep(std::string_view key, std::string_view extension, const fs::path& converted) const
{
    if (!MakeFolder()) {
        return false;
    }
    const auto bytes = workbook::ReadWholeFile(converted, std::numeric_limits<std::uint64_t>::max());
    if (!bytes || bytes.Value().empty()) {
        return false;
    }
    const fs::path file = TemplatesFolder() / platform::PathFromUtf8(FileName(key, extension));
    if (!platform::WriteFileAtomically(file, bytes.Value(), nullptr)) {
        return false;
    }
    Prune();
    return true;
}

void ConversionCache::Prune() const
{
    struct Entry {
        fs::file_time_type used;
        fs::path path;
    };
    std::vector<Entry> kept;
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(TemplatesFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) {
            continue;
        }
        const auto used = it->last_write_time(entryError);
        if (entryError) {
            continue;
        }
        const std::string name = platform::PathToUtf8(it->path().filename());
        if (name.find(platform::kAtomicTemporaryInfix) != std::string::npos) {
            if (now - used > kStaleTemporaryAge) {
                fs::remove(it->path(), entryError);
            }
            continue;
        }
        kept.push_back({used, it->path()});
    }
    if (kept.size() <= m_keep) {
        return;
    }
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.used > b.used; });
    for (std::size_t i = m_keep; i < kept.size(); ++i) {
        fs::remove(kept[i].path, ec);  // one in use elsewhere stays until a later run
    }
}

}  // namespace fyllark::generate
