/*
 * Reads and changes how sheets are split into panes in an .xls file, working on the bytes.
 * SetXlsPanes is the whole path: CompoundDocument::Read unpacks the container into entries with
 * their data, SetSheetPanes edits the Workbook stream, and CompoundDocument::Write lays out a new
 * container around it. ReadSheetPanes and SetSheetPanes both find the sheets with ReadGlobals and
 * a sheet's window records with ReadSheet. These give offsets into the stream, not copies, so
 * edits in place must keep its length; new records go in last, when the positions stored in the
 * stream are moved to match. A failure is a result without a value but with a message.
 */
#include "generate/XlsPanes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fyllark::generate {

namespace {

// --- Compound document ([MS-CFB]) ---

constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
// The values from here to kDifatSector are marks in the allocation table, not sector numbers. A
// chain that meets one other than kEndOfChain takes it for a number far past the table and is
// refused.
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 512;
// The list starts at byte 76 of the header and fills it: 76 + 109 * 4 = 512.
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kMiniSectorSize = 64;
// A stream of 4095 bytes lies in the mini stream, one of 4096 in ordinary sectors. Read and Write
// must draw the line at the same place.
constexpr std::size_t kMiniStreamCutoff = 4096;
constexpr std::size_t kWrittenSectorSize = 512;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;

// Little-endian: the bytes D0 CF give 0xCFD0. The casts to unsigned char keep a byte of 0x80 or
// more from being sign-extended into the high bits. The caller must know that at + 1 is inside
// bytes; nothing is checked here.
std::uint16_t Get16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t Get32(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(Get16(bytes, at)) | (static_cast<std::uint32_t>(Get16(bytes, at + 2)) << 16);
}

// Overwrites in place and never grows the string, so the two bytes must already be there.
void Put16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    Put16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    Put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

void Append32(std::string& bytes, std::uint32_t value)
{
    bytes.append(4, '\0');
    Put32(bytes, bytes.size() - 4, value);
}

template <typename T>
XlsResult<T> Fail(std::string message)
{
    return XlsResult<T>{std::nullopt, XlsError{std::move(message)}};
}

template <typename T>
XlsResult<T> Ok(T value)
{
    return XlsResult<T>{std::move(value), {}};
}

// Folds A-Z only, byte by byte, so the outcome does not depend on the locale.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Gives out sectors by number. It holds a view, so the file's bytes must outlive it. A partial
// sector at the end is not counted: 1600 bytes in 512-byte sectors are a header and two sectors,
// and the last 64 bytes are out of reach.
class SectorReader {
public:
    SectorReader(std::string_view bytes, std::size_t sectorSize) : m_bytes(bytes), m_sectorSize(sectorSize) {}

    // The header takes the first sector's room (512 bytes, padded to the sector size in files of 4096-byte
    // sectors): sector n begins at (n + 1) sectors.
    std::size_t SectorCount() const { return m_bytes.size() < m_sectorSize ? 0 : m_bytes.size() / m_sectorSize - 1; }

    std::optional<std::string_view> Sector(std::uint32_t number) const
    {
        if (number >= SectorCount()) {
            return std::nullopt;
        }
        return m_bytes.substr((std::size_t{number} + 1) * m_sectorSize, m_sectorSize);
    }

    // The bytes of the chain that starts at first, in order; nullopt for a chain that leaves the file,
    // loops or is longer than the file has sectors.
    std::optional<std::string> Chain(std::uint32_t first, const std::vector<std::uint32_t>& fat) const
    {
        std::string out;
        std::vector<bool> seen(SectorCount(), false);
        // A chain that starts with kEndOfChain is empty, not an error.
        for (std::uint32_t sector = first; sector != kEndOfChain;) {
            const auto data = Sector(sector);
            // The order matters: Sector has to accept the number before seen may be indexed with
            // it, and the table's size is checked before fat[sector] is read below. The table may
            // cover fewer sectors than the file has.
            if (!data || sector >= fat.size() || seen[sector]) {
                return std::nullopt;
            }
            seen[sector] = true;
            out.append(*data);
            sector = fat[sector];
        }
        return out;
    }

