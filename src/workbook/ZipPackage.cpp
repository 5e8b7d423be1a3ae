#include "workbook/ZipPackage.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#if defined(__linux__)
#include <sched.h>
#endif

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include "workbook/PartName.h"
#include "workbook/ZipFileSource.h"

namespace fyllark::workbook {

namespace {

constexpr std::size_t kReadChunk = std::size_t{64} * 1024;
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
    return Error{kind, Quoted(displayName) + " kan inte öppnas som arbetsbok: " + why};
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

bool PassesPackageRatio(std::uint64_t inflated, std::uint64_t archiveSize, const ZipLimits& limits)
{
    return inflated > limits.packageRatioCheckFromSize && inflated > archiveSize * limits.maxPackageCompressionRatio;
}

}  // namespace

std::uint64_t MaxEntryCount(std::uint64_t archiveSize, const ZipLimits& limits)
{
    return std::max(limits.minEntryLimit, archiveSize / std::max<std::uint64_t>(1, limits.archiveBytesPerEntry));
}

struct ZipReader::State {
    std::unique_ptr<zip_t, ZipCloser> archive;
    std::string displayName;
    std::uint64_t archiveSize = 0;
    ZipLimits limits;
    std::uint64_t total = 0;  // inflated so far, all entries together
    std::string chunk;
};

ZipReader::ZipReader(std::unique_ptr<State> state) : m_state(std::move(state))
{
}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::Open(std::string_view bytes, std::string_view displayName, const ZipLimits& limits)
{
    return OpenSource(bytes, bytes.size(), displayName, limits, [&](zip_error_t* error) {
        return zip_source_buffer_create(bytes.data(), bytes.size(), 0, error);
    });
}

Result<ZipReader> ZipReader::OpenFile(const std::filesystem::path& path, std::string_view displayName,
                                      const ZipLimits& limits)
{
    std::error_code code;
    const std::uint64_t size = std::filesystem::file_size(path, code);
    std::string head(8, '\0');
    std::ifstream in(path, std::ios::binary);
    if (code || !in) {
        return Refused(displayName, ErrorKind::Io, "filen kan inte läsas.");
    }
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return OpenSource(head, size, displayName, limits, [&](zip_error_t* error) { return ZipFileSource(path, error); });
}

Result<ZipReader> ZipReader::OpenSource(std::string_view head, std::uint64_t archiveSize, std::string_view displayName,
                                        const ZipLimits& limits,
                                        const std::function<zip_source_t*(zip_error_t*)>& makeSource)
{
    if (IsOleCompoundFile(head)) {
        return Refused(displayName, ErrorKind::NotZip,
                       "den är i det binära Excel 97-2003-formatet (eller är en krypterad arbetsbok) och måste "
                       "konverteras till .xlsx först.");
    }
    // Every package starts with a local file header; anything else is some other kind of file.
    const bool zipSignature = head.substr(0, 2) == "PK";
    if (!zipSignature) {
        return Refused(displayName, ErrorKind::NotZip,
                       "den är inget zip-arkiv, vilket .xlsx-, .xlsm-, .xltx- och .xltm-filer är.");
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = makeSource(&error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return Refused(displayName, ErrorKind::Corrupt, "arkivet kan inte läsas.");
    }
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        const int code = zip_error_code_zip(&error);
        const std::string why = zip_error_strerror(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        if (code == ZIP_ER_EXISTS) {
            return Refused(displayName, ErrorKind::UnsafeEntry, "ett postnamn finns två gånger i arkivet.");
        }
        if (code == ZIP_ER_NOZIP) {
            return Refused(displayName, ErrorKind::Corrupt, "zip-arkivet är skadat eller ofullständigt.");
        }
        return Refused(displayName, ErrorKind::Corrupt, "zip-arkivet är skadat (" + why + ").");
    }
    zip_error_fini(&error);
    auto state = std::make_unique<State>();
    state->archive = std::move(archive);
    state->displayName = std::string(displayName);
    state->archiveSize = archiveSize;
    state->limits = limits;
    return ZipReader(std::move(state));
}

Result<std::vector<ZipEntry>> ZipReader::ReadAll(const std::function<bool(std::string_view name)>& defer)
{
    State& state = *m_state;
    const std::string_view displayName = state.displayName;
    const zip_int64_t count = zip_get_num_entries(state.archive.get(), 0);
    if (count < 0) {
        return Refused(displayName, ErrorKind::Corrupt, "zip-katalogen kan inte läsas.");
    }
    if (const std::uint64_t most = MaxEntryCount(state.archiveSize, state.limits);
        static_cast<std::uint64_t>(count) > most) {
        return Refused(displayName, ErrorKind::TooLarge,
                       "den har " + std::to_string(count) + " poster, fler än de " + std::to_string(most) +
                           " en arbetsbok av dess storlek får ha.");
    }

    std::vector<ZipEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    std::unordered_set<std::string> seen;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(state.archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            stat.name == nullptr) {
            return Refused(displayName, ErrorKind::Corrupt, "en zip-post kan inte läsas.");
        }
        ZipEntry entry;
        entry.name = stat.name;
        entry.index = static_cast<std::uint64_t>(index);
        const std::string& name = entry.name;
        if (const std::string reason = UnsafeEntryReason(name); !reason.empty()) {
            return Refused(displayName, ErrorKind::UnsafeEntry,
                           "postnamnet " + Quoted(name) + " har " + reason + ", som kunde skriva utanför paketet.");
        }
        if (!seen.insert(PartKey(name)).second) {
            return Refused(displayName, ErrorKind::UnsafeEntry,
                           "postnamnet " + Quoted(name) +
                               " finns två gånger (namnen jämförs utan hänsyn till skiftläge).");
        }
        if (name.back() == '/') {
            continue;  // a folder entry carries no part
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
            return Refused(displayName, ErrorKind::Unsupported, "posten " + Quoted(name) + " är krypterad.");
        }
        if (defer && defer(name)) {
            entry.deferred = true;
        } else {
            auto data = Inflate(entry);
            if (!data) {
                return data.GetError();
            }
            entry.data = std::move(data).Value();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

Result<std::string> ZipReader::Inflate(const ZipEntry& entry)
{
    State& state = *m_state;
    const std::string_view displayName = state.displayName;
    const ZipLimits& limits = state.limits;
    const std::string& name = entry.name;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(state.archive.get(), entry.index, 0, &stat) != 0) {
        return Refused(displayName, ErrorKind::Corrupt, "en zip-post kan inte läsas.");
    }
    const std::uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
    const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
    const auto bomb = [&]() {
        return Refused(displayName, ErrorKind::TooLarge,
                       "dess del " + Quoted(name) + " packas upp till mer än " +
                           std::to_string(limits.maxCompressionRatio) +
                           " gånger sin packade storlek, som en zip-bomb gör.");
    };
    const auto packageBomb = [&]() {
        return Refused(displayName, ErrorKind::TooLarge,
                       "dess delar packas upp till mer än " + std::to_string(limits.maxPackageCompressionRatio) +
                           " gånger filens storlek, som en zip-bomb gör.");
    };
    const auto tooMuch = [&]() {
        return Refused(displayName, ErrorKind::TooLarge,
                       "dess delar packas upp till mer än " + Megabytes(limits.maxInflatedSize) + " sammanlagt.");
    };
    // Headers can lie; these early checks only save work, the loop below is what bounds memory.
    if (PassesRatio(declared, compressed, limits)) {
        return bomb();
    }
    if (state.total + declared > limits.maxInflatedSize) {
        return tooMuch();
    }
    if (PassesPackageRatio(state.total + declared, state.archiveSize, limits)) {
        return packageBomb();
    }
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(state.archive.get(), entry.index, 0));
    if (!file) {
        return Refused(displayName, ErrorKind::Corrupt,
                       "posten " + Quoted(name) + " kan inte läsas (" + zip_strerror(state.archive.get()) + ").");
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(std::min(declared, kMaxReserve)));
    state.chunk.resize(kReadChunk);
    std::uint64_t inflated = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), state.chunk.data(), state.chunk.size());
        if (got < 0) {
            return Refused(displayName, ErrorKind::Corrupt,
                           "posten " + Quoted(name) + " är skadad (" + zip_file_strerror(file.get()) + ").");
        }
        if (got == 0) {
            break;
        }
        inflated += static_cast<std::uint64_t>(got);
        state.total += static_cast<std::uint64_t>(got);
        if (PassesRatio(inflated, compressed, limits)) {
            return bomb();
        }
        if (state.total > limits.maxInflatedSize) {
            return tooMuch();
        }
        if (PassesPackageRatio(state.total, state.archiveSize, limits)) {
            return packageBomb();
        }
        if (inflated > declared) {
            return Refused(displayName, ErrorKind::Corrupt,
                           "posten " + Quoted(name) + " innehåller mer data än dess huvud anger.");
        }
        data.append(state.chunk.data(), static_cast<std::size_t>(got));
    }
    return data;
}

