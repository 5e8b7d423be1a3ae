#include "workbook/ZipPackage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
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
// one entry at a time on one thread. With several cores a large entry is deflated in independent slices on
// several threads; a slice ends with a sync flush, so the slices of an entry joined in order are one valid
// deflate stream. With one core there is nothing to gain from slices, and every part is deflated whole, but for
// a large part made in segments: each segment is a slice, so that the part is never held whole.
constexpr std::size_t kDeflateSlice = std::size_t{256} << 10;
// zlib, which makes the slices, takes about two and a half times as long as libdeflate does for a whole part:
// only a part of several slices, deflated side by side, is done sooner in slices.
constexpr std::size_t kMinSlicedPart = std::size_t{1} << 20;
constexpr unsigned kMaxPackThreads = 16;
constexpr std::uint64_t kMaxZip32 = 0xFFFFFFFFu;
constexpr std::size_t kMaxZip32Entries = 0xFFFF;

Error PackFailed(const std::string& why, ErrorKind kind = ErrorKind::Io)
{
    return Error{kind, "Arbetsboken kunde inte packas: " + why};
}

// The engine's own message for memory running out, whatever ran out of it.
Error OutOfMemoryWhilePacking()
{
    return Error{ErrorKind::OutOfMemory, "Minnet räcker inte till den här arbetsboken."};
}

// zlib's raw-deflate window range and the lookahead it keeps free at the end of its window.
constexpr int kMinWindowBits = 9;
constexpr int kMaxMemLevel = 8;
constexpr std::size_t kMinLookahead = 262;
// The recurring starts a Deflater keeps, and the sizes of those worth keeping.
constexpr std::size_t kMaxHeads = 4;
constexpr std::size_t kMinHead = 512;
constexpr std::size_t kMaxHead = std::size_t{64} << 10;
// A recurring end shorter than this costs less deflated with the rest than joined to it.
constexpr std::size_t kMinTail = 256;