    std::size_t SectorSize() const { return m_sectorSize; }

private:
    std::string_view m_bytes;
    std::size_t m_sectorSize;
};

// Bytes left over after the last whole group of four are dropped.
std::vector<std::uint32_t> Words(std::string_view bytes)
{
    std::vector<std::uint32_t> words(bytes.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = Get32(bytes, 4 * i);
    }
    return words;
}

// A chain of sectors inside the mini stream.
std::optional<std::string> MiniChain(std::string_view miniStream, std::uint32_t first,
                                     const std::vector<std::uint32_t>& miniFat)
{
    std::string out;
    std::vector<bool> seen(miniFat.size(), false);
    for (std::uint32_t sector = first; sector != kEndOfChain;) {
        // The mini stream has no header, so sector n covers bytes 64n to 64n + 63: sector 2 needs
        // a mini stream of at least 192 bytes. The last mini sector must be whole to be used.
        if (sector >= miniFat.size() || seen[sector] ||
            (std::size_t{sector} + 1) * kMiniSectorSize > miniStream.size()) {
            return std::nullopt;
        }
        seen[sector] = true;
        out.append(miniStream.substr(std::size_t{sector} * kMiniSectorSize, kMiniSectorSize));
        sector = miniFat[sector];
    }
    return out;
}

// The length at byte 64 counts bytes with the closing zero, so "Workbook" has 18; it is capped at
// the 64 bytes the name has room for. Units outside ASCII become '?', which is enough for lookup,
// as Write puts back the raw entry and not this name.
std::string EntryName(std::string_view entry)
{
    const std::size_t length = std::min<std::size_t>(Get16(entry, 64), 64);
    std::string name;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        const std::uint16_t unit = Get16(entry, i);
        if (unit == 0) {
            break;
        }
        name += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return name;
}

// --- Workbook stream ([MS-XLS], BIFF8) ---

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kIndex = 0x020B;
constexpr std::uint16_t kWindow2 = 0x023E;
constexpr std::uint16_t kPane = 0x0041;
constexpr std::uint16_t kSelection = 0x001D;
constexpr std::uint16_t kPlv = 0x088B;
constexpr std::uint16_t kScl = 0x00A0;
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kGlobalsKind = 0x0005;
constexpr std::uint16_t kWorksheetKind = 0x0010;
constexpr std::size_t kMaxRecordLength = 8224;
constexpr std::uint16_t kFrozenFlags = 0x0008 | 0x0100;  // fFrozen, fFrozenNoSplit
constexpr std::size_t kPaneLength = 10;
constexpr std::size_t kWindow2Length = 10;  // what is read of it
// Panes by the number [MS-XLS] gives them.
constexpr std::uint8_t kBottomRight = 0;
constexpr std::uint8_t kTopRight = 1;
constexpr std::uint8_t kBottomLeft = 2;
constexpr std::uint8_t kTopLeft = 3;

// A place in the stream, not a copy of the bytes. It holds for another string too as long as
// nothing before the record has been inserted or removed there.
struct Record {
    std::size_t at = 0;  // the record's header
    std::uint16_t type = 0;
    std::size_t length = 0;
    std::size_t Body() const { return at + 4; }
    std::size_t End() const { return at + 4 + length; }
};

// The record whose header is at this offset, or nullopt if the header or the body does not fit in
// the stream. A record that is returned can therefore be read up to End() without further checks
// on the stream's size.
std::optional<Record> RecordAt(std::string_view stream, std::size_t at)
{
    // Comparing at with the size first keeps the subtraction from wrapping around when at is past
    // the end.
    if (at > stream.size() || stream.size() - at < 4) {
        return std::nullopt;
    }
    Record record{at, Get16(stream, at), Get16(stream, at + 2)};
    if (record.length > kMaxRecordLength || record.End() > stream.size()) {
        return std::nullopt;
    }
    return record;
}

// One BOUNDSHEET record. field is kept beside position because SetSheetPanes has to write a new
// position there when the sheet moves.
struct SheetEntry {
    std::size_t field = 0;  // where its lbPlyPos is
    std::uint32_t position = 0;
    std::uint8_t kind = 0;  // 0 a worksheet
};

// What ReadSheet finds in one sheet. Records inside embedded charts are left out, though begin and
// end span them too.
struct SheetRecords {
    std::optional<Record> window2;
    std::optional<Record> pane;
    std::vector<Record> selections;
    std::vector<Record> indexes;
    std::size_t afterWindow = 0;  // where a PANE goes when there is no SELECTION: after WINDOW2, PLV, SCL
    std::size_t begin = 0;        // the sheet's BOF
    std::size_t end = 0;          // past its EOF
};

struct Globals {
    std::vector<SheetEntry> sheets;
    std::size_t end = 0;  // past the EOF
};

// Walks the records from the start of the stream to the first EOF and collects the sheets in the
// order of their BOUNDSHEET records. That order is the index that links a sheet to its element in
// the panes vectors.
XlsResult<Globals> ReadGlobals(std::string_view stream)
{
    const auto bof = RecordAt(stream, 0);
    if (!bof || bof->type != kBof || bof->length < 4) {
        return Fail<Globals>("arbetsboken börjar inte som en Excel 97-2003-arbetsbok");
    }
    if (Get16(stream, bof->Body()) != kBiff8 || Get16(stream, bof->Body() + 2) != kGlobalsKind) {
        return Fail<Globals>("arbetsboken är av en äldre Excel-version");
    }
    Globals globals;
    for (std::size_t at = bof->End();;) {
        const auto record = RecordAt(stream, at);
        if (!record) {
            return Fail<Globals>("arbetsboken tar slut för tidigt");
        }
        if (record->type == kEof) {
            globals.end = record->End();
            break;
        }
        // After this record the bodies are encrypted, so offsets and flags read from them would be
        // meaningless.
        if (record->type == kFilePass) {
            return Fail<Globals>("arbetsboken är krypterad");
        }
        // Six bytes are needed: the position takes four, and the kind is the byte at offset 5.
        if (record->type == kBoundSheet && record->length >= 6) {
            globals.sheets.push_back(
                {record->Body(), Get32(stream, record->Body()), static_cast<std::uint8_t>(stream[record->Body() + 5])});
        }
        at = record->End();
    }
    return Ok(std::move(globals));
}

// Finds the sheet's window records in one pass from its BOF to the matching EOF. position comes
// from the file and may be anything; RecordAt refuses one that is past the end.
XlsResult<SheetRecords> ReadSheet(std::string_view stream, std::uint32_t position)
{
    const auto bof = RecordAt(stream, position);
    if (!bof || bof->type != kBof || bof->length < 4 || Get16(stream, bof->Body() + 2) != kWorksheetKind) {
        return Fail<SheetRecords>("ett blad börjar inte där arbetsboken säger");
    }
    SheetRecords sheet;
    sheet.begin = position;
    // The sheet's own BOF is counted already. An embedded chart has a BOF and EOF of its own, so
    // the first EOF met need not be the sheet's.
    int depth = 1;
    // True in the run of records that follows WINDOW2. PANE and SELECTION are taken only there.
    bool inWindow = false;
    for (std::size_t at = bof->End(); depth > 0;) {
        const auto record = RecordAt(stream, at);
        if (!record) {
            return Fail<SheetRecords>("ett blad tar slut för tidigt");
        }
        at = record->End();
        // Set for each record before the branches, so that after the loop it is just past the
        // closing EOF.
        sheet.end = at;
        if (record->type == kBof) {
            ++depth;
            continue;
        }
        if (record->type == kEof) {
            --depth;
            continue;
        }
        if (depth != 1) {
            continue;  // inside an embedded chart
        }
        if (record->type == kWindow2 && !sheet.window2 && record->length >= kWindow2Length) {
            sheet.window2 = *record;
            sheet.afterWindow = record->End();
            inWindow = true;
            continue;
        }
        if (!inWindow) {
            if (record->type == kIndex) {
                sheet.indexes.push_back(*record);
            }
            continue;
        }
        if (record->type == kPlv || record->type == kScl) {
            // Once a PANE or SELECTION has been seen the place stays put, as a new PANE must not
            // come after them.
            if (!sheet.pane && sheet.selections.empty()) {
                sheet.afterWindow = record->End();
            }
        } else if (record->type == kPane && !sheet.pane && record->length >= kPaneLength) {
            sheet.pane = *record;
        } else if (record->type == kSelection && record->length >= 1) {
            sheet.selections.push_back(*record);
        } else {
            // Another kind of record ends the run for good, since only the first WINDOW2 can start
            // it.
            inWindow = false;
        }
    }
    return Ok(std::move(sheet));
}

// The pane that gets the cursor is the one furthest down and to the right among those the split
// makes. With y = 3 and x = 0 it is kBottomLeft, and with no split at all kTopLeft.
std::uint8_t ActivePane(const SheetPane& pane)
{
    if (pane.x > 0 && pane.y > 0) {
        return kBottomRight;
    }
    if (pane.y > 0) {
        return kBottomLeft;
    }
    return pane.x > 0 ? kTopRight : kTopLeft;
}

// The ten bytes that both a replaced and a new PANE record get. Byte 9 stays zero.
std::string PaneBody(const SheetPane& pane)
{
    std::string body(kPaneLength, '\0');
    Put16(body, 0, pane.x);
    Put16(body, 2, pane.y);
    Put16(body, 4, pane.paneTopRow);
    Put16(body, 6, pane.paneLeftColumn);
    body[8] = static_cast<char>(ActivePane(pane));
    return body;
}

}  // namespace

