#include "preview/ExportFileLoader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Lets FindFieldEnd test 16 bytes at a time; without it, its plain loop gives the same result.
#define FYLLARK_SSE2 1
#endif

#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "preview/PreviewRows.h"

namespace fyllark::preview {

namespace {

namespace fs = std::filesystem;

// Counting and decoding hold one block of 1 MiB of the file at a time.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr char kLocationMark = '%';
// A Windows-1252 byte becomes at most three UTF-8 bytes.
constexpr std::size_t kMaxDecodedGrowth = 2;

// --- Windows-1252 to UTF-8, block by block -------------------------------------------------

struct HighByteTable {
    // Indexed by the byte minus 0x80. Each slot is three bytes wide whatever the length, so that
    // DecodeCp1252 can copy a fixed three.
    std::array<std::array<char, 3>, 128> bytes{};
    std::array<std::uint8_t, 128> length{};
};

const HighByteTable& HighBytes()
{
    // Built from the platform codec so the mapping is defined in one place.
    static const HighByteTable table = [] {
        HighByteTable t;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = static_cast<char>(b);
            const std::string utf8 = platform::Cp1252ToUtf8(std::string_view(&byte, 1));
            const std::size_t n = std::min<std::size_t>(utf8.size(), 3);
            std::copy_n(utf8.begin(), n, t.bytes[static_cast<std::size_t>(b - 0x80)].begin());
            t.length[static_cast<std::size_t>(b - 0x80)] = static_cast<std::uint8_t>(n);
        }
        return t;
    }();
    return table;
}

// Index of the lowest-addressed byte with its top bit set in a word loaded from memory.
int FirstHighByte(std::uint64_t highBits)
{
    // highBits must not be 0. With the first high byte at offset 2, a little-endian load puts its
    // top bit at bit 23, and 23 / 8 is 2; a big-endian load leaves 16 zero bits above it, and 16 /
    // 8 is 2 as well.
    if constexpr (std::endian::native == std::endian::little) {
        return std::countr_zero(highBits) / 8;
    } else {
        return std::countl_zero(highBits) / 8;
    }
}

// Decodes n bytes into out, which has room for n + 2 per byte of 0x80 and above; returns the
// bytes written.
std::size_t DecodeCp1252(const unsigned char* in, std::size_t n, char* out)
{
    const HighByteTable& high = HighBytes();
    char* const start = out;
    std::size_t i = 0;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t word = 0;
            std::memcpy(&word, in + i, 8);
            const std::uint64_t highBits = word & kHighBits;
            // All eight bytes are copied; only the ASCII run before the first high byte counts.
            std::memcpy(out, in + i, 8);
            if (highBits == 0) {
                out += 8;
                i += 8;
                continue;
            }
            // For "abcé" followed by four more bytes this is 3: both positions move past "abc",
            // and the é then goes through the table below. What the copy wrote beyond the run is
            // overwritten.
            const int ascii = FirstHighByte(highBits);
            out += ascii;
            i += static_cast<std::size_t>(ascii);
        }
        const unsigned char b = in[i++];
        if (b < 0x80) {
            *out++ = static_cast<char>(b);
        } else {
            const std::size_t k = b - 0x80u;
            // Three bytes are copied but out moves by the real length, 2 for é and 3 for €. A
            // surplus byte is overwritten by the next character, and the room of three per high
            // byte covers it at the very end.
            std::memcpy(out, high.bytes[k].data(), 3);
            out += high.length[k];
        }
    }
    return static_cast<std::size_t>(out - start);
}

// --- UTF-8 check across blocks ---------------------------------------------------------------

