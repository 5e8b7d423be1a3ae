#include "workbook/ZipPackage.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include <zip.h>

#include "workbook/PartName.h"

namespace fyllark::workbook {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// Never trust a declared size for more than this much up-front allocation.
constexpr std::uint64_t kMaxReserve = std::uint64_t{16} << 20;

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

Error Refused(std::string_view displayName, ErrorKind kind, const std::string& why)
{
    return Error{kind, Quoted(displayName) + " cannot be opened as a workbook: " + why};
}

bool IsOleCompoundFile(std::string_view bytes)
{
    static constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return bytes.substr(0, kSignature.size()) == kSignature;
}

std::string Megabytes(std::uint64_t bytes)
{
    return std::to_string(bytes >> 20) + " MB";
}

bool PassesRatio(std::uint64_t inflated, std::uint64_t compressed, const ZipLimits& limits)
{
    return inflated > limits.ratioCheckFromSize && inflated > compressed * limits.maxCompressionRatio;
}

}  // namespace

Result<std::vector<ZipEntry>> ReadZip(std::string_view bytes, std::string_view displayName, const ZipLimits& limits)
{
    if (IsOleCompoundFile(bytes)) {
        return Refused(displayName, ErrorKind::NotZip,
                       "it is in the binary Excel 97-2003 format (or is an encrypted workbook) and needs converting "
                       "to .xlsx first.");
    }
    // Every package starts with a local file header; anything else is some other kind of file.
    const bool zipSignature = bytes.substr(0, 2) == "PK";
    if (!zipSignature) {
        return Refused(displayName, ErrorKind::NotZip,
                       "it is not a zip archive, as .xlsx, .xlsm, .xltx and .xltm files are.");
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return Refused(displayName, ErrorKind::Corrupt, "the archive cannot be read.");
    }
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        const int code = zip_error_code_zip(&error);
        const std::string why = zip_error_strerror(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        if (code == ZIP_ER_EXISTS) {
            return Refused(displayName, ErrorKind::UnsafeEntry, "an entry name occurs twice in the archive.");
        }
        if (code == ZIP_ER_NOZIP) {
            return Refused(displayName, ErrorKind::Corrupt, "the zip archive is damaged or incomplete.");
        }
        return Refused(displayName, ErrorKind::Corrupt, "the zip archive is damaged (" + why + ").");
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) {
        return Refused(displayName, ErrorKind::Corrupt, "the zip directory cannot be read.");
    }
    if (static_cast<std::uint64_t>(count) > limits.maxEntryCount) {
        return Refused(displayName, ErrorKind::TooLarge,
                       "it has " + std::to_string(count) + " entries, more than the " +
                           std::to_string(limits.maxEntryCount) + " a workbook may have.");
    }

    std::vector<ZipEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    std::unordered_set<std::string> seen;
    std::uint64_t total = 0;
    std::string chunk(kReadChunk, '\0');
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 || stat.name == nullptr) {
            return Refused(displayName, ErrorKind::Corrupt, "a zip entry cannot be read.");
        }
        const std::string name = stat.name;
        if (const std::string reason = UnsafeEntryReason(name); !reason.empty()) {
            return Refused(displayName, ErrorKind::UnsafeEntry,
                           "the entry name " + Quoted(name) + " has " + reason +
                               ", which could write outside the package.");
        }
        if (!seen.insert(PartKey(name)).second) {
            return Refused(displayName, ErrorKind::UnsafeEntry,
                           "the entry name " + Quoted(name) +
                               " occurs twice (names are compared without regard to case).");
        }
        if (name.back() == '/') {
            continue;  // a folder entry carries no part
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
            return Refused(displayName, ErrorKind::Unsupported, "the entry " + Quoted(name) + " is encrypted.");
        }
        const std::uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
        const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
        const auto bomb = [&]() {
            return Refused(displayName, ErrorKind::TooLarge,
                           "its part " + Quoted(name) + " inflates to more than " +
                               std::to_string(limits.maxCompressionRatio) +
                               " times its compressed size, as a zip bomb does.");
        };
        const auto tooMuch = [&]() {
            return Refused(displayName, ErrorKind::TooLarge,
                           "its parts inflate to more than " + Megabytes(limits.maxInflatedSize) + " in all.");
        };
        // Headers can lie; these early checks only save work, the loop below is what bounds memory.
        if (PassesRatio(declared, compressed, limits)) {
            return bomb();
        }
        if (total + declared > limits.maxInflatedSize) {
            return tooMuch();
        }
        std::unique_ptr<zip_file_t, FileCloser> file(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file) {
            return Refused(displayName, ErrorKind::Corrupt,
                           "the entry " + Quoted(name) + " cannot be read (" + zip_strerror(archive.get()) + ").");
        }
        ZipEntry entry;
        entry.name = name;
        entry.data.reserve(static_cast<std::size_t>(std::min(declared, kMaxReserve)));
        std::uint64_t inflated = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), chunk.data(), chunk.size());
            if (got < 0) {
                return Refused(displayName, ErrorKind::Corrupt,
                               "the entry " + Quoted(name) + " is damaged (" + zip_file_strerror(file.get()) + ").");
            }
            if (got == 0) {
                break;
            }
            inflated += static_cast<std::uint64_t>(got);
            total += static_cast<std::uint64_t>(got);
            if (PassesRatio(inflated, compressed, limits)) {
                return bomb();
            }
            if (total > limits.maxInflatedSize) {
                return tooMuch();
            }
            if (inflated > declared) {
                return Refused(displayName, ErrorKind::Corrupt,
                               "the entry " + Quoted(name) + " holds more data than its header states.");
            }
            entry.data.append(chunk.data(), static_cast<std::size_t>(got));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

Result<std::string> WriteZip(const std::vector<ZipOutput>& entries, int level)
{
    const auto failed = [](const std::string& why) {
        return Error{ErrorKind::Io, "The workbook could not be packed: " + why};
    };
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) {
        zip_error_fini(&error);
        return failed("out of memory.");
    }
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(target);
        return failed(why);
    }
    zip_error_fini(&error);
    for (const ZipOutput& entry : entries) {
        zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        const std::string name(entry.name);
        const zip_int64_t index =
            data == nullptr ? -1 : zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            if (data != nullptr) {
                zip_source_free(data);
            }
            const std::string why = zip_strerror(archive);
            zip_discard(archive);
            zip_source_free(target);
            return failed(why);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level));
    }
    if (zip_close(archive) != 0) {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(target);
        return failed(why);
    }
    std::string bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(target, &stat) != 0 || zip_source_open(target) != 0) {
        zip_source_free(target);
        return failed("the packed data cannot be read back.");
    }
    bytes.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    zip_source_free(target);
    if (got < 0 || static_cast<std::uint64_t>(got) != stat.size) {
        return failed("the packed data cannot be read back.");
    }
    return bytes;
}

}  // namespace fyllark::workbook