// --- CompoundDocument ---

XlsResult<CompoundDocument> CompoundDocument::Read(std::string_view bytes)
{
    if (bytes.size() > kMaxCompoundDocumentSize) {
        return Fail<CompoundDocument>("filen är för stor");
    }
    if (bytes.size() < kHeaderSize || bytes.substr(0, kSignature.size()) != kSignature) {
        return Fail<CompoundDocument>("filen är ingen Excel 97-2003-fil");
    }
    const std::uint16_t sectorShift = Get16(bytes, 30);
    // The mini sector size (2^6 = 64) and the cutoff are constants in this code, so a file that
    // states other values is refused rather than misread. A sector shift of 9 gives 512-byte
    // sectors, 12 gives 4096.
    if (Get16(bytes, 28) != 0xFFFE || (sectorShift != 9 && sectorShift != 12) || Get16(bytes, 32) != 6 ||
        Get32(bytes, 56) != kMiniStreamCutoff) {
        return Fail<CompoundDocument>("filens huvud är skadat");
    }
    const SectorReader sectors(bytes, std::size_t{1} << sectorShift);
    const bool version3 = sectorShift == 9;
    const std::size_t perSector = sectors.SectorSize() / 4;

    // Where the allocation table is: the header's list, then the chain of extra lists.
    std::vector<std::uint32_t> fatSectors;
    // All 109 places are read, unused ones too; fatCount below tells how many of the collected
    // numbers count.
    for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) {
        fatSectors.push_back(Get32(bytes, 76 + 4 * i));
    }
    std::vector<bool> seenDifat(sectors.SectorCount(), false);
    // The last word of a list sector is the number of the next one, so it is left out of what is
    // inserted. Both the count from the header and seenDifat stop a list that loops. A list that
    // ends early is caught by the fatCount check if numbers are lacking.
    for (std::uint32_t difat = Get32(bytes, 68), left = Get32(bytes, 72); left > 0 && difat != kEndOfChain; --left) {
        const auto data = sectors.Sector(difat);
        if (!data || seenDifat[difat]) {
            return Fail<CompoundDocument>("filens sektortabell är skadad");
        }
        seenDifat[difat] = true;
        const auto words = Words(*data);
        fatSectors.insert(fatSectors.end(), words.begin(), words.end() - 1);
        difat = words.back();
    }
    const std::uint32_t fatCount = Get32(bytes, 44);
    // Must come before the reserve and the loop: it bounds the memory asked for by the file's real
    // size and keeps fatSectors[i] in range.
    if (fatCount > fatSectors.size() || fatCount > sectors.SectorCount()) {
        return Fail<CompoundDocument>("filens sektortabell är skadad");
    }
    std::vector<std::uint32_t> fat;
    fat.reserve(std::size_t{fatCount} * perSector);
    for (std::size_t i = 0; i < fatCount; ++i) {
        const auto data = sectors.Sector(fatSectors[i]);
        if (!data) {
            return Fail<CompoundDocument>("filen tar slut för tidigt");
        }
        const auto words = Words(*data);
        fat.insert(fat.end(), words.begin(), words.end());
    }

    const auto directory = sectors.Chain(Get32(bytes, 48), fat);
    // At least one entry is required, as front() below relies on it.
    if (!directory || directory->size() < kEntrySize) {
        return Fail<CompoundDocument>("filens katalog är skadad");
    }
    CompoundDocument document;
    for (std::size_t at = 0; at + kEntrySize <= directory->size(); at += kEntrySize) {
        Entry entry;
        entry.rawEntry = directory->substr(at, kEntrySize);
        entry.type = static_cast<std::uint8_t>(entry.rawEntry[66]);
        entry.name = EntryName(entry.rawEntry);
        document.m_entries.push_back(std::move(entry));
    }
    Entry& root = document.m_entries.front();
    if (root.type != kTypeRoot) {
        return Fail<CompoundDocument>("filens katalog är skadad");
    }
    // In files with 512-byte sectors the high half of the size is ignored, whatever it holds.
    const auto sizeOf = [&](const Entry& entry) -> std::uint64_t {
        const std::uint64_t low = Get32(entry.rawEntry, 120);
        return version3 ? low : low | (std::uint64_t{Get32(entry.rawEntry, 124)} << 32);
    };

    std::string miniStream;
    std::vector<std::uint32_t> miniFat;
    // The root entry's start and size describe the mini stream, which itself lies in ordinary
    // sectors. It must be in place before the small streams can be read.
    if (Get32(root.rawEntry, 116) != kEndOfChain && sizeOf(root) > 0) {
        auto chain = sectors.Chain(Get32(root.rawEntry, 116), fat);
        if (!chain || chain->size() < sizeOf(root)) {
            return Fail<CompoundDocument>("filens minisektorer är skadade");
        }
        chain->resize(static_cast<std::size_t>(sizeOf(root)));
        miniStream = std::move(*chain);
    }
    if (Get32(bytes, 64) > 0 && Get32(bytes, 60) != kEndOfChain) {
        const auto chain = sectors.Chain(Get32(bytes, 60), fat);
        if (!chain) {
            return Fail<CompoundDocument>("filens minisektortabell är skadad");
        }
        miniFat = Words(*chain);
    }
    // Entry 0 is the root, whose chain is the mini stream and not a stream of its own. Entries
    // that are not streams keep just their raw bytes, which Write puts back.
    for (std::size_t i = 1; i < document.m_entries.size(); ++i) {
        Entry& entry = document.m_entries[i];
        if (entry.type != kTypeStream) {
            continue;
        }
        const std::uint64_t size = sizeOf(entry);
        // Refuses absurd sizes early, and makes the narrowing to size_t further down lossless.
        if (size > bytes.size()) {
            return Fail<CompoundDocument>("en ström i filen är längre än filen");
        }
        const std::uint32_t first = Get32(entry.rawEntry, 116);
        if (size == 0) {
            continue;
        }
        // The size alone decides which table the start number belongs to. The same number means
        // different bytes in the mini stream and in the file.
        auto chain = size < kMiniStreamCutoff ? MiniChain(miniStream, first, miniFat) : sectors.Chain(first, fat);
        if (!chain || chain->size() < size) {
            return Fail<CompoundDocument>("en ström i filen tar slut för tidigt");
        }
        // A chain is whole sectors; the padding after the stream's end is cut off.
        chain->resize(static_cast<std::size_t>(size));
        entry.data = std::move(*chain);
    }
    return Ok(std::move(document));
}

