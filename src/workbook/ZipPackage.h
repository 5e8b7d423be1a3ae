#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/Result.h"

struct zip_source;
struct zip_error;

namespace fyllark::workbook {

// What a package may hold before it is refused. Checked while inflating, chunk by chunk, so a zip bomb
// is stopped after a bounded amount of memory, whatever its headers claim.
inline constexpr std::uint64_t kMaxPackageFileSize = std::uint64_t{1} << 30;      // the zip file itself
inline constexpr std::uint64_t kMaxPackageInflatedSize = std::uint64_t{1} << 30;  // all parts together
inline constexpr std::uint64_t kRatioCheckFromSize = std::uint64_t{10} << 20;     // a part past 10 MB ...
inline constexpr std::uint64_t kMaxCompressionRatio = 100;                        // ... may inflate 100:1
// The same ratio for the whole package, so that many parts just under the size above are no way around it.
inline constexpr std::uint64_t kPackageRatioCheckFromSize = std::uint64_t{10} << 20;
inline constexpr std::uint64_t kMaxPackageCompressionRatio = 100;
// Entries cost memory however small they are, so their number is bounded by the archive's size: every part of
// a real workbook takes far more than this in the archive (two headers with its name, its deflated data),
// while any package may have this many entries.
inline constexpr std::uint64_t kArchiveBytesPerEntry = 256;
inline constexpr std::uint64_t kMinEntryLimit = 20000;

struct ZipLimits {
    std::uint64_t maxInflatedSize = kMaxPackageInflatedSize;
    std::uint64_t ratioCheckFromSize = kRatioCheckFromSize;
    std::uint64_t maxCompressionRatio = kMaxCompressionRatio;
    std::uint64_t packageRatioCheckFromSize = kPackageRatioCheckFromSize;
    std::uint64_t maxPackageCompressionRatio = kMaxPackageCompressionRatio;
    std::uint64_t minEntryLimit = kMinEntryLimit;
    std::uint64_t archiveBytesPerEntry = kArchiveBytesPerEntry;
};

// The number of entries an archive of this size may have.
std::uint64_t MaxEntryCount(std::uint64_t archiveSize, const ZipLimits& limits = {});

struct ZipEntry {
    std::string name;  // as stored: "xl/workbook.xml"
    std::string data;
    std::uint64_t index = 0;  // in the archive
    bool deferred = false;    // data not read yet: ZipReader::Inflate reads it
};

// A zip archive in memory read entry by entry, so that large parts can be inflated one at a time when they
// are needed. The limits hold for everything the reader inflates. bytes must outlive the reader.
class ZipReader {
public:
    static Result<ZipReader> Open(std::string_view bytes, std::string_view displayName, const ZipLimits& limits = {});
    // The same read from the file as entries are needed, so that the archive's bytes are never held whole. The
    // file must stay in place while the reader is used.
    static Result<ZipReader> OpenFile(const std::filesystem::path& path, std::string_view displayName,
                                      const ZipLimits& limits = {});
    // Every file entry, in archive order, refusing unsafe or duplicate names (case-insensitive) and anything past
    // the limits; the entries `defer` picks are left deferred.
    Result<std::vector<ZipEntry>> ReadAll(const std::function<bool(std::string_view name)>& defer);
    Result<std::string> Inflate(const ZipEntry& entry);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

private:
    struct State;
    explicit ZipReader(std::unique_ptr<State> state);
    static Result<ZipReader> OpenSource(std::string_view head, std::uint64_t archiveSize, std::string_view displayName,
                                        const ZipLimits& limits,
                                        const std::function<zip_source*(zip_error*)>& makeSource);
    std::unique_ptr<State> m_state;
};

// Reads every file entry of a zip archive in memory, refusing unsafe or duplicate names (case-insensitive)
// and anything past the limits. displayName names the file in messages.
Result<std::vector<ZipEntry>> ReadZip(std::string_view bytes, std::string_view displayName,
                                      const ZipLimits& limits = {});

struct ZipOutput {
    std::string_view name;
    std::string_view data;
    // When set, the data is made by this call instead, possibly on another thread, just before it is
    // packed (so that making and deflating the parts overlap).
    std::function<std::string()> produce;
};

// Deflate level of a save: 1 is several times faster than the default and the parts, XML, still
// compress well.
inline constexpr int kSaveCompressionLevel = 1;

// Takes the archive's bytes piece by piece, in order; false stops the packing.
using ZipSink = std::function<bool(std::string_view piece)>;

// Packs the entries in the given order, with the Zip64 end records when there are more entries than the
// classic format counts, handing the archive to sink as it is made: the parts are made and deflated a batch
// at a time, so the whole archive is never held. Parts are deflated on several threads, so every produce
// function must be safe to run alongside the others. A sink that returns false ends the packing with an Io
// error; the caller knows the reason.
Status WriteZip(const std::vector<ZipOutput>& entries, const ZipSink& sink, int level = kSaveCompressionLevel);
// The same archive in memory.
Result<std::string> WriteZip(const std::vector<ZipOutput>& entries, int level = kSaveCompressionLevel);

}  // namespace fyllark::workbook