std::size_t SequenceLength(unsigned char lead)
{
    // Goes by the lead byte alone. ASCII and stray continuation bytes give 1, and bytes that can
    // never start a sequence are left for the validity check to refuse.
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

// Checks text that arrives in blocks. m_carry keeps the start of a sequence that a block end cut
// off, at most three bytes, until the next block completes it. Once something invalid is seen the
// answer stays false. Finish gives the answer after the last block.
class Utf8Check {
public:
    // hasHighBytes false lets an all-ASCII block pass unexamined.
    void Feed(std::string_view block, bool hasHighBytes)
    {
        if (!m_valid) {
            return;
        }
        // Done before the ASCII shortcut below, because an all-ASCII block after a cut sequence
        // makes that sequence invalid. If € was cut after two of its three bytes, want is 3 and
        // one byte is taken from this block.
        if (!m_carry.empty()) {
            const std::size_t want = SequenceLength(static_cast<unsigned char>(m_carry[0]));
            const std::size_t take = std::min(want - m_carry.size(), block.size());
            m_carry.append(block.substr(0, take));
            block.remove_prefix(take);
            // The block was too short to complete the sequence, so the carry waits for another
            // one.
            if (m_carry.size() < want) {
                return;
            }
            m_valid = platform::IsValidUtf8(m_carry);
            m_carry.clear();
            if (!m_valid) {
                return;
            }
        }
        if (!hasHighBytes) {
            return;
        }
        // A sequence cut by the end of the block is checked with the next block.
        std::size_t cut = block.size();
        for (std::size_t k = 1; k <= 3 && k <= block.size(); ++k) {
            const auto b = static_cast<unsigned char>(block[block.size() - k]);
            if ((b & 0xC0) == 0x80) {
                continue;
            }
            // The lead byte wants more bytes than the k that are left. For a block ending in E2
            // 82, k is 2 and the length 3, so both bytes are held back; after E2 82 AC, k is 3 and
            // nothing is.
            if (b >= 0xC0 && SequenceLength(b) > k) {
                cut = block.size() - k;
            }
            break;
        }
        m_valid = platform::IsValidUtf8(block.substr(0, cut));
        m_carry.assign(block.substr(cut));
    }

    bool Finish()
    {
        // The text ended in the middle of a sequence.
        if (!m_carry.empty()) {
            m_valid = false;
        }
        return m_valid;
    }

private:
    bool m_valid = true;
    std::string m_carry;
};

// --- Counting pass ----------------------------------------------------------------------------

// Lines end at CR LF or a lone CR, and a LF inside a field is text. An export whose line ends
// were converted has no CR at all: there LF ends lines.
struct ByteCounts {
    std::size_t cr = 0;
    std::size_t lf = 0;
    std::size_t high = 0;  // bytes of 0x80 and above
};

ByteCounts CountBytes(const unsigned char* p, std::size_t n)
{
    std::size_t cr = 0;
    std::size_t lf = 0;
    std::size_t high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        cr += static_cast<std::size_t>(b == '\r');
        lf += static_cast<std::size_t>(b == '\n');
        high += static_cast<std::size_t>(b >> 7);
    }
    return {cr, lf, high};
}

// The length of the prefix of p that ends with its k-th byte `mark`.
std::size_t EndOfKth(const unsigned char* p, std::size_t n, unsigned char mark, std::size_t k)
{
    // k must be at least 1, since 0 would wrap round at the first mark. For "a\rb\rc" and k = 2
    // the result is 4, just past the second CR; with fewer than k marks it is n.
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == mark && --k == 0) {
            return i + 1;
        }
    }
    return n;
}

// What the counting pass learned. The reading pass sizes its buffer and picks its decoding from
// this, so it holds only as long as the file stays the same.
struct CountPass {
    bool ok = false;
    std::size_t lines = 0;
    std::uint64_t bytes = 0;      // how much of the file the lines take
    std::uint64_t highBytes = 0;  // bytes of 0x80 and above among them
    bool crLines = false;         // lines end at CR (CR LF or lone CR), not at LF
    bool utf8 = false;
    bool bom = false;
};