// Gives the first match in directory order, whichever storage it is in, or nullptr. The pointer is
// to the document's own data, so what is written through the non-const overload is what Write
// saves.
const std::string* CompoundDocument::Stream(std::string_view name) const
{
    for (const Entry& entry : m_entries) {
        if (entry.type == kTypeStream && EqualsIgnoreAsciiCase(entry.name, name)) {
            return &entry.data;
        }
    }
    return nullptr;
}

// The cast is allowed because this document is not const; only the lookup is shared.
std::string* CompoundDocument::Stream(std::string_view name)
{
    return const_cast<std::string*>(std::as_const(*this).Stream(name));
}

// Lays the file out anew in 512-byte sectors, whatever the size was when read. The order is
// header, allocation table, its extra lists, directory, mini table, mini stream, large streams.
// Sector numbers are handed out first and the bytes appended afterwards, so both halves must keep
// to this same order.
std::string CompoundDocument::Write() const
{
    constexpr std::size_t kSector = kWrittenSectorSize;
    constexpr std::size_t kPerSector = kSector / 4;
    const auto sectorsFor = [](std::size_t bytes) { return (bytes + kSector - 1) / kSector; };

    // The small streams one after another in the mini stream, each from a mini sector of its own.
    std::string miniStream;
    std::vector<std::uint32_t> miniFat;
    // Runs parallel to m_entries, as largeStart does. An empty stream keeps kEndOfChain as its
    // start.
    std::vector<std::uint32_t> miniStart(m_entries.size(), kEndOfChain);
    std::size_t largeSectors = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.type != kTypeStream || entry.data.empty()) {
            continue;
        }
        if (entry.data.size() >= kMiniStreamCutoff) {
            largeSectors += sectorsFor(entry.data.size());
            continue;
        }
        const std::size_t count = (entry.data.size() + kMiniSectorSize - 1) / kMiniSectorSize;
        // The mini table has one word per mini sector, so its size is the next free number. This
        // holds because the data is padded to whole mini sectors below: 100 bytes take two, with
        // 28 zeros at the end.
        const auto first = static_cast<std::uint32_t>(miniFat.size());
        miniStart[i] = first;
        for (std::size_t k = 0; k < count; ++k) {
            miniFat.push_back(k + 1 < count ? first + static_cast<std::uint32_t>(k) + 1 : kEndOfChain);
        }
        miniStream += entry.data;
        miniStream.append(count * kMiniSectorSize - entry.data.size(), '\0');
    }
    const std::size_t directorySectors = sectorsFor(m_entries.size() * kEntrySize);
    const std::size_t miniFatSectors = sectorsFor(miniFat.size() * 4);
    const std::size_t miniStreamSectors = sectorsFor(miniStream.size());
    const std::size_t contentSectors = directorySectors + miniFatSectors + miniStreamSectors + largeSectors;
    std::size_t fatSectors = 0;
    std::size_t difatSectors = 0;
    // The table must also cover its own sectors and the extra lists, so the counts are raised
    // until they agree. With 128 content sectors the first pass gives 1 table sector, the second 2
    // (129 sectors to cover), and the third 2 again, which ends the loop.
    while (true) {
        const std::size_t total = contentSectors + fatSectors + difatSectors;
        const std::size_t needFat = (total + kPerSector - 1) / kPerSector;
        // A list sector holds 127 numbers and a link, rounded up: 110 to 236 table sectors need
        // one list sector, 237 need two.
        const std::size_t needDifat =
            needFat > kHeaderDifatEntries ? (needFat - kHeaderDifatEntries + kPerSector - 2) / (kPerSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) {
            break;
        }
        fatSectors = needFat;
        difatSectors = needDifat;
    }

    std::vector<std::uint32_t> fat(fatSectors * kPerSector, kFreeSector);
    std::uint32_t next = 0;
    // The table takes sectors 0 and up, which is why the header and the extra lists can write an
    // index as the sector number.
    for (std::size_t i = 0; i < fatSectors; ++i) {
        fat[next++] = kFatSector;
    }
    const std::uint32_t firstDifat = difatSectors > 0 ? next : kEndOfChain;
    for (std::size_t i = 0; i < difatSectors; ++i) {
        fat[next++] = kDifatSector;
    }
    // Reserves count consecutive sectors from next, links them and returns the first, or
    // kEndOfChain for none. Each call moves next on, so the order of the calls is the order of the
    // parts in the file.
    const auto chain = [&](std::size_t count) {
        const std::uint32_t first = count > 0 ? next : kEndOfChain;
        for (std::size_t k = 0; k < count; ++k, ++next) {
            fat[next] = k + 1 < count ? next + 1 : kEndOfChain;
        }
        return first;
    };
    const std::uint32_t firstDirectory = chain(directorySectors);
    const std::uint32_t firstMiniFat = chain(miniFatSectors);
    const std::uint32_t firstMiniStream = chain(miniStreamSectors);
    std::vector<std::uint32_t> largeStart(m_entries.size(), kEndOfChain);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.type == kTypeStream && entry.data.size() >= kMiniStreamCutoff) {
            largeStart[i] = chain(sectorsFor(entry.data.size()));
        }
    }

    std::string out(kHeaderSize, '\0');
    out.replace(0, kSignature.size(), kSignature);
    Put16(out, 24, 0x003E);
    Put16(out, 26, 3);
    Put16(out, 28, 0xFFFE);
    Put16(out, 30, 9);
    Put16(out, 32, 6);
    Put32(out, 44, static_cast<std::uint32_t>(fatSectors));
    Put32(out, 48, firstDirectory);
    Put32(out, 56, kMiniStreamCutoff);
    Put32(out, 60, firstMiniFat);
    Put32(out, 64, static_cast<std::uint32_t>(miniFatSectors));
    Put32(out, 68, firstDifat);
    Put32(out, 72, static_cast<std::uint32_t>(difatSectors));
    for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) {
        Put32(out, 76 + 4 * i, i < fatSectors ? static_cast<std::uint32_t>(i) : kFreeSector);
    }
    // Fills up to the next sector boundary, counted from the end of the header. The outer
    // remainder makes it add nothing when the output is already aligned, instead of a whole empty
    // sector.
    const auto pad = [&] { out.append((kSector - (out.size() - kHeaderSize) % kSector) % kSector, '\0'); };
    for (const std::uint32_t word : fat) {
        Append32(out, word);
    }
    for (std::size_t d = 0; d < difatSectors; ++d) {
        for (std::size_t k = 0; k + 1 < kPerSector; ++k) {
            // The numbers go on where the header's 109 stop: the second list sector starts at 109
            // + 127 = 236.
            const std::size_t fatIndex = kHeaderDifatEntries + d * (kPerSector - 1) + k;
            Append32(out, fatIndex < fatSectors ? static_cast<std::uint32_t>(fatIndex) : kFreeSector);
        }
        Append32(out, d + 1 < difatSectors ? firstDifat + static_cast<std::uint32_t>(d) + 1 : kEndOfChain);
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // Start and size are patched into a copy of the raw entry; name and tree links stay. The
        // links are entry numbers, so the entries must be written in the order they were read.
        std::string entry = m_entries[i].rawEntry;
        if (m_entries[i].type == kTypeRoot) {
            Put32(entry, 116, miniStream.empty() ? kEndOfChain : firstMiniStream);
            Put32(entry, 120, static_cast<std::uint32_t>(miniStream.size()));
            Put32(entry, 124, 0);
        } else if (m_entries[i].type == kTypeStream) {
            const std::size_t size = m_entries[i].data.size();
            Put32(entry, 116, size >= kMiniStreamCutoff ? largeStart[i] : miniStart[i]);
            Put32(entry, 120, static_cast<std::uint32_t>(size));
            Put32(entry, 124, 0);
        }
        out += entry;
    }
    // Four entries fill a sector, and unused places get empty ones. Their links must say kNoEntry,
    // as zero would point at the root.
    while ((out.size() - kHeaderSize) % kSector != 0) {
        std::string unused(kEntrySize, '\0');
        Put32(unused, 68, kNoEntry);
        Put32(unused, 72, kNoEntry);
        Put32(unused, 76, kNoEntry);
        out += unused;
    }
    for (const std::uint32_t word : miniFat) {
        Append32(out, word);
    }
    pad();
    out += miniStream;
    pad();
    // Same test and same order as where largeStart was filled; otherwise the start numbers would
    // point at another stream's data.
    for (const Entry& entry : m_entries) {
        if (entry.type == kTypeStream && entry.data.size() >= kMiniStreamCutoff) {
            out += entry.data;
            pad();
        }
    }
    return out;
}