Result<std::vector<ZipEntry>> ReadZip(std::string_view bytes, std::string_view displayName, const ZipLimits& limits)
{
    auto reader = ZipReader::Open(bytes, displayName, limits);
    if (!reader) {
        return reader.GetError();
    }
    return reader->ReadAll({});
}

namespace {

// The archive is written here rather than with libzip: deflating is most of a save, and libzip deflates
// one entry at a time on one thread. Entries are deflated in independent slices on several threads; a
// slice ends with a sync flush, so the slices of an entry joined in order are one valid deflate stream.
constexpr std::size_t kDeflateSlice = std::size_t{1} << 20;
constexpr unsigned kMaxPackThreads = 16;
constexpr std::uint64_t kMaxZip32 = 0xFFFFFFFFu;
constexpr std::size_t kMaxZip32Entries = 0xFFFF;

Error PackFailed(const std::string& why, ErrorKind kind = ErrorKind::Io)
{
    return Error{kind, "Arbetsboken kunde inte packas: " + why};
}

// zlib's raw-deflate window range and the lookahead it keeps free at the end of its window.
constexpr int kMinWindowBits = 9;
constexpr int kMaxMemLevel = 8;
constexpr std::size_t kMinLookahead = 262;

struct DeflateTask {
    std::size_t entry = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    bool last = false;
    std::string compressed;
    std::uint32_t crc = 0;
    bool failed = false;
};

// A libdeflate compressor, made on first use and kept for the parts after it, since making one allocates its
// tables. Each worker of RunParallel owns one and frees it before its thread ends: a thread_local one would be
// destroyed at thread exit, after MinGW's emulated thread-local storage has already released it.
class Compressor {
public:
    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() { libdeflate_free_compressor(m_handle); }