// A raw deflate stream begun with zlib. Throws std::bad_alloc when zlib's tables could not be had (memory ran
// out, as anywhere else); false for any other refusal.
bool BeginRawDeflate(z_stream& stream, int level, int windowBits = MAX_WBITS, int memLevel = kMaxMemLevel)
{
    const int made = deflateInit2(&stream, level, Z_DEFLATED, -windowBits, memLevel, Z_DEFAULT_STRATEGY);
    if (made == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    return made == Z_OK;
}
// The largest deflate scratch buffer a Deflater keeps for its next part.
constexpr std::size_t kKeptScratch = std::size_t{256} << 10;

// --- Small parts ---
// A small part (a page's relationships) costs libdeflate several microseconds whatever its size: it builds its
// codes and clears its match finder for every part. Such a part's start, up to the quote that opens its last
// attribute value, is mostly the same in every copy of it: that start is deflated once with zlib, and the rest,
// a few dozen bytes, is coded with the fixed codes, its matches found in the start too. What a part becomes
// depends on its bytes alone, not on the parts deflated before it.
constexpr std::size_t kMaxSmallPart = std::size_t{2} << 10;
constexpr std::size_t kMinSmallHead = 64;
constexpr std::size_t kMaxSmallRest = 128;
constexpr std::size_t kMaxSmallHeads = 8;
constexpr unsigned kSmallHashBits = 8;
constexpr int kMaxMatchTries = 16;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;

// Where a small part's start ends; 0 when the part is not one to code this way.
std::size_t SmallHeadEnd(std::string_view data)
{
    if (data.size() > kMaxSmallPart) {
        return 0;
    }
    const std::size_t quote = data.rfind("=\"");
    if (quote == std::string_view::npos) {
        return 0;
    }
    const std::size_t end = quote + 2;
    return end >= kMinSmallHead && data.size() - end <= kMaxSmallRest ? end : 0;
}

unsigned SmallHash(const char* at)
{
    const auto byte = [at](int i) { return std::uint32_t{static_cast<unsigned char>(at[i])}; };
    return ((byte(0) << 16 | byte(1) << 8 | byte(2)) * 2654435761U) >> (32 - kSmallHashBits);
}

// The fixed literal/length codes (RFC 1951, 3.2.6), their bits reversed for writing least significant first.
struct FixedCode {
    std::uint16_t bits = 0;
    std::uint8_t length = 0;
};

constexpr std::uint16_t Reversed(std::uint32_t code, unsigned length)
{
    std::uint32_t out = 0;
    for (unsigned i = 0; i < length; ++i) {
        out = (out << 1) | ((code >> i) & 1U);
    }
    return static_cast<std::uint16_t>(out);
}

constexpr std::array<FixedCode, 288> MakeFixedCodes()
{
    std::array<FixedCode, 288> codes{};
    for (std::uint32_t symbol = 0; symbol < 288; ++symbol) {
        std::uint32_t code = 0;
        unsigned length = 0;
        if (symbol < 144) {
            code = 0x30 + symbol;
            length = 8;
        } else if (symbol < 256) {
            code = 0x190 + (symbol - 144);
            length = 9;
        } else if (symbol < 280) {
            code = symbol - 256;
            length = 7;
        } else {
            code = 0xC0 + (symbol - 280);
            length = 8;
        }
        codes[symbol] = FixedCode{Reversed(code, length), static_cast<std::uint8_t>(length)};
    }
    return codes;
}

constexpr std::array<FixedCode, 288> kFixedCodes = MakeFixedCodes();
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Bits appended to a string, least significant first.
class BitWriter {
public:
    // pending: how many low bits of out's last byte are already written; the writer goes on after them.
    BitWriter(std::string& out, unsigned pending) : m_out(out)
    {
        if (pending > 0 && !out.empty()) {
            m_bits = static_cast<unsigned char>(out.back()) & ((1U << pending) - 1);
            m_count = pending;
            out.pop_back();
        }
    }
    void Put(std::uint32_t value, unsigned count)
    {
        m_bits |= std::uint64_t{value} << m_count;
        m_count += count;
        while (m_count >= 8) {
            m_out.push_back(static_cast<char>(m_bits & 0xFFU));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    void PutFixed(std::size_t symbol) { Put(kFixedCodes[symbol].bits, kFixedCodes[symbol].length); }
    void Finish()
    {
        if (m_count > 0) {
            m_out.push_back(static_cast<char>(m_bits & 0xFFU));
        }
    }

private:
    std::string& m_out;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
};

// A small part's start: zlib's blocks for it, which end inside their last byte; and where each three-byte sequence
// of it occurs, for finding matches.
struct SmallHead {
    std::string text;
    std::string deflated;
    unsigned pendingBits = 0;  // the bits of deflated's last byte that the blocks take; 0: all of them
    bool usable = false;       // false when zlib could not make it, or what it made did not inflate back
    std::uint64_t used = 0;    // when a part last had it
    std::array<std::int16_t, std::size_t{1} << kSmallHashBits> last{};  // latest position of each hash; -1: none
    std::vector<std::int16_t> previous;                                 // the position before with the same hash
};

bool DeflateSmallHead(SmallHead& head)
{
    z_stream stream{};
    if (!BeginRawDeflate(stream, Z_BEST_COMPRESSION)) {
        return false;
    }
    head.deflated.assign(deflateBound(&stream, static_cast<uLong>(head.text.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(head.text.data());
    stream.avail_in = static_cast<uInt>(head.text.size());
    stream.next_out = reinterpret_cast<Bytef*>(head.deflated.data());
    stream.avail_out = static_cast<uInt>(head.deflated.size());
    const int result = deflate(&stream, Z_PARTIAL_FLUSH);
    unsigned pending = 0;
    int bits = 0;
    const bool ok = result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0 &&
                    deflatePending(&stream, &pending, &bits) == Z_OK && pending == 0 && bits >= 0 && bits < 8;
    head.deflated.resize(stream.total_out);
    deflateEnd(&stream);
    // A partial flush ends the blocks with an empty fixed-code block (3 bits of header, 7 of end code), which
    // leaves the stream on a bit zlib tells: that block is taken off again, and the rest's block follows the
    // blocks before it directly.
    constexpr std::size_t kEmptyBlockBits = 10;
    const std::size_t total = 8 * head.deflated.size() + static_cast<std::size_t>(bits);
    if (!ok || total < kEmptyBlockBits) {
        return false;
    }
    const std::size_t end = total - kEmptyBlockBits;
    head.deflated.resize((end + 7) / 8);
    head.pendingBits = static_cast<unsigned>(end % 8);
    if (head.pendingBits > 0) {
        head.deflated.back() =
            static_cast<char>(static_cast<unsigned char>(head.deflated.back()) & ((1U << head.pendingBits) - 1));
    }
    return true;
}

// The rest of a part after its start, as the part's last block: fixed codes, matches found greedily in the start
// and in the rest before them.
void CodeSmallRest(std::string_view data, const SmallHead& head, std::string& out)
{
    const std::size_t start = head.text.size();
    BitWriter writer(out, head.pendingBits);
    writer.Put(1, 1);  // the last block
    writer.Put(1, 2);  // fixed codes
    std::array<std::int16_t, std::size_t{1} << kSmallHashBits> last{};
    last.fill(-1);
    std::array<std::int16_t, kMaxSmallRest> previous{};
    const auto index = [&](std::size_t at) {
        if (at + kMinMatch <= data.size()) {
            const unsigned hash = SmallHash(data.data() + at);
            previous[at - start] = last[hash];
            last[hash] = static_cast<std::int16_t>(at);
        }
    };
    std::size_t at = start;
    while (at < data.size()) {
        std::size_t bestLength = 0;
        std::size_t bestDistance = 0;
        if (at + kMinMatch <= data.size()) {
            const unsigned hash = SmallHash(data.data() + at);
            const std::size_t most = std::min(kMaxMatch, data.size() - at);
            int tries = kMaxMatchTries;
            const auto consider = [&](std::size_t from) {
                std::size_t length = 0;
                while (length < most && data[from + length] == data[at + length]) {
                    ++length;
                }
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = at - from;
                }
            };
            for (int from = last[hash]; from >= 0 && tries-- > 0;
                 from = previous[static_cast<std::size_t>(from) - start]) {
                consider(static_cast<std::size_t>(from));
            }
            for (int from = head.last[hash]; from >= 0 && tries-- > 0;
                 from = head.previous[static_cast<std::size_t>(from)]) {
                consider(static_cast<std::size_t>(from));
            }
        }
        if (bestLength < kMinMatch) {
            writer.PutFixed(static_cast<unsigned char>(data[at]));
            index(at);
            ++at;
            continue;
        }
        std::size_t code = kLengthBase.size() - 1;
        while (kLengthBase[code] > bestLength) {
            --code;
        }
        writer.PutFixed(257 + code);
        writer.Put(static_cast<std::uint32_t>(bestLength - kLengthBase[code]), kLengthExtra[code]);
        code = kDistanceBase.size() - 1;
        while (kDistanceBase[code] > bestDistance) {
            --code;
        }
        writer.Put(Reversed(static_cast<std::uint32_t>(code), 5), 5);
        writer.Put(static_cast<std::uint32_t>(bestDistance - kDistanceBase[code]), kDistanceExtra[code]);
        for (std::size_t k = 0; k < bestLength; ++k) {
            index(at + k);
        }
        at += bestLength;
    }
    writer.PutFixed(256);  // end of block
    writer.Finish();
}

// The starts of small parts met so far, the latest last.
class SmallHeads {
public:
    // The part as its start's blocks and its rest coded with fixed codes; false when it is not a small part with
    // a start worth keeping, and then out is left as it was.
    bool Deflate(std::string_view data, std::string& out)
    {
        const std::size_t end = SmallHeadEnd(data);
        if (end == 0) {
            return false;
        }
        const std::string_view start = data.substr(0, end);
        auto found =
            std::find_if(m_heads.begin(), m_heads.end(), [&](const SmallHead& kept) { return kept.text == start; });
        const bool made = found == m_heads.end();
        if (made) {
            found = Make(start);
        }
        found->used = ++m_clock;
        if (!found->usable) {
            return false;
        }
        std::string coded;
        coded.reserve(found->deflated.size() + 2 * (data.size() - end) + 8);
        coded = found->deflated;
        CodeSmallRest(data, *found, coded);
        if (made && !InflatesTo(coded, data)) {
            // Not what zlib was taken to leave after its flush: the parts with this start are deflated whole.
            found->usable = false;
            return false;
        }
        out = std::move(coded);
        return true;
    }

private:
    std::vector<SmallHead>::iterator Make(std::string_view start)
    {
        if (m_heads.size() >= kMaxSmallHeads) {
            // The start used longest ago makes room: starts met once (parts that differ early) pass through.
            m_heads.erase(std::min_element(m_heads.begin(), m_heads.end(),
                                           [](const SmallHead& a, const SmallHead& b) { return a.used < b.used; }));
        }
        SmallHead& head = m_heads.emplace_back();
        head.text.assign(start);
        head.usable = DeflateSmallHead(head);
        head.last.fill(-1);
        head.previous.assign(start.size(), -1);
        for (std::size_t at = 0; at + kMinMatch <= start.size(); ++at) {
            const unsigned hash = SmallHash(start.data() + at);
            head.previous[at] = head.last[hash];
            head.last[hash] = static_cast<std::int16_t>(at);
        }
        return m_heads.end() - 1;
    }

    bool InflatesTo(const std::string& deflated, std::string_view data)
    {
        if (!m_decompressor) {
            m_decompressor.reset(libdeflate_alloc_decompressor());
            if (!m_decompressor) {
                throw std::bad_alloc();
            }
        }
        std::string back(data.size(), '\0');
        std::size_t inflated = 0;
        const libdeflate_result result = libdeflate_deflate_decompress(
            m_decompressor.get(), deflated.data(), deflated.size(), back.data(), back.size(), &inflated);
        return result == LIBDEFLATE_SUCCESS && inflated == data.size() && back == data;
    }

    struct DecompressorFree {
        void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
    };
    std::vector<SmallHead> m_heads;
    std::uint64_t m_clock = 0;
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> m_decompressor;
};

}  // namespace

namespace {
// A start of a part deflated with zlib, which can end it with a sync flush: on a byte, not the last block,
// so that another raw deflate stream can follow it. Made once for many parts, it is packed as tight as zlib
// can. With finish, a whole stream instead (the recurring end of parts).
std::string DeflateHead(std::string_view head, bool finish = false)
{
    z_stream stream{};
    if (!BeginRawDeflate(stream, Z_BEST_COMPRESSION)) {
        return {};
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(head.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(head.data()));
    stream.avail_in = static_cast<uInt>(head.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, finish ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = (finish ? result == Z_STREAM_END : result == Z_OK) && stream.avail_in == 0;
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return ok ? out : std::string();
}

// Bits read least significant first, from a 64-bit buffer filled up to eight bytes at a time.
class BitReader {
public:
    explicit BitReader(std::string_view bytes) : m_bytes(bytes) {}
    // The next count (at most 32) bits, or nothing past the end.
    std::optional<std::uint32_t> Peek(unsigned count)
    {
        if (m_count < count) {
            Fill();
            if (m_count < count) {
                return std::nullopt;
            }
        }
        return static_cast<std::uint32_t>(m_bits & ((std::uint64_t{1} << count) - 1));
    }
    void Skip(unsigned count)
    {
        m_bits >>= count;
        m_count -= count;
    }
    std::optional<std::uint32_t> Read(unsigned count)
    {
        auto value = Peek(count);
        if (value) {
            Skip(count);
        }
        return value;
    }

private:
    void Fill()
    {
        if (m_next + 8 <= m_bytes.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, m_bytes.data() + m_next, sizeof word);
            if constexpr (std::endian::native == std::endian::big) {
                word = ByteSwapped(word);
            }
            const unsigned take = (64 - m_count) / 8;  // whole bytes that fit
            m_bits |= (take == 8 ? word : word & ((std::uint64_t{1} << (8 * take)) - 1)) << m_count;
            m_next += take;
            m_count += 8 * take;
            return;
        }
        while (m_count <= 56 && m_next < m_bytes.size()) {
            m_bits |= std::uint64_t{static_cast<unsigned char>(m_bytes[m_next++])} << m_count;
            m_count += 8;
        }
    }
    static std::uint64_t ByteSwapped(std::uint64_t word)
    {
        std::uint64_t out = 0;
        for (int i = 0; i < 8; ++i) {
            out = (out << 8) | ((word >> (8 * i)) & 0xFFU);
        }
        return out;
    }

    std::string_view m_bytes;
    std::size_t m_next = 0;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
};

// Where a stream that is one last block with codes of its own (as libdeflate and zlib make of a part of a few
// dozen kilobytes) ends, in bits; 0 when it is not such a block, or its end cannot be told from its bits. The
// end-of-block code is read from the block's header: after it come only the zero bits that fill the last byte,
// so the stream's last set bit is that code's last set bit.
std::size_t EndOfOnlyBlock(std::string_view stream)
{
    BitReader reader(stream);
    const auto final = reader.Read(1);
    const auto type = reader.Read(2);
    const auto literals = reader.Read(5);
    const auto distances = reader.Read(5);
    const auto lengthCodes = reader.Read(4);
    if (!final || *final != 1 || !type || *type != 2 || !literals || !distances || !lengthCodes) {
        return 0;
    }
    // The code lengths' own code (RFC 1951, 3.2.7), looked up by its next seven bits.
    constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    constexpr unsigned kMaxPrecode = 7;
    std::array<std::uint8_t, 19> precodeLengths{};
    std::array<std::uint16_t, 8> counts{};
    for (std::uint32_t i = 0; i < *lengthCodes + 4; ++i) {
        const auto length = reader.Read(3);
        if (!length) {
            return 0;
        }
        precodeLengths[kOrder[i]] = static_cast<std::uint8_t>(*length);
        ++counts[*length];
    }
    counts[0] = 0;
    std::array<std::uint32_t, 8> next{};
    for (unsigned length = 1; length < next.size(); ++length) {
        next[length] = (next[length - 1] + counts[length - 1]) << 1;
    }
    std::array<std::uint16_t, std::size_t{1} << kMaxPrecode> table{};  // symbol + 1, and its length above
    for (std::uint32_t symbol = 0; symbol < precodeLengths.size(); ++symbol) {
        const unsigned length = precodeLengths[symbol];
        if (length == 0) {
            continue;
        }
        if (next[length] >= (std::uint32_t{1} << length)) {
            return 0;  // an oversubscribed code
        }
        const std::uint32_t code = Reversed(next[length]++, length);
        for (std::uint32_t fill = code; fill < table.size(); fill += std::uint32_t{1} << length) {
            table[fill] = static_cast<std::uint16_t>((symbol + 1) | (length << 8));
        }
    }
    // The literal/length code's lengths: only they tell the end-of-block code.
    const std::uint32_t literalCount = *literals + 257;
    std::array<std::uint8_t, 288 + 138> lengths{};  // room for a repeat that runs past the last
    std::uint32_t filled = 0;
    while (filled < literalCount) {
        const auto bits = reader.Peek(kMaxPrecode);
        if (!bits) {
            return 0;  // near its end seven bits may pass a stream, but no header is so short
        }
        const std::uint16_t entry = table[*bits];
        if (entry == 0) {
            return 0;
        }
        reader.Skip(entry >> 8);
        const unsigned symbol = (entry & 0xFFU) - 1;
        if (symbol < 16) {
            lengths[filled++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        const unsigned extraBits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
        const auto extra = reader.Read(extraBits);
        if (!extra || (symbol == 16 && filled == 0)) {
            return 0;
        }
        const std::uint32_t repeat = (symbol == 16 ? 3 : symbol == 17 ? 3 : 11) + *extra;
        const std::uint8_t value = symbol == 16 ? lengths[filled - 1] : 0;
        std::fill_n(lengths.begin() + filled, repeat, value);
        filled += repeat;
    }
    const unsigned endLength = lengths[256];
    if (endLength == 0) {
        return 0;
    }
    // Its canonical code: each shorter code takes 2^(difference) of the codes of its length before it, and each
    // symbol below it of its length one.
    std::array<std::uint32_t, 16> weight{};
    for (unsigned length = 1; length < endLength; ++length) {
        weight[length] = std::uint32_t{1} << (endLength - length);
    }
    std::uint32_t code = 0;
    for (std::uint32_t symbol = 0; symbol < literalCount; ++symbol) {
        code += weight[lengths[symbol]];
    }
    for (std::uint32_t symbol = 0; symbol < 256; ++symbol) {
        code += lengths[symbol] == endLength ? 1 : 0;
    }
    // The code is written from its most significant bit: its lowest set bit is the last set bit it writes.
    if (code == 0 || code >= (std::uint32_t{1} << endLength)) {
        return 0;
    }
    std::size_t last = stream.size();
    while (last > 0 && stream[last - 1] == 0) {
        --last;
    }
    if (last == 0) {
        return 0;
    }
    const auto lastByte = static_cast<unsigned char>(stream[last - 1]);
    const std::size_t lastSet = 8 * (last - 1) + static_cast<std::size_t>(std::bit_width(lastByte)) - 1;
    const std::size_t end = lastSet + 1 + static_cast<std::size_t>(std::countr_zero(code));
    if (end < endLength || (end + 7) / 8 != stream.size()) {
        return 0;
    }
    // The end-of-block code itself is where it was taken to be.
    for (unsigned i = 0; i < endLength; ++i) {
        const std::size_t at = end - endLength + i;
        const unsigned bit = (static_cast<unsigned char>(stream[at / 8]) >> (at % 8)) & 1U;
        if (bit != ((code >> (endLength - 1 - i)) & 1U)) {
            return 0;
        }
    }
    return end;
}

// The recurring end of parts: its bits as one last block, made once, for each of the eight places in a byte a
// block can start at.
struct Tail {
    std::string text;
    std::array<std::string, 8> shifted;  // the low `shift` bits of the first byte left zero, to be filled in
};

bool MakeTail(Tail& tail)
{
    const std::string stream = DeflateHead(tail.text, true);
    const std::size_t bits = EndOfOnlyBlock(stream);
    if (bits == 0) {
        return false;
    }
    for (unsigned shift = 0; shift < 8; ++shift) {
        std::string& out = tail.shifted[shift];
        out.assign(shift > 0 ? 1 : 0, '\0');
        BitWriter writer(out, shift);
        for (std::size_t at = 0; at < bits; at += 8) {
            const auto count = static_cast<unsigned>(std::min<std::size_t>(8, bits - at));
            writer.Put(static_cast<unsigned char>(stream[at / 8]) & ((1U << count) - 1), count);
        }
        writer.Finish();
    }
    return true;
}

}  // namespace

// libdeflate compresses whole buffers about twice as fast as zlib at the same ratio.
struct Deflater::Handle {
    libdeflate_compressor* compressor = nullptr;
    std::string scratch;  // kept from part to part, so that its pages are not faulted in again for each
    // Recurring starts of parts and their deflated bytes, the latest last.
    struct Head {
        std::string text;
        std::string deflated;
    };
    std::vector<Head> heads;
    // Recurring ends of parts, the latest last; one whose block could not be made is kept unusable.
    struct KeptTail {
        Tail tail;
        bool usable = false;
    };
    std::vector<KeptTail> tails;
    SmallHeads small;
    ~Handle() { libdeflate_free_compressor(compressor); }
};

Deflater::Deflater(int level) : m_level(level)
{
}

Deflater::~Deflater() = default;

Result<DeflatedPart> Deflater::Deflate(std::string_view data)
{
    if (data.size() > kMaxZip32) {
        return PackFailed("en del är större än 4 GB.");
    }
    if (!m_handle) {
        m_handle = std::make_unique<Handle>();
    }
    Handle& handle = *m_handle;
    DeflatedPart part;
    part.size = data.size();
    part.crc = libdeflate_crc32(0, data.data(), data.size());
    if (m_level > 0 && handle.small.Deflate(data, part.bytes)) {
        return part;
    }
    if (handle.compressor == nullptr) {
        handle.compressor = libdeflate_alloc_compressor(m_level);
        if (handle.compressor == nullptr) {
            throw std::bad_alloc();
        }
    }
    // Deflated into a scratch buffer and kept at its own size: the bound is far more than XML needs. The
    // buffer of a part the size of a page's sheet is kept for the next; a larger one is given back.
    const std::size_t bound = libdeflate_deflate_compress_bound(handle.compressor, data.size());
    std::unique_ptr<char[]> large;
    char* buffer = nullptr;
    if (bound <= kKeptScratch) {
        if (handle.scratch.size() < bound) {
            handle.scratch.resize(bound);
        }
        buffer = handle.scratch.data();
    } else {
        large = std::make_unique_for_overwrite<char[]>(bound);
        buffer = large.get();
    }
    const std::size_t produced =
        libdeflate_deflate_compress(handle.compressor, data.data(), data.size(), buffer, bound);
    if (produced == 0) {
        return PackFailed("en del kunde inte packas.");
    }
    part.bytes.assign(buffer, produced);
    return part;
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

Result<DeflatedPart> Deflater::Deflate(std::string_view data, std::size_t head)
{
    return Deflate(data, head, data.size());
}

Result<DeflatedPart> Deflater::DeflateWithin(std::string_view data, std::string_view headEnd,
                                             std::string_view tailStart)
{
    if (!m_handle) {
        m_handle = std::make_unique<Handle>();
    }
    // A part that begins with a start kept has its headEnd first where that start ends, and one that ends with an
    // end kept its last tailStart where that end begins: found so without searching the part.
    std::size_t head = 0;
    if (!headEnd.empty()) {
        const auto kept = std::find_if(m_handle->heads.begin(), m_handle->heads.end(), [&](const Handle::Head& h) {
            return data.starts_with(h.text) && h.text.ends_with(headEnd);
        });
        if (kept != m_handle->heads.end()) {
            head = kept->text.size();
        } else if (const std::size_t at = data.find(headEnd); at != std::string_view::npos) {
            head = at + headEnd.size();
        }
    }
    std::size_t tail = data.size();
    if (!tailStart.empty()) {
        const auto kept = std::find_if(m_handle->tails.begin(), m_handle->tails.end(), [&](const Handle::KeptTail& t) {
            return data.ends_with(t.tail.text) && t.tail.text.starts_with(tailStart);
        });
        if (kept != m_handle->tails.end()) {
            tail = data.size() - kept->tail.text.size();
        } else if (const std::size_t at = data.rfind(tailStart); at != std::string_view::npos) {
            tail = at;
        }
        if (tail < head) {
            tail = data.size();
        }
    }
    return Deflate(data, head, tail);
}

Result<DeflatedPart> Deflater::Deflate(std::string_view data, std::size_t head, std::size_t tail)
{
    if (head < kMinHead || head > kMaxHead || head * 2 > data.size()) {
        return Deflate(data);
    }
    if (!m_handle) {
        m_handle = std::make_unique<Handle>();
    }
    std::vector<Handle::Head>& heads = m_handle->heads;
    const std::string_view start = data.substr(0, head);
    auto found = std::find_if(heads.begin(), heads.end(), [&](const Handle::Head& kept) { return kept.text == start; });
    if (found == heads.end()) {
        std::string deflated = DeflateHead(start);
        if (deflated.empty()) {
            return Deflate(data);
        }
        if (heads.size() >= kMaxHeads) {
            heads.erase(heads.begin());
        }
        heads.push_back(Handle::Head{std::string(start), std::move(deflated)});
        found = heads.end() - 1;
    }
    const std::string& headBytes = found->deflated;
    const Tail* end = nullptr;
    if (tail > head && tail < data.size() && data.size() - tail >= kMinTail && data.size() - tail <= kMaxHead) {
        std::vector<Handle::KeptTail>& tails = m_handle->tails;
        const std::string_view text = data.substr(tail);
        auto kept =
            std::find_if(tails.begin(), tails.end(), [&](const Handle::KeptTail& t) { return t.tail.text == text; });
        if (kept == tails.end()) {
            if (tails.size() >= kMaxHeads) {
                tails.erase(tails.begin());
            }
            Handle::KeptTail made;
            made.tail.text.assign(text);
            made.usable = MakeTail(made.tail);
            tails.push_back(std::move(made));
            kept = tails.end() - 1;
        }
        if (kept->usable) {
            end = &kept->tail;
        }
    }
    if (end != nullptr) {
        auto middle = Deflate(data.substr(head, tail - head));
        if (!middle) {
            return middle;
        }
        const std::string& bytes = middle.Value().bytes;
        if (const std::size_t bits = EndOfOnlyBlock(bytes); bits != 0) {
            DeflatedPart part;
            part.size = data.size();
            part.crc = libdeflate_crc32(0, data.data(), data.size());
            const unsigned shift = bits % 8;
            const std::string& endBytes = end->shifted[shift];
            part.bytes.reserve(headBytes.size() + (bits + 7) / 8 + endBytes.size());
            part.bytes.append(headBytes);
            const std::size_t first = part.bytes.size();
            part.bytes.append(bytes, 0, (bits + 7) / 8);
            // The block between is no longer the last; the end's block begins where it ends.
            part.bytes[first] = static_cast<char>(static_cast<unsigned char>(part.bytes[first]) & 0xFEU);
            if (shift > 0) {
                part.bytes.back() = static_cast<char>(static_cast<unsigned char>(part.bytes.back()) |
                                                      static_cast<unsigned char>(endBytes.front()));
                part.bytes.append(endBytes, 1);
            } else {
                part.bytes.append(endBytes);
            }
            return part;
        }
        // Not one block whose end its bits tell: the bytes between are deflated with the end.
    }
    auto rest = Deflate(data.substr(head));
    if (!rest) {
        return rest;
    }
    DeflatedPart part;
    part.size = data.size();
    part.crc = static_cast<std::uint32_t>(crc32_combine(libdeflate_crc32(0, start.data(), start.size()),
                                                        rest.Value().crc, static_cast<z_off_t>(rest.Value().size)));
    part.bytes.reserve(headBytes.size() + rest.Value().bytes.size());
    part.bytes.append(headBytes).append(rest.Value().bytes);
    return part;
}

Result<const DeflatedPart*> PendingPart::Wait()
{
    if (!Finished() && m_owner != nullptr) {
        m_owner->Wake();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this]() { return m_finished; });
    if (m_outOfMemory && m_produce) {
        // Memory ran out on the other thread (its stack and allocator arena take their own): made again here.
        lock.unlock();
        Deflater deflater;
        BackgroundDeflater::Finish(*this, deflater);
        lock.lock();
    }
    if (m_outOfMemory) {
        throw std::bad_alloc();
    }
    if (m_error) {
        return *m_error;
    }
    return &m_part;
}

Result<DeflatedPart> PendingPart::Take()
{
    auto part = Wait();
    if (!part) {
        return part.GetError();
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::move(m_part);
}

bool PendingPart::Finished()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

BackgroundDeflater::BackgroundDeflater(unsigned threads, std::function<bool()> threadStarts)
    : m_wanted(threads == 0 ? std::min(kMaxThreads, UsableCores() - 1) : threads),
      m_threadStarts(std::move(threadStarts))
{
}

BackgroundDeflater::~BackgroundDeflater()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void BackgroundDeflater::Finish(PendingPart& part, Deflater& deflater)
{
    bool outOfMemory = false;
    std::optional<Error> error;
    DeflatedPart done;
    try {
        const std::string data = part.m_produce();
        auto deflated = deflater.DeflateWithin(data, part.m_headEnd, part.m_tailStart);
        if (deflated) {
            done = std::move(deflated).Value();
        } else {
            error = deflated.GetError();
        }
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const std::exception& fault) {
        // Nothing may leave this thread: a message that cannot be made is memory that ran out.
        try {
            error = Error{ErrorKind::Corrupt, std::string("En del kunde inte göras (") + fault.what() + ")."};
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    } catch (...) {
        try {
            error = Error{ErrorKind::Corrupt, "En del kunde inte göras."};
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(part.m_mutex);
        part.m_part = std::move(done);
        part.m_error = std::move(error);
        part.m_outOfMemory = outOfMemory;
        // Kept when memory ran out, so that the part can be made again on the thread that waits for it.
        if (!outOfMemory) {
            part.m_produce = nullptr;
        }
        part.m_finished = true;
    }
    part.m_done.notify_all();
}

void BackgroundDeflater::Wake()
{
    m_queued.notify_all();
}

void BackgroundDeflater::Work()
{
    Deflater deflater;
    for (;;) {
        std::shared_ptr<PendingPart> part;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_queued.wait(lock, [this]() { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) {
                return;
            }
            part = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Finish(*part, deflater);
    }
}

std::shared_ptr<PendingPart> BackgroundDeflater::Deflate(std::function<std::string()> produce, std::string_view headEnd,
                                                         std::string_view tailStart)
{
    auto part = std::make_shared<PendingPart>();
    part->m_produce = std::move(produce);
    part->m_headEnd = headEnd;
    part->m_tailStart = tailStart;
    // Threads are started with the first part; one that cannot start (short of memory) leaves the work to
    // those that did, or to this thread.
    while (m_threads.size() < m_wanted) {
        if (m_threadStarts && !m_threadStarts()) {
            m_wanted = static_cast<unsigned>(m_threads.size());
            break;
        }
        try {
            m_threads.emplace_back([this]() { Work(); });
        } catch (const std::exception&) {  // std::system_error, or std::bad_alloc for its state
            m_wanted = static_cast<unsigned>(m_threads.size());
        }
    }
    if (m_threads.empty()) {
        Finish(*part, m_inline);
        return part;
    }
    part->m_owner = this;
    std::size_t queued = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(part);
        queued = m_queue.size();
    }
    if (queued >= kWakeEvery) {
        m_queued.notify_one();
    }
    return part;
}

Result<std::string> Inflate(const DeflatedPart& part)
{
    struct Decompressor {
        libdeflate_decompressor* handle = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(handle); }
    } decompressor;
    if (decompressor.handle == nullptr) {
        throw std::bad_alloc();
    }
    std::string out;
    out.resize(static_cast<std::size_t>(part.size));
    std::size_t inflated = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor.handle, part.bytes.data(), part.bytes.size(), out.data(), out.size(), &inflated);
    if (result != LIBDEFLATE_SUCCESS || inflated != out.size() ||
        libdeflate_crc32(0, out.data(), out.size()) != part.crc) {
        return Error{ErrorKind::Corrupt, "En packad del i minnet är skadad."};
    }
    return out;
}

namespace {

struct DeflateTask {
    std::size_t entry = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    bool last = false;
    std::string compressed;
    std::uint32_t crc = 0;
    bool failed = false;
    // Set when the entry's bytes were deflated before (a part held deflated, or the same bytes as an earlier
    // part): compressed is then unused.
    const std::string* ready = nullptr;
    std::size_t segment = 0;  // of a part made in segments: the one this slice is, made with it

    const std::string& Bytes() const { return ready != nullptr ? *ready : compressed; }
};

// A slice of a part deflated with zlib, which can end a stream part-way with a sync flush.
void DeflateSlice(DeflateTask& task, std::string_view data, int level)
{
    const std::string_view input = data.substr(task.offset, task.length);
    task.crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
    // A window and hash sized to the input spare allocating and clearing the full tables for a small last
    // slice, and find the same matches.
    int windowBits = kMinWindowBits;
    while (windowBits < MAX_WBITS && (std::size_t{1} << windowBits) < input.size() + kMinLookahead) {
        ++windowBits;
    }
    const int memLevel = std::min(kMaxMemLevel, windowBits - 7);
    z_stream stream{};
    if (!BeginRawDeflate(stream, level, windowBits, memLevel)) {
        task.failed = true;
        return;
    }
    // Deflated a little at a time into the slice's bytes, which are a fraction of the input's size: a buffer
    // of the bound would be more than that for each thread deflating a slice.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    const int flush = task.last ? Z_FINISH : Z_SYNC_FLUSH;
    std::array<char, std::size_t{16} << 10> chunk;
    int result = Z_OK;
    try {
        task.compressed.clear();
        for (bool first = true;; first = false) {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = static_cast<uInt>(chunk.size());
            result = deflate(&stream, flush);
            task.compressed.append(chunk.data(), chunk.size() - stream.avail_out);
            if (result == Z_BUF_ERROR && !first) {
                result = Z_OK;  // the flush had ended just as the chunk was full: nothing more to write
                break;
            }
            if (result != Z_OK || stream.avail_out != 0) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        deflateEnd(&stream);
        throw;
    }
    task.failed = task.last ? result != Z_STREAM_END : (result != Z_OK || stream.avail_in != 0);
    deflateEnd(&stream);
}

// The workers of one packing: each keeps its own compressor for as long as the packing lasts, so no
// compressor belongs to a thread (nor outlives the pool that made it).
class WorkerPool {
public:
    WorkerPool(unsigned threads, const PackOptions& options) : m_options(options), m_deflaters(threads) {}

    unsigned Threads() const { return static_cast<unsigned>(m_deflaters.size()); }
    void UseOneThread() { m_deflaters.resize(1); }

    Deflater& DeflaterOf(unsigned worker)
    {
        std::unique_ptr<Deflater>& deflater = m_deflaters[worker];
        if (!deflater) {
            deflater = std::make_unique<Deflater>(m_options.level);
        }
        return *deflater;
    }

    void Allocating() const
    {
        if (m_options.allocating) {
            m_options.allocating();
        }
    }

    // Runs work(i, worker) for i in [0, count) on up to Threads() threads, and no more than wanted. Nothing
    // leaves a worker thread as an exception: running out of memory in any of them stops the others and is the
    // OutOfMemory error returned; any other exception is thrown again here, once every thread has been joined.
    // A thread that cannot be started leaves its share to those that did.
    template <typename Work>
    Status Run(std::size_t count, Work work, std::size_t wanted = std::numeric_limits<std::size_t>::max())
    {
        if (count == 0) {
            return {};
        }
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stop{false};
        std::atomic<bool> outOfMemory{false};
        std::exception_ptr fault;
        std::mutex faultMutex;
        const auto run = [&](unsigned worker) {
            try {
                for (std::size_t i = next++; i < count && !stop; i = next++) {
                    work(i, worker);
                }
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                stop = true;
            } catch (...) {
                const std::lock_guard<std::mutex> lock(faultMutex);
                if (!fault) {
                    fault = std::current_exception();
                }
                stop = true;
            }
        };
        std::vector<std::thread> workers;
        const auto extra = static_cast<unsigned>(
            std::min({static_cast<std::size_t>(Threads()), count, std::max<std::size_t>(1, wanted)}) - 1);
        try {
            workers.reserve(extra);
            for (unsigned t = 1; t <= extra; ++t) {
                // Short of memory a thread may not start (its stack is not there).
                if (m_options.threadStarts && !m_options.threadStarts()) {
                    break;
                }
                workers.emplace_back(run, t);
            }
        } catch (const std::exception&) {  // std::system_error, or std::bad_alloc for its state
        }
        run(0);
        for (std::thread& worker : workers) {
            worker.join();
        }
        if (fault) {
            std::rethrow_exception(fault);
        }
        return outOfMemory ? Status{OutOfMemoryWhilePacking()} : Status{};
    }

private:
    const PackOptions& m_options;
    std::vector<std::unique_ptr<Deflater>> m_deflaters;
};

// Small parts that recur with the same bytes (every page's drawing and its relationships) are deflated
// once: the last few are kept with their deflated bytes.
class RecentParts {
public:
    static constexpr std::size_t kMaxPartSize = 4096;

    const DeflatedPart* Find(std::string_view data)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_parts.find(data);
        return found == m_parts.end() ? nullptr : found->second.get();
    }

    // The part kept; it stays until the packing ends, as parts handed out are still to be written.
    // The part is taken only when it is kept.
    const DeflatedPart* Keep(std::string_view data, DeflatedPart& part)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_parts.size() >= kMaxParts) {
            return nullptr;
        }
        auto key = std::make_unique<std::string>(data);
        const std::string_view view = *key;
        // Room for the key first: once the entry is in, its key must not be let go of by a failing push_back.
        if (m_keys.size() == m_keys.capacity()) {
            m_keys.reserve(std::max<std::size_t>(16, 2 * m_keys.capacity()));
        }
        const auto [it, added] = m_parts.emplace(view, std::make_shared<DeflatedPart>(std::move(part)));
        if (added) {
            m_keys.push_back(std::move(key));
        }
        return it->second.get();
    }

    // Forgets the parts no entry still to be written uses (at the end of a batch).
    void Trim()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_parts.size() >= kMaxParts) {
            m_parts.clear();
            m_keys.clear();
        }
    }

private:
    static constexpr std::size_t kMaxParts = 64;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<std::string>> m_keys;
    std::unordered_map<std::string_view, std::shared_ptr<DeflatedPart>> m_parts;
};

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

// Entries carry the earliest time the format can hold, as office suites write them: the package is the
// same bytes whenever it is written.
constexpr std::uint32_t kDosTime = 0;
constexpr std::uint32_t kDosDate = (1u << 5) | 1u;  // 1980-01-01

// What one batch of entries is packed from: parts are made and deflated a batch at a time and the batch is
// written before the next is made, so only a batch's deflated data is held, not the whole archive's.
constexpr std::size_t kBatchEntries = 512;
// A batch is deflated on a thread for about so many bytes: starting a thread (its stack, its allocator arena,
// its compressor's tables) costs about what deflating a few tens of kilobytes does, and most parts of a
// generated workbook's batch are small or held deflated already. A part made on demand counts as its
// usual size, a page's relationships or a sheet; a large one is cut into slices, each a thread's share.
constexpr std::size_t kBytesPerWorker = std::size_t{256} << 10;
constexpr std::size_t kProducedPartGuess = std::size_t{4} << 10;
constexpr std::size_t kBatchBytes = std::size_t{32} << 20;
constexpr std::size_t kWriteSize = std::size_t{1} << 20;

constexpr std::uint32_t kUtf8Names = 1u << 11;
constexpr std::uint32_t kVersion = 20;
constexpr std::uint32_t kDeflated = 8;
constexpr std::size_t kCentralHeaderSize = 46;

// What the headers say of an entry written.
struct WrittenEntry {
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;  // of its local header
};

// The entry's local header, or its header in the central directory, with its name.
void PutHeader(std::string& to, bool central, const WrittenEntry& entry, std::string_view name)
{
    Put32(to, central ? 0x02014b50u : 0x04034b50u);
    if (central) {
        Put16(to, kVersion);
    }
    Put16(to, kVersion);
    Put16(to, kUtf8Names);
    Put16(to, kDeflated);
    Put16(to, kDosTime);
    Put16(to, kDosDate);
    Put32(to, entry.crc);
    Put32(to, entry.compressed);
    Put32(to, entry.size);
    Put16(to, static_cast<std::uint32_t>(name.size()));
    Put16(to, 0);  // extra field
    if (central) {
        Put16(to, 0);  // comment
        Put16(to, 0);  // disk
        Put16(to, 0);  // internal attributes
        Put32(to, 0);  // external attributes
        Put32(to, entry.offset);
    }
    to.append(name);
}

struct Packer {
    const std::vector<ZipOutput>& entries;
    const ZipSink& sink;
    WorkerPool& pool;
    std::uint64_t written = 0;  // bytes handed to the sink so far
    // The entries written so far, as the central directory describes them: it is written from these at the
    // end, not held as it is written (a generated workbook has several entries a page).
    std::vector<WrittenEntry> directory;
    std::uint64_t directorySize = 0;
    std::string header;
    RecentParts recent;
    int level = kSaveCompressionLevel;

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
    Status TryBatch(std::size_t first, std::size_t last);
    Status Finish();
};

Error SinkFailed()
{
    return Error{ErrorKind::Io, "Arbetsboken kunde inte skrivas."};
}

Status Packer::Batch(std::size_t first, std::size_t last)
{
    auto status = TryBatch(first, last);
    // Memory runs out sooner with several threads, each with its stack and its allocator's arena: the batch,
    // of which nothing is written before all of it is deflated, is made again on this thread alone.
    if (!status && status.GetError().kind == ErrorKind::OutOfMemory && pool.Threads() > 1) {
        pool.UseOneThread();
        status = TryBatch(first, last);
    }
    return status;
}

Status Packer::TryBatch(std::size_t first, std::size_t last)
{
    const std::size_t count = last - first;
    // Each part is made (when made on demand) and deflated on the worker that picks it up, so a part's text
    // lives only until it is deflated; with several cores a large part is cut into slices deflated side by
    // side afterwards.
    std::vector<std::string> produced(count);
    std::vector<std::vector<DeflateTask>> chunks(count);
    std::vector<std::uint64_t> sizes(count);
    const bool slicing = pool.Threads() > 1;
    const auto dataOf = [&](std::size_t i) {
        const ZipOutput& entry = entries[first + i];
        return entry.produce || entry.segments != nullptr ? std::string_view(produced[i]) : entry.data;
    };
    // A large part made in segments is made a segment at a time, with one or several cores: each is a slice.
    const auto bySegment = [&](std::size_t i) {
        const PartSegments* segments = entries[first + i].segments;
        return segments != nullptr && segments->sizeGuess >= kMinSlicedPart;
    };
    std::size_t work = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (entries[i].segments != nullptr) {
            work += bySegment(i - first) ? 0 : entries[i].segments->sizeGuess;
        } else if (entries[i].deflated == nullptr) {
            work += entries[i].produce ? kProducedPartGuess : entries[i].data.size();
        }
    }
    const auto makeAndDeflate = [&](std::size_t i, unsigned worker) {
        pool.Allocating();
        const ZipOutput& entry = entries[first + i];
        if (entry.deflated != nullptr) {
            DeflateTask& task = chunks[i].emplace_back();
            task.ready = &entry.deflated->bytes;
            task.crc = entry.deflated->crc;
            task.length = static_cast<std::size_t>(entry.deflated->size);
            task.last = true;
            sizes[i] = entry.deflated->size;
            return;
        }
        if (bySegment(i)) {
            for (std::size_t k = 0; k < entry.segments->count; ++k) {
                DeflateTask& task = chunks[i].emplace_back();
                task.entry = i;
                task.segment = k;
                task.last = k + 1 == entry.segments->count;
            }
            return;
        }
        if (entry.produce) {
            produced[i] = entry.produce();
        } else if (entry.segments != nullptr) {
            produced[i] = entry.segments->Whole();
        }
        const std::string_view data = dataOf(i);
        sizes[i] = data.size();
        if (data.size() > kMaxZip32) {
            return;  // refused below
        }
        if (!slicing || data.size() < kMinSlicedPart) {
            DeflateTask& task = chunks[i].emplace_back();
            task.length = data.size();
            task.last = true;
            const bool small = data.size() <= RecentParts::kMaxPartSize;
            if (small) {
                if (const DeflatedPart* seen = recent.Find(data)) {
                    task.ready = &seen->bytes;
                    task.crc = seen->crc;
                    return;
                }
            }
            auto part = pool.DeflaterOf(worker).Deflate(data);
            if (!part) {
                task.failed = true;
                return;
            }
            task.crc = part.Value().crc;
            if (const DeflatedPart* kept = small ? recent.Keep(data, part.Value()) : nullptr) {
                task.ready = &kept->bytes;
            } else {
                task.compressed = std::move(part.Value().bytes);
            }
            std::string().swap(produced[i]);
            return;
        }
        for (std::size_t offset = 0; offset < data.size(); offset += kDeflateSlice) {
            DeflateTask& task = chunks[i].emplace_back();
            task.entry = i;
            task.offset = offset;
            task.length = std::min(kDeflateSlice, data.size() - offset);
            task.last = offset + kDeflateSlice >= data.size();
        }
    };
    auto made = pool.Run(count, makeAndDeflate, 1 + work / kBytesPerWorker);
    if (!made) {
        return made;
    }
    std::vector<DeflateTask*> slices;
    for (std::size_t i = 0; i < count; ++i) {
        if (sizes[i] > kMaxZip32) {
            return PackFailed("delen " + std::string(entries[first + i].name) + " är för stor.");
        }
        if (chunks[i].size() > 1 || bySegment(i)) {
            for (DeflateTask& task : chunks[i]) {
                slices.push_back(&task);
            }
        }
    }
    if (auto deflated = pool.Run(slices.size(),
                                 [&](std::size_t t, unsigned) {
                                     pool.Allocating();
                                     DeflateTask& task = *slices[t];
                                     if (!bySegment(task.entry)) {
                                         DeflateSlice(task, dataOf(task.entry), level);
                                         return;
                                     }
                                     // The segment's text lives only until it is deflated.
                                     std::string text;
                                     entries[first + task.entry].segments->make(task.segment, text);
                                     task.length = text.size();
                                     DeflateSlice(task, text, level);
                                 });
        !deflated) {
        return deflated;
    }

    for (std::size_t i = 0; i < count; ++i) {
        if (bySegment(i)) {
            for (const DeflateTask& task : chunks[i]) {
                sizes[i] += task.length;
            }
            if (sizes[i] > kMaxZip32) {
                return PackFailed("delen " + std::string(entries[first + i].name) + " är för stor.");
            }
        }
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        for (const DeflateTask& task : chunks[i]) {
            if (task.failed) {
                return PackFailed("packningen av delen " + std::string(entries[first + i].name) + " misslyckades.");
            }
            crc = chunks[i].size() == 1
                      ? task.crc
                      : static_cast<std::uint32_t>(crc32_combine(crc, task.crc, static_cast<z_off_t>(task.length)));
            compressed += task.Bytes().size();
        }
        const StoredPart* stored = entries[first + i].stored;
        if (stored != nullptr) {
            compressed = stored->length;
        }
        const std::string_view name = entries[first + i].name;
        // Offsets and sizes are kept to the classic 32-bit fields.
        if (written + 30 + name.size() + compressed > kMaxZip32) {
            return PackFailed("paketet skulle bli större än 4 GB.");
        }
        const WrittenEntry entry{crc, static_cast<std::uint32_t>(compressed), static_cast<std::uint32_t>(sizes[i]),
                                 static_cast<std::uint32_t>(written)};
        header.clear();
        PutHeader(header, false, entry, name);
        if (!Emit(header)) {
            return SinkFailed();
        }
        if (stored != nullptr) {
            // Read back from where it is kept a piece at a time, on this thread.
            bool refused = false;
            auto copied = stored->store->CopyTo(stored->offset, stored->length, [&](std::string_view piece) {
                refused = !Emit(piece);
                return !refused;
            });
            if (refused) {
                return SinkFailed();
            }
            if (!copied) {
                return copied;
            }
        }
        for (DeflateTask& task : chunks[i]) {
            if (!Emit(task.Bytes())) {
                return SinkFailed();
            }
            std::string().swap(task.compressed);
        }
        directory.push_back(entry);
        directorySize += kCentralHeaderSize + name.size();
    }
    recent.Trim();
    return {};
}

Status Packer::Finish()
{
    if (written + directorySize + 98 > kMaxZip32) {
        return PackFailed("paketet skulle bli större än 4 GB.");
    }
    const auto directoryOffset = static_cast<std::uint32_t>(written);
    std::string out;
    for (std::size_t i = 0; i < directory.size(); ++i) {
        PutHeader(out, true, directory[i], entries[i].name);
        if (out.size() >= kWriteSize) {
            if (!Emit(out)) {
                return SinkFailed();
            }
            out.clear();
        }
    }
    std::vector<WrittenEntry>().swap(directory);
    // A generated workbook of many pages has more parts than the classic end record counts: their number
    // then stands in the Zip64 end record, and the classic one says to look there.
    const bool zip64 = entries.size() >= kMaxZip32Entries;  // 0xFFFF itself says "look there"
    if (zip64) {
        constexpr std::uint32_t kZip64Version = 45;
        constexpr std::uint64_t kZip64RecordRest = 44;  // the record's size after its size field
        const std::uint64_t recordOffset = directoryOffset + directorySize;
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

Status Pack(const std::vector<ZipOutput>& entries, const ZipSink& sink, const PackOptions& options)
{
    const unsigned cores = std::min(kMaxPackThreads, UsableCores());
    WorkerPool pool(std::max(1u, options.threads == 0 ? cores : std::min(options.threads, cores)), options);
    Packer packer{entries, sink, pool, 0, {}, 0, {}, {}, options.level, {}};
    packer.directory.reserve(entries.size());
    for (std::size_t first = 0; first < entries.size();) {
        // A batch ends after so many entries or, counting the parts whose size is known, so many bytes.
        std::size_t last = first;
        std::size_t bytes = 0;
        while (last < entries.size() && last - first < kBatchEntries && (bytes < kBatchBytes || last == first)) {
            bytes +=
                entries[last].deflated != nullptr ? entries[last].deflated->bytes.size() : entries[last].data.size();
            ++last;
        }
        if (auto status = packer.Batch(first, last); !status) {
            return status;
        }
        first = last;
    }
    return packer.Finish();
}

}  // namespace

Status WriteZip(const std::vector<ZipOutput>& entries, const ZipSink& sink, const PackOptions& options)
{
    // Memory may run out outside the workers too (the directory, a batch's lists): the same error then.
    try {
        return Pack(entries, sink, options);
    } catch (const std::bad_alloc&) {
        return OutOfMemoryWhilePacking();
    }
}

Result<std::string> WriteZip(const std::vector<ZipOutput>& entries, const PackOptions& options)
{
    std::string out;
    auto status = WriteZip(
        entries,
        [&](std::string_view piece) {
            out.append(piece);
            return true;
        },
        options);
    if (!status) {
        return status.GetError();
    }
    return out;
}

}  // namespace fyllark::workbook