// --- Panes ---

XlsResult<std::vector<std::optional<SheetPane>>> ReadSheetPanes(std::string_view stream)
{
    using Panes = std::vector<std::optional<SheetPane>>;
    // The result has one element for each sheet ReadGlobals lists. Sheets that are not worksheets
    // and worksheets without panes get an empty element, so the indexes match what SetSheetPanes
    // expects.
    const auto globals = ReadGlobals(stream);
    if (!globals) {
        return Fail<Panes>(globals.error.message);
    }
    Panes panes;
    for (const SheetEntry& entry : globals.value->sheets) {
        if (entry.kind != 0) {
            panes.emplace_back();
            continue;
        }
        const auto sheet = ReadSheet(stream, entry.position);
        if (!sheet) {
            return Fail<Panes>(sheet.error.message);
        }
        const auto& records = *sheet.value;
        if (!records.window2) {
            panes.emplace_back();
            continue;
        }
        const std::uint16_t flags = Get16(stream, records.window2->Body());
        // A sheet counts as having panes if there is a PANE record or either frozen bit is set.
        // With the bits alone, the fields that come from PANE keep their defaults.
        if (!records.pane && (flags & kFrozenFlags) == 0) {
            panes.emplace_back();
            continue;
        }
        SheetPane pane;
        pane.frozen = (flags & 0x0008) != 0;
        pane.topRow = Get16(stream, records.window2->Body() + 2);
        pane.leftColumn = Get16(stream, records.window2->Body() + 4);
        if (records.pane) {
            const std::size_t body = records.pane->Body();
            pane.x = Get16(stream, body);
            pane.y = Get16(stream, body + 2);
            pane.paneTopRow = Get16(stream, body + 4);
            pane.paneLeftColumn = Get16(stream, body + 6);
        }
        panes.push_back(pane);
    }
    return Ok(std::move(panes));
}