CountPass CountLines(const fs::path& path, std::size_t maxLines)
{
    CountPass result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return result;
    }
    auto block = std::make_unique_for_overwrite<char[]>(kBlockBytes);
    std::size_t crs = 0;
    std::size_t lfs = 0;
    unsigned char last = 0;
    unsigned char beforeLast = 0;
    bool limited = false;
    Utf8Check check;
    std::string head;
    // The file is taken to have LF line ends until the first CR turns up. Limiting the lines here
    // also limits what the second pass reads, so a huge file costs no more than its first maxLines
    // lines.
    while (!limited) {
        in.read(block.get(), static_cast<std::streamsize>(kBlockBytes));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.bad()) {
            return result;
        }
        if (got == 0) {
            break;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(block.get());
        ByteCounts counts = CountBytes(p, got);
        std::size_t used = got;
        if (!result.crLines) {
            // Taken as LF lines so far: stop at the last line only if no CR comes before it.
            if (lfs + counts.lf >= maxLines) {
                // With two lines allowed, "a\nb\nc" is cut after the second LF. In "a\nb\r\nc" a
                // CR comes before that cut, so the first LF is text inside a field and nothing is
                // cut here.
                const std::size_t cut = EndOfKth(p, got, '\n', maxLines - lfs);
                if (std::memchr(p, '\r', cut) == nullptr) {
                    used = cut;
                    limited = true;
                }
            }
            // From the first CR on, LF no longer ends lines and the LFs counted so far stop
            // mattering. Earlier blocks had no CR, so crs is still 0 and no line end has been
            // missed.
            result.crLines = !limited && counts.cr > 0;
        }
        if (result.crLines && crs + counts.cr >= maxLines) {
            // The cut falls right after the CR, leaving the LF of a CR LF outside. RowBuilder
            // accepts a CR at the end of the text as a whole line end.
            used = EndOfKth(p, got, '\r', maxLines - crs);
            limited = true;
        }
        if (used < got) {
            // The counts covered the whole block, but the totals must describe only the part that
            // will be read again; highBytes decides the size of the decoding buffer.
            counts = CountBytes(p, used);
        }
        if (head.size() < kUtf8Bom.size()) {
            head.append(block.get(), std::min(used, kUtf8Bom.size() - head.size()));
        }
        check.Feed(std::string_view(block.get(), used), counts.high > 0);
        crs += counts.cr;
        lfs += counts.lf;
        result.bytes += used;
        result.highBytes += counts.high;
        // The last two bytes are followed across blocks, so a CR LF split by a block boundary is
        // still recognised at the end of the file.
        beforeLast = used >= 2 ? p[used - 2] : last;
        last = p[used - 1];
        if (got < kBlockBytes) {
            break;
        }
    }
    // With CR line ends, a final LF closes the line only directly after a CR; otherwise it is text
    // in a line that is still open.
    const bool closed = result.crLines ? last == '\r' || (last == '\n' && beforeLast == '\r') : last == '\n';
    const std::size_t lineEnds = result.crLines ? crs : lfs;
    // An unclosed last line counts too: "a\r\nb" has one line end but two lines, "a\r\nb\r\n" has
    // two of each, and an empty file has none.
    result.lines = limited ? maxLines : lineEnds + (result.bytes > 0 && !closed ? 1 : 0);
    result.utf8 = check.Finish();
    result.bom = result.utf8 && head == kUtf8Bom;
    result.ok = true;
    return result;
}

// --- Reading pass -----------------------------------------------------------------------------

struct Text {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t skip = 0;  // a byte-order mark in front
};