    libdeflate_compressor* ForLevel(int level)
    {
        if (m_handle == nullptr || m_level != level) {
            libdeflate_free_compressor(m_handle);
            m_handle = libdeflate_alloc_compressor(level);
            m_level = level;
            if (m_handle == nullptr) {
                throw std::bad_alloc();
            }
        }
        return m_handle;
    }

private:
    libdeflate_compressor* m_handle = nullptr;
    int m_level = -1;
};

// A part deflated in one piece: libdeflate compresses whole buffers about twice as fast as zlib at the
// same ratio.
void DeflateWhole(DeflateTask& task, std::string_view input, int level, Compressor& compressor)
{
    libdeflate_compressor* handle = compressor.ForLevel(level);
    task.crc = libdeflate_crc32(0, input.data(), input.size());
    const std::size_t bound = libdeflate_deflate_compress_bound(handle, input.size());
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(bound);
    const std::size_t produced = libdeflate_deflate_compress(handle, input.data(), input.size(), buffer.get(), bound);
    task.failed = produced == 0;
    task.compressed.assign(buffer.get(), produced);
}

void Deflate(DeflateTask& task, std::string_view data, int level, Compressor& compressor)
{
    const std::string_view input = data.substr(task.offset, task.length);
    if (task.offset == 0 && task.last) {
        DeflateWhole(task, input, level, compressor);
        return;
    }
    task.crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
    // Most parts are a few hundred bytes: a window and hash sized to the input spare allocating and
    // clearing the full tables for each of them, and find the same matches.
    int windowBits = kMinWindowBits;
    while (windowBits < MAX_WBITS && (std::size_t{1} << windowBits) < input.size() + kMinLookahead) {
        ++windowBits;
    }
    const int memLevel = std::min(kMaxMemLevel, windowBits - 7);
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -windowBits, memLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        task.failed = true;
        return;
    }
    // Deflated into a scratch buffer, not cleared first, and kept at its own size: every part's result
    // is held until the archive is put together, and a buffer of the input's size would be mostly unused.
    const std::size_t bound = deflateBound(&stream, static_cast<uLong>(input.size())) + 16;
    std::unique_ptr<char[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<char[]>(bound);
    } catch (const std::bad_alloc&) {
        deflateEnd(&stream);
        throw;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(buffer.get());
    stream.avail_out = static_cast<uInt>(bound);
    const int result = deflate(&stream, task.last ? Z_FINISH : Z_SYNC_FLUSH);
    task.failed = task.last ? result != Z_STREAM_END : (result != Z_OK || stream.avail_in != 0);
    const std::size_t produced = stream.total_out;
    deflateEnd(&stream);
    task.compressed.assign(buffer.get(), produced);
}

// Runs work(i, compressor) for i in [0, count) on up to threads threads, each with a compressor of its own;
// false when any of them ran out of memory (nothing may leave a worker thread as an exception).
template <typename Work>
bool RunParallel(std::size_t count, unsigned threads, Work work)
{
    if (count == 0) {
        return true;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto run = [&]() {
        Compressor compressor;
        for (std::size_t i = next++; i < count && !failed; i = next++) {
            try {
                work(i, compressor);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
    };
    std::vector<std::thread> workers;
    const unsigned extra = static_cast<unsigned>(std::min<std::size_t>(threads, count)) - 1;
    workers.reserve(extra);
    for (unsigned t = 0; t < extra; ++t) {
        // Short of memory a thread may not start (its stack is not there): the work is shared by those
        // that did, and a thread left unjoined would end the program.
        try {
            workers.emplace_back(run);
        } catch (const std::exception&) {  // std::system_error, or std::bad_alloc for its state
            break;
        }
    }
    run();
    for (std::thread& worker : workers) {
        worker.join();
    }
    return !failed;
}

void Put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void Put64(std::string& out, std::uint64_t value)
{
    Put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

// The cores this process may run on: more workers than that only compete for them, each with its own
// allocator arena to fill.
unsigned UsableCores()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// Entries carry the earliest time the format can hold, as office suites write them: the package is the
// same bytes whenever it is written.
constexpr std::uint32_t kDosTime = 0;
constexpr std::uint32_t kDosDate = (1u << 5) | 1u;  // 1980-01-01

}  // namespace

namespace {

// What one batch of entries is packed from: parts are made and deflated a batch at a time and the batch is
// written before the next is made, so only a batch's deflated data is held, not the whole archive's.
constexpr std::size_t kBatchEntries = 512;
constexpr std::size_t kBatchBytes = std::size_t{32} << 20;
constexpr std::size_t kWriteSize = std::size_t{1} << 20;

struct Packer {
    const std::vector<ZipOutput>& entries;
    const ZipSink& sink;
    int level = kSaveCompressionLevel;
    unsigned threads = 1;
    std::uint64_t written = 0;  // bytes handed to the sink so far
    std::string directory;
    std::string header;

    std::string pending;  // small pieces gathered into writes of a useful size

    bool Emit(std::string_view bytes)
    {
        written += bytes.size();
        if (pending.size() + bytes.size() < kWriteSize) {
            pending.append(bytes);
            return true;
        }
        return Flush() && (bytes.size() >= kWriteSize ? sink(bytes) : (pending.append(bytes), true));
    }

    bool Flush()
    {
        const bool ok = pending.empty() || sink(pending);
        pending.clear();
        return ok;
    }

    // Makes, deflates and writes entries [first, last).
    Status Batch(std::size_t first, std::size_t last);
    Status Finish();
};

constexpr std::uint32_t kUtf8Names = 1u << 11;
constexpr std::uint32_t kVersion = 20;
constexpr std::uint32_t kDeflated = 8;

Error SinkFailed()
{
    return Error{ErrorKind::Io, "Arbetsboken kunde inte skrivas."};
}

Status Packer::Batch(std::size_t first, std::size_t last)
{
    const std::size_t count = last - first;
    // Each part is made (when made on demand) and deflated on the worker that picks it up, so a part's text
    // lives only until it is deflated; a large part is cut into slices deflated side by side afterwards.
    std::vector<std::string> produced(count);
    std::vector<std::vector<DeflateTask>> chunks(count);
    std::vector<std::size_t> sizes(count);
    const auto dataOf = [&](std::size_t i) {
        return entries[first + i].produce ? std::string_view(produced[i]) : entries[first + i].data;
    };
    const auto sliceUp = [&](std::size_t i) {
        const std::size_t size = dataOf(i).size();
        sizes[i] = size;
        for (std::size_t offset = 0; offset < size || offset == 0; offset += kDeflateSlice) {
            DeflateTask task;
            task.entry = i;
            task.offset = offset;
            task.length = std::min(kDeflateSlice, size - offset);
            task.last = offset + kDeflateSlice >= size;
            chunks[i].push_back(std::move(task));
            if (size == 0) {
                break;
            }
        }
    };
    const bool made = RunParallel(count, threads, [&](std::size_t i, Compressor& compressor) {
        if (entries[first + i].produce) {
            produced[i] = entries[first + i].produce();
        }
        sliceUp(i);
        if (chunks[i].size() == 1 && sizes[i] <= kMaxZip32) {
            Deflate(chunks[i].front(), dataOf(i), level, compressor);
            std::string().swap(produced[i]);
        }
    });
    if (!made) {
        return PackFailed("minnet räcker inte.", ErrorKind::OutOfMemory);
    }
    std::vector<DeflateTask*> pending;
    for (std::size_t i = 0; i < count; ++i) {
        if (sizes[i] > kMaxZip32) {
            return PackFailed("delen " + std::string(entries[first + i].name) + " är för stor.");
        }
        if (chunks[i].size() > 1) {
            for (DeflateTask& task : chunks[i]) {
                pending.push_back(&task);
            }
        }
    }
    if (!RunParallel(pending.size(), threads, [&](std::size_t t, Compressor& compressor) {
            Deflate(*pending[t], dataOf(pending[t]->entry), level, compressor);
        })) {
        return PackFailed("minnet räcker inte.", ErrorKind::OutOfMemory);
    }

    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        for (const DeflateTask& task : chunks[i]) {
            if (task.failed) {
                return PackFailed("packningen av delen " + std::string(entries[first + i].name) + " misslyckades.");
            }
            crc = static_cast<std::uint32_t>(crc32_combine(crc, task.crc, static_cast<z_off_t>(task.length)));
            compressed += task.compressed.size();
        }
        const std::string_view name = entries[first + i].name;
        // Offsets and sizes are kept to the classic 32-bit fields.
        if (written + 30 + name.size() + compressed > kMaxZip32) {
            return PackFailed("paketet skulle bli större än 4 GB.");
        }
        const auto size = static_cast<std::uint32_t>(sizes[i]);
        const auto offset = static_cast<std::uint32_t>(written);
        const auto put = [&](std::string& to, bool central) {
            Put32(to, central ? 0x02014b50u : 0x04034b50u);
            if (central) {
                Put16(to, kVersion);
            }
            Put16(to, kVersion);
            Put16(to, kUtf8Names);
            Put16(to, kDeflated);
            Put16(to, kDosTime);
            Put16(to, kDosDate);
            Put32(to, crc);
            Put32(to, static_cast<std::uint32_t>(compressed));
            Put32(to, size);
            Put16(to, static_cast<std::uint32_t>(name.size()));
            Put16(to, 0);  // extra field
            if (central) {
                Put16(to, 0);  // comment
                Put16(to, 0);  // disk
                Put16(to, 0);  // internal attributes
                Put32(to, 0);  // external attributes
                Put32(to, offset);
            }
            to.append(name);
        };
        header.clear();
        put(header, false);
        if (!Emit(header)) {
            return SinkFailed();
        }
        for (DeflateTask& task : chunks[i]) {
            if (!Emit(task.compressed)) {
                return SinkFailed();
            }
            std::string().swap(task.compressed);
        }
        put(directory, true);
    }
    return {};
}

Status Packer::Finish()
{
    if (written + directory.size() + 98 > kMaxZip32) {
        return PackFailed("paketet skulle bli större än 4 GB.");
    }
    const auto directoryOffset = static_cast<std::uint32_t>(written);
    std::string out = std::move(directory);
    // A generated workbook of many pages has more parts than the classic end record counts: their number
    // then stands in the Zip64 end record, and the classic one says to look there.
    const std::uint64_t directorySize = out.size();
    const bool zip64 = entries.size() >= kMaxZip32Entries;  // 0xFFFF itself says "look there"
    if (zip64) {
        constexpr std::uint32_t kZip64Version = 45;
        constexpr std::uint64_t kZip64RecordRest = 44;  // the record's size after its size field
        const std::uint64_t recordOffset = written + out.size();
        Put32(out, 0x06064b50u);
        Put64(out, kZip64RecordRest);
        Put16(out, kZip64Version);
        Put16(out, kZip64Version);
        Put32(out, 0);  // this disk
        Put32(out, 0);  // the disk the directory starts on
        Put64(out, entries.size());
        Put64(out, entries.size());
        Put64(out, directorySize);
        Put64(out, directoryOffset);
        Put32(out, 0x07064b50u);  // the locator of the record above
        Put32(out, 0);
        Put64(out, recordOffset);
        Put32(out, 1);  // disks in all
    }
    const auto classicCount = static_cast<std::uint32_t>(zip64 ? kMaxZip32Entries : entries.size());
    Put32(out, 0x06054b50u);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, classicCount);
    Put16(out, classicCount);
    Put32(out, static_cast<std::uint32_t>(directorySize));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return Emit(out) && Flush() ? Status{} : SinkFailed();
}

}  // namespace

Status WriteZip(const std::vector<ZipOutput>& entries, const ZipSink& sink, int level)
{
    Packer packer{entries, sink, level, std::min(kMaxPackThreads, UsableCores()), 0, {}, {}, {}};
    std::size_t namesTotal = 0;
    for (const ZipOutput& entry : entries) {
        namesTotal += entry.name.size();
    }
    packer.directory.reserve(entries.size() * 46 + namesTotal);
    for (std::size_t first = 0; first < entries.size();) {
        // A batch ends after so many entries or, counting the parts whose size is known, so many bytes.
        std::size_t last = first;
        std::size_t bytes = 0;
        while (last < entries.size() && last - first < kBatchEntries && (bytes < kBatchBytes || last == first)) {
            bytes += entries[last].data.size();
            ++last;
        }
        if (auto status = packer.Batch(first, last); !status) {
            return status;
        }
        first = last;
    }
    return packer.Finish();
}

Result<std::string> WriteZip(const std::vector<ZipOutput>& entries, int level)
{
    std::string out;
    auto status = WriteZip(
        entries,
        [&](std::string_view piece) {
            out.append(piece);
            return true;
        },
        level);
    if (!status) {
        return status.GetError();
    }
    return out;
}

}  // namespace fyllark::workbook