// An empty element, or a vector that is too short, leaves the sheet's panes as they are. Edits
// that keep the length are made at once in edited; new PANE records are collected and put in at
// the end, so offsets found in stream stay right for edited throughout the loop.
XlsResult<std::string> SetSheetPanes(std::string_view stream, const std::vector<std::optional<SheetPane>>& panes)
{
    const auto globals = ReadGlobals(stream);
    if (!globals) {
        return Fail<std::string>(globals.error.message);
    }
    std::string edited(stream);
    std::vector<std::pair<std::size_t, std::string>> insertions;  // (where, record), by place
    std::vector<SheetRecords> sheets;
    for (std::size_t i = 0; i < globals.value->sheets.size(); ++i) {
        const SheetEntry& entry = globals.value->sheets[i];
        if (entry.kind != 0) {
            continue;
        }
        auto sheet = ReadSheet(stream, entry.position);
        if (!sheet) {
            return Fail<std::string>(sheet.error.message);
        }
        // Kept even if the sheet is not edited: its range must be checked for overlap, and its
        // index must be corrected when records are put in ahead of it.
        sheets.push_back(*sheet.value);
        const SheetRecords& records = sheets.back();
        if (i >= panes.size() || !panes[i] || !records.window2) {
            continue;
        }
        const SheetPane& pane = *panes[i];
        const std::size_t window = records.window2->Body();
        std::uint16_t flags = Get16(edited, window);
        // The other bits of the flags are left alone.
        flags = pane.frozen ? static_cast<std::uint16_t>(flags | kFrozenFlags)
                            : static_cast<std::uint16_t>(flags & ~kFrozenFlags);
        Put16(edited, window, flags);
        Put16(edited, window + 2, pane.topRow);
        Put16(edited, window + 4, pane.leftColumn);
        const std::string body = PaneBody(pane);
        if (records.pane) {
            // Replaces ten bytes with ten. If the record is longer, the rest of it remains.
            edited.replace(records.pane->Body(), body.size(), body);
        } else {
            std::string record(4, '\0');
            Put16(record, 0, kPane);
            Put16(record, 2, static_cast<std::uint16_t>(body.size()));
            record += body;
            // PANE must stand after the window records and before the first SELECTION.
            const std::size_t where = records.selections.empty() ? records.afterWindow : records.selections.front().at;
            insertions.emplace_back(where, std::move(record));
        }
        // The selection belongs to the pane the cursor is in.
        const auto active = static_cast<char>(ActivePane(pane));
        const bool hasActive = std::any_of(records.selections.begin(), records.selections.end(),
                                           [&](const Record& s) { return edited[s.Body()] == active; });
        if (!hasActive) {
            // Going from no split to frozen rows, the one selection for kTopLeft (3) becomes
            // kBottomLeft (2). If a selection for the active pane exists, or none is for the top
            // left, nothing is changed.
            for (const Record& selection : records.selections) {
                if (edited[selection.Body()] == static_cast<char>(kTopLeft)) {
                    edited[selection.Body()] = active;
                    break;
                }
            }
        }
    }
    // Each sheet's records are its own: sheets that share or overlap would be edited twice.
    std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, globals.value->end}};
    for (const SheetRecords& sheet : sheets) {
        ranges.emplace_back(sheet.begin, sheet.end);
    }
    // Once sorted by start, an overlap anywhere shows up between two neighbours. Ranges that
    // merely touch are fine. The globals are among them, so this also proves that the new records
    // go in after the globals.
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second) {
            return Fail<std::string>("två blad i arbetsboken delar poster");
        }
    }
    // Nothing has moved, so the stored positions are still right.
    if (insertions.empty()) {
        return Ok(std::move(edited));
    }
    // BOUNDSHEET order need not be stream order, and both the search in moved and the copying
    // below need ascending places.
    std::sort(insertions.begin(), insertions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Where a byte of the stream is once the records are in: moved by the records put in at or before it.
    std::vector<std::size_t> wheres;
    std::vector<std::size_t> shiftAfter;  // the size of the first i + 1 records put in
    for (const auto& [where, record] : insertions) {
        wheres.push_back(where);
        shiftAfter.push_back((shiftAfter.empty() ? 0 : shiftAfter.back()) + record.size());
    }
    // With 14-byte records put in at 1000 and 2000, 999 stays, 1000 becomes 1014 and 2500 becomes
    // 2528. The upper bound makes a byte exactly at an insertion move, since the new record goes
    // before it.
    const auto moved = [&](std::size_t position) {
        const auto before = std::upper_bound(wheres.begin(), wheres.end(), position) - wheres.begin();
        return position + (before == 0 ? 0 : shiftAfter[static_cast<std::size_t>(before) - 1]);
    };
    std::string out;
    std::size_t from = 0;
    for (const auto& [where, record] : insertions) {
        out.append(edited, from, where - from);
        out += record;
        from = where;
    }
    out.append(edited, from, std::string::npos);
    // Positions in the stream are 32-bit fields, so a longer stream could not be addressed.
    if (out.size() > UINT32_MAX) {
        return Fail<std::string>("arbetsboken blir för stor");
    }
    // field is an offset in out, while the value stored there is still a position in the old
    // stream. It must be run once per field, or the shift is added twice.
    const auto fix = [&](std::size_t field) {
        Put32(out, field, static_cast<std::uint32_t>(moved(Get32(out, field))));
    };
    // Stream positions: the sheets' places and each sheet's row-block index. The string table's buckets
    // (EXTSST) point into the globals, which come before every sheet and so before every record put in.
    for (const SheetEntry& entry : globals.value->sheets) {
        fix(moved(entry.field));
    }
    for (const SheetRecords& sheet : sheets) {
        for (const Record& index : sheet.indexes) {
            if (index.length < 16) {
                continue;
            }
            // The INDEX record itself may have moved because of records put into sheets before it.
            // Its body holds one position at byte 12 and then a list of them from byte 16; a zero
            // stays zero, as no record is put in at the start of the stream.
            const std::size_t body = moved(index.Body());
            fix(body + 12);
            for (std::size_t at = 16; at + 4 <= index.length; at += 4) {
                fix(body + at);
            }
        }
    }
    return Ok(std::move(out));
}

// Takes a whole file and returns a whole new one; xls is not changed, so the caller still has the
// original if this fails.
XlsResult<std::string> SetXlsPanes(std::string_view xls, const std::vector<std::optional<SheetPane>>& panes)
{
    auto document = CompoundDocument::Read(xls);
    if (!document) {
        return Fail<std::string>(document.error.message);
    }
    // The pointer is into document, which must stay where it is until Write has run.
    std::string* stream = document.value->Stream("Workbook");
    if (stream == nullptr) {
        return Fail<std::string>("filen har ingen arbetsbok av Excel 97-2003");
    }
    auto edited = SetSheetPanes(*stream, panes);
    if (!edited) {
        return Fail<std::string>(edited.error.message);
    }
    *stream = std::move(*edited.value);
    return Ok(document.value->Write());
}

}  // namespace fyllark::generate