bool ReadText(const fs::path& path, const CountPass& counted, Text& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::size_t want = static_cast<std::size_t>(counted.bytes);
    if (counted.utf8) {
        text.bytes = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(want, 1));
        in.read(text.bytes.get(), static_cast<std::streamsize>(want));
        if (in.bad()) {
            return false;
        }
        text.size = static_cast<std::size_t>(in.gcount());
        text.skip = counted.bom ? std::min(text.size, kUtf8Bom.size()) : 0;
        return true;
    }
    std::size_t capacity = want + kMaxDecodedGrowth * static_cast<std::size_t>(counted.highBytes);
    text.bytes = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(capacity, 1));
    auto block = std::make_unique_for_overwrite<char[]>(kBlockBytes);
    std::size_t readSoFar = 0;
    while (readSoFar < want) {
        const std::size_t ask = std::min(kBlockBytes, want - readSoFar);
        in.read(block.get(), static_cast<std::streamsize>(ask));
        if (in.bad()) {
            return false;
        }
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) {
            break;
        }
        readSoFar += got;
        // The file may have changed since it was counted: make room rather than overrun. Near the
        // end the bound for any block passes the room the count made, so there the block's own
        // bytes decide; otherwise the last block of every file would double the text's memory.
        std::size_t worst = got * (1 + kMaxDecodedGrowth);
        if (text.size + worst > capacity) {
            worst = got + kMaxDecodedGrowth * CountBytes(reinterpret_cast<const unsigned char*>(block.get()), got).high;
        }
        if (text.size + worst > capacity) {
            const std::size_t grown = std::max(capacity * 2, text.size + worst);
            auto bigger = std::make_unique_for_overwrite<char[]>(grown);
            std::memcpy(bigger.get(), text.bytes.get(), text.size);
            text.bytes = std::move(bigger);
            capacity = grown;
        }
        text.size +=
            DecodeCp1252(reinterpret_cast<const unsigned char*>(block.get()), got, text.bytes.get() + text.size);
    }
    return true;
}

// The first tab or line end at or after p, or end.
char* FindFieldEnd(char* p, const char* end, char lineEnd)
{
#ifdef FYLLARK_SSE2
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i eol = _mm_set1_epi8(lineEnd);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, eol));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        // The mask has one bit per byte, the lowest for the first. Hits at offsets 2 and 5 set
        // bits 2 and 5, and counting trailing zeros gives 2.
        if (mask != 0) {
            return p + std::countr_zero(mask);
        }
        p += 16;
    }
#endif
    // Takes the last bytes, fewer than 16 with SSE2, where a full load would read past the end.
    while (p < end && *p != '\t' && *p != lineEnd) {
        ++p;
    }
    return p;
}

// Walks the text once and appends a table row for each line that counts. The fields are views into
// the text given to Build, which must be writable, because location names are rewritten in place,
// and must stay alive as long as the views are used. The field vectors are members so that their
// storage is reused from line to line.
class RowBuilder {
public:
    RowBuilder(PreviewTable& table, bool crLines, const ExportLoadLimits& limits)
        : m_table(table), m_lineEnd(crLines ? '\r' : '\n'), m_maxLines(limits.maxLines),
          m_maxColumns(limits.maxColumns), m_maxCells(limits.maxCells)
    {
        m_fields.reserve(64);
    }

    // Splits text into lines and lines into fields and appends the rows. False when the table
    // would outgrow its limits; a line wider than the table may be is refused before it is kept.
    bool Build(char* text, std::size_t size, platform::Progress& progress)
    {
        const char* const end = text + size;
        char* pos = text;
        while (pos < end && m_lines < m_maxLines) {
            char* const lineStart = pos;
            m_fields.clear();
            const char* fieldStart = pos;
            while ((pos = FindFieldEnd(pos, end, m_lineEnd)) < end && *pos == '\t') {
                // Checked at each tab, before the field is stored. With three columns allowed,
                // "a\tb\tc" passes and a third tab is refused, as it would open a fourth field.
                if (m_fields.size() + 1 >= m_maxColumns) {
                    return false;
                }
                m_fields.emplace_back(fieldStart, static_cast<std::size_t>(pos - fieldStart));
                fieldStart = ++pos;
            }
            char* const lineEnd = pos;
            // The last field has no tab after it and is added even when empty, so a blank line has
            // one empty field and the size() - 1 below cannot wrap.
            m_fields.emplace_back(fieldStart, static_cast<std::size_t>(lineEnd - fieldStart));
            if (pos < end) {
                // CR LF is stepped over as one line end. When LF ends lines, *pos is never a CR
                // here and the step is 1.
                pos += (*pos == '\r' && pos + 1 < end && pos[1] == '\n') ? 2 : 1;
            }
            ++m_lines;
            // Taken before AddLine, so title lines that give no row, and tabs inside a location
            // name, count towards the table's width too.
            m_maxField = std::max(m_maxField, m_fields.size() - 1);
            if (!AddLine(lineStart, lineEnd)) {
                return false;
            }
            if (m_lines % kProgressLineStep == 0) {
                progress.SetValue(static_cast<std::int64_t>(m_lines - 1));
            }
        }
        if (m_lines > 0) {
            progress.SetValue(static_cast<std::int64_t>(m_lines - 1));
        }
        return true;
    }

