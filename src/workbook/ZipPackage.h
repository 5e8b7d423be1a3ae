#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "workbook/PartSegments.h"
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

// Deflate level of a save: 1 is several times faster than the default and the parts, XML, still
// compress well.
inline constexpr int kSaveCompressionLevel = 1;

// A part deflated ahead of the save, held as the bytes the package stores for it.
struct DeflatedPart {
    std::string bytes;  // a raw deflate stream
    std::uint32_t crc = 0;
    std::uint64_t size = 0;  // the part's own size
};

// Deflates whole parts with one compressor, made once (making one allocates its tables). Not for use from
// several threads at once.
class Deflater {
public:
    explicit Deflater(int level = kSaveCompressionLevel);
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater();
    // Throws std::bad_alloc when memory runs out; fails for a part past 4 GB.
    Result<DeflatedPart> Deflate(std::string_view data);
    // The same, for a part whose first `head` bytes recur in other parts (the start of every page's sheet):
    // those are deflated once, ended on a byte with a sync flush, and their bytes put before the rest's.
    Result<DeflatedPart> Deflate(std::string_view data, std::size_t head);
    // The same, for a part whose bytes from `tail` on recur in other parts as well (the end of every page's
    // sheet): those are deflated once too, as the last block, which follows the last block of the bytes between
    // (no longer the last) on the bit it ends at. tail == data.size(): no recurring end.
    Result<DeflatedPart> Deflate(std::string_view data, std::size_t head, std::size_t tail);
    // The same, the start ending with the first headEnd in the part and the end beginning with the last
    // tailStart after it (either empty for none).
    Result<DeflatedPart> DeflateWithin(std::string_view data, std::string_view headEnd, std::string_view tailStart);

private:
    int m_level;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

class BackgroundDeflater;

// A part handed to a BackgroundDeflater: deflated on one of its threads while the caller goes on.
class PendingPart {
public:
    // Waits until the part is deflated. Throws std::bad_alloc when memory ran out while making or deflating it.
    Result<const DeflatedPart*> Wait();
    bool Finished();
    // The part itself once it is deflated, for keeping: the wait and its errors are Wait's.
    Result<DeflatedPart> Take();

private:
    friend class BackgroundDeflater;
    BackgroundDeflater* m_owner = nullptr;  // woken when the part is waited for; it outlives unfinished parts
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_outOfMemory = false;
    std::optional<Error> m_error;
    std::function<std::string()> m_produce;  // makes the part, on the thread that deflates it
    std::string_view m_headEnd;              // see BackgroundDeflater::Deflate
    std::string_view m_tailStart;
    DeflatedPart m_part;
};

// Deflates parts on threads of its own, each with its own Deflater, so that parts finished early (the pages
// generation is done with) are deflated on other cores while the next are made. With one core, or when no
// thread can be started, parts are deflated as they are handed in. The threads end with the object, after
// the parts handed in.
class BackgroundDeflater {
public:
    // threads: 0 for one fewer than the usable cores, at most kMaxThreads: one keeps up with generation, which
    // takes several times longer a page than making and deflating the page's part.
    static constexpr unsigned kMaxThreads = 2;
    explicit BackgroundDeflater(unsigned threads = 0, std::function<bool()> threadStarts = {});
    BackgroundDeflater(const BackgroundDeflater&) = delete;
    BackgroundDeflater& operator=(const BackgroundDeflater&) = delete;
    ~BackgroundDeflater();

    // The part produce makes, made and deflated on one of the threads: what it reads must not change
    // until the part is finished. headEnd, when given, ends the start such parts have in common (through its
    // first occurrence), and tailStart begins the end they have in common (from its last occurrence), which are
    // then deflated once (see Deflater); both must outlive the part.
    std::shared_ptr<PendingPart> Deflate(std::function<std::string()> produce, std::string_view headEnd = {},
                                         std::string_view tailStart = {});

private:
    friend class PendingPart;
    // Waking a thread costs the caller a system call: they are woken for a few parts at a time, or when one
    // is waited for.
    static constexpr std::size_t kWakeEvery = 8;
    void Wake();
    void Work();
    static void Finish(PendingPart& part, Deflater& deflater);
    unsigned m_wanted = 0;
    std::function<bool()> m_threadStarts;
    Deflater m_inline;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::shared_ptr<PendingPart>> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// The part's bytes again; fails when they are not what was deflated.
Result<std::string> Inflate(const DeflatedPart& part);

struct StoredPart;

struct ZipOutput {
    std::string_view name;
    std::string_view data;
    // When set, the data is made by this call instead, possibly on another thread, just before it is
    // packed (so that making and deflating the parts overlap).
    std::function<std::string()> produce;
    // When set, the part as it is stored, already deflated: written as it is.
    const DeflatedPart* deflated = nullptr;
    // With deflated, when its bytes are not in memory (deflated->bytes is empty): where they are instead.
    const StoredPart* stored = nullptr;
    // When set, the data is made in these segments instead, when packed: a large part's segments are made
    // and deflated one by one (on several threads where there are several), so the part is never held whole.
    const PartSegments* segments = nullptr;
};

// The cores this process may run on (its affinity where the system tells it): packing starts no more threads.
unsigned UsableCores();

// How a package is packed. The two hooks stand in for the system, so that tests can have a packing thread
// fail to start or memory run out in one; unset, nothing is simulated.
struct PackOptions {
    int level = kSaveCompressionLevel;
    unsigned threads = 0;                // at most this many packing threads; 0: one per usable core, up to 16
    std::function<bool()> threadStarts;  // false: the next thread could not be started
    std::function<void()> allocating;    // called before a worker's buffers are taken; may throw std::bad_alloc
};

// Takes the archive's bytes piece by piece, in order; false stops the packing.
using ZipSink = std::function<bool(std::string_view piece)>;

// Keeps deflated parts' bytes outside memory, so that they are read back a piece at a time as they are packed.
class DeflatedStore {
public:
    // Hands the length bytes at offset to sink in pieces of a bounded size, in order. An Io error saying why
    // when they cannot be read; an error, too, when sink refuses a piece (the caller knows the reason).
    virtual Status CopyTo(std::uint64_t offset, std::uint64_t length, const ZipSink& sink) const = 0;

protected:
    DeflatedStore() = default;
    DeflatedStore(const DeflatedStore&) = default;
    DeflatedStore& operator=(const DeflatedStore&) = default;
    ~DeflatedStore() = default;
};

// Where a deflated part's bytes are in a store.
struct StoredPart {
    const DeflatedStore* store = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Packs the entries in the given order, with the Zip64 end records when there are more entries than the
// classic format counts, handing the archive to sink as it is made: the parts are made and deflated a batch
// at a time, so the whole archive is never held. Parts are deflated on several threads, so every produce
// function must be safe to run alongside the others. A sink that returns false ends the packing with an Io
// error; the caller knows the reason.
// Short of memory, a packing thread that cannot start leaves its share to the others, and memory running out
// in one ends the packing with an OutOfMemory error; nothing is left running.
// A part whose deflated bytes are in a store is copied from it to sink as it is written, on the calling thread;
// the store's error, when it cannot read them, ends the packing.
Status WriteZip(const std::vector<ZipOutput>& entries, const ZipSink& sink, const PackOptions& options = {});
// The same archive in memory.
Result<std::string> WriteZip(const std::vector<ZipOutput>& entries, const PackOptions& options = {});

}  // namespace fyllark::workbook