    std::size_t Lines() const { return m_lines; }
    std::size_t MaxField() const { return m_maxField; }

private:
    // Adds to the running total even when the answer is false, so building has to stop at the
    // first refusal.
    bool Fits(std::size_t cells)
    {
        m_cells += cells;
        return m_cells <= m_maxCells;
    }

    bool AddLine(char* lineStart, char* lineEnd)
    {
        const bool location = lineStart < lineEnd && *lineStart == kLocationMark;
        if (location) {
            if (!Fits(1)) {
                return false;
            }
            // The name is the line without any "%", tabs included; rewritten in place.
            char* out = lineStart;
            for (const char* in = lineStart; in < lineEnd; ++in) {
                if (*in != kLocationMark) {
                    *out++ = *in;
                }
            }
            // "%Hall\tB%" becomes the single field "Hall\tB", replacing the fields split at the
            // tab. out never passes in, so no byte is overwritten before it is read.
            m_fields.assign(1, std::string_view(lineStart, static_cast<std::size_t>(out - lineStart)));
            AppendLocationRow();
            return true;
        }
        // Row 0 is the heading, so a count of 1 means that no line has given a row yet. A location
        // line ends this state as well.
        if (m_table.RowCount() == 1) {
            // Until the first row, only a line with an empty field 0 and a second field counts;
            // it opens an unnamed location. Title and column header lines go this way.
            if (m_fields.size() < 2 || !m_fields[0].empty()) {
                // The line is dropped without being an error, and still counts as read.
                return true;
            }
            if (!Fits(1)) {
                return false;
            }
            m_location.clear();
            // One empty field makes the nameless location row; the line that opened it follows
            // below as an ordinary row.
            m_location.emplace_back();
            AddPreviewRow(m_table, m_location, m_table.RowCount(), kStandardColor);
            PaintLocation();
        }
        if (!Fits(m_fields.size())) {
            return false;
        }
        AddPreviewRow(m_table, m_fields, m_table.RowCount(), kStandardColor);
        return true;
    }

    void AppendLocationRow()
    {
        AddPreviewRow(m_table, m_fields, m_table.RowCount(), kStandardColor);
        PaintLocation();
    }

    void PaintLocation()
    {
        const int row = m_table.RowCount() - 1;
        m_table.SetBackground(row, 0, row, m_table.ColCount() - 1, LocationRowColor);
    }

    PreviewTable& m_table;
    char m_lineEnd;
    std::size_t m_maxLines;
    std::size_t m_maxColumns;
    std::uint64_t m_maxCells;
    std::uint64_t m_cells = 0;
    std::vector<std::string_view> m_fields;
    std::vector<std::string_view> m_location;
    std::size_t m_lines = 0;
    std::size_t m_maxField = 0;
};

// When a file taken as UTF-8 changed between the passes, its new bytes may not be UTF-8.
void RecheckUtf8(Text& text, bool& utf8)
{
    const std::string_view bytes(text.bytes.get() + text.skip, text.size - text.skip);
    if (platform::IsValidUtf8(bytes)) {
        return;
    }
    // Every byte may become three. Decoding starts at the front of the buffer, including what was
    // taken for a byte-order mark, and so skip goes back to 0.
    auto decoded = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(text.size * 3, 1));
    text.size = DecodeCp1252(reinterpret_cast<const unsigned char*>(text.bytes.get()), text.size, decoded.get());
    text.bytes = std::move(decoded);
    text.skip = 0;
    utf8 = false;
}

struct FileStamp {
    std::uintmax_t size = 0;
    fs::file_time_type time{};
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const fs::path& path)
{
    // Errors are not reported: a failed call gives the largest size and the earliest time, so a
    // file deleted between the passes compares as changed.
    std::error_code ec;
    FileStamp stamp;
    stamp.size = fs::file_size(path, ec);
    stamp.time = fs::last_write_time(path, ec);
    return stamp;
}

ExportLoadResult Load(PreviewTable& table, const fs::path& path, platform::Progress& progress,
                      const ExportLoadLimits& limits)
{
    ExportLoadResult result;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status) || fs::is_directory(status)) {
        result.status = ExportLoadStatus::Missing;
        return result;
    }
    // A pipe or device would block or never end.
    if (!fs::is_regular_file(status)) {
        result.status = ExportLoadStatus::Unreadable;
        return result;
    }

    // Taken before counting and compared after reading, so that a change during either pass shows.
    const FileStamp before = StampOf(path);
    const CountPass counted = CountLines(path, limits.maxLines);
    if (!counted.ok) {
        result.status = ExportLoadStatus::Unreadable;
        return result;
    }
    result.countedLines = counted.lines;
    result.utf8 = counted.utf8;
    // Tested before the buffer is allocated, and again after reading because decoding can make the
    // text longer.
    if (counted.bytes > PreviewTable::kMaxSegmentBytes) {
        result.status = ExportLoadStatus::TooLarge;
        return result;
    }

    const int columnsBefore = table.ColCount();
    progress.SetVisible(true);
    progress.SetRange(0, static_cast<std::int64_t>(counted.lines));
    progress.SetValue(0);

    result.status = ExportLoadStatus::Loaded;
    Text text;
    if (!ReadText(path, counted, text)) {
        result.status = ExportLoadStatus::Unreadable;
    } else if (text.size > PreviewTable::kMaxSegmentBytes) {
        result.status = ExportLoadStatus::TooLarge;
    } else {
        bool crLines = counted.crLines;
        if (!(StampOf(path) == before)) {
            if (counted.utf8) {
                RecheckUtf8(text, result.utf8);
            }
            // The line end found by the first pass may no longer apply, so it is decided anew from
            // the bytes actually read.
            crLines = std::memchr(text.bytes.get(), '\r', text.size) != nullptr;
        }
        const std::size_t size = text.size;
        const std::size_t skip = text.skip;
        // From here the table owns the bytes, and the rows are cut from the copy it keeps at
        // stored.
        char* const stored = table.AdoptText(std::move(text.bytes), size);
        // A line gives at most one row; the two extra are for the heading and an unnamed location,
        // so 10 lines need no more than 12 rows.
        table.ReserveRows(counted.lines + 2);
        RowBuilder builder(table, crLines, limits);
        if (!builder.Build(stored + skip, size - skip, progress)) {
            result.status = ExportLoadStatus::TooLarge;
        } else {
            result.readLines = builder.Lines();
            table.SetColCount(static_cast<int>(builder.MaxField() + 1));
        }
    }
    // Rows may have been added before a limit was hit. Only the heading row is kept, with the
    // width the table had on entry.
    if (result.status != ExportLoadStatus::Loaded) {
        table.SetRowCount(1);
        table.SetColCount(columnsBefore);
    }
    progress.SetVisible(false);
    return result;
}

}  // namespace

ExportLoadResult LoadExportFile(PreviewTable& table, const std::string& path, platform::Progress& progress,
                                const ExportLoadLimits& limits)
{
    ExportLoadLimits checked = limits;
    checked.maxLines = std::max<std::size_t>(checked.maxLines, 1);
    checked.maxColumns = std::clamp<std::size_t>(checked.maxColumns, 1, PreviewTable::kMaxColumns);
    const int columnsBefore = table.ColCount();
    try {
        return Load(table, platform::PathFromUtf8(path), progress, checked);
    } catch (const std::bad_alloc&) {
        // A file too large for this machine's memory: an empty preview and a clear message.
        table.SetRowCount(1);
        table.SetColCount(columnsBefore);
        progress.SetVisible(false);
        ExportLoadResult result;
        result.status = ExportLoadStatus::TooLarge;
        return result;
    }
}

}  // namespace fyllark::preview
