// Workbook packages in any bytes, worked on as the generation does: open, copy a sheet, write
// cells, format, save, reopen. Opening may refuse the input; once it has accepted it, the saved
// file must open again and hold what was written.
//
// An input that starts with "PK" is taken as the zip file itself. Any other input is a list of
// parts, each introduced by a line "=== <part name>", packed here as a stored zip: the parts'
// XML is then in plain sight of the fuzzer's mutations and its dictionary.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "FuzzSupport.h"
#include "workbook/Workbook.h"

namespace {

namespace wb = fyllark::workbook;
using fyllark::fuzz::Check;
using fyllark::fuzz::Fail;

constexpr std::string_view kPartMark = "=== ";

// Both views point into the fuzzer's input, so a part is usable only while that buffer lives.
struct Part {
    std::string_view name;
    std::string_view data;
};

// Cuts the input at its part marks without copying. "=== a\nX\n=== b\nY" gives a with "X" and b
// with "Y"; the line feed before a mark belongs to neither. Input without a mark gives no parts,
// and empty or repeated names are passed on unchecked.
std::vector<Part> SplitParts(std::string_view input)
{
    std::vector<Part> parts;
    std::size_t at = input.substr(0, kPartMark.size()) == kPartMark ? 0 : input.find("\n" + std::string(kPartMark));
    if (at != 0 && at != std::string_view::npos) {
        ++at;
    }
    while (at != std::string_view::npos) {
        const std::size_t nameStart = at + kPartMark.size();
        // A search that finds nothing returns the largest size_t, which min turns into the end of
        // the input. A last line with only a mark and a name therefore still gives a part, with
        // empty data.
        const std::size_t nameEnd = std::min(input.find('\n', nameStart), input.size());
        const std::size_t dataStart = std::min(nameEnd + 1, input.size());
        // The search begins at the line feed that ends the name, because that same line feed may
        // introduce the next mark. In "=== a\n=== b" both nameEnd and next are 5 while dataStart
        // is 6; the max below then makes the length 0 instead of letting it wrap around.
        std::size_t next = input.find("\n" + std::string(kPartMark), nameEnd);
        const std::size_t dataEnd = next == std::string_view::npos ? input.size() : next;
        parts.push_back({input.substr(nameStart, nameEnd - nameStart),
                         input.substr(dataStart, std::max(dataStart, dataEnd) - dataStart)});
        at = next == std::string_view::npos ? next : next + 1;
    }
    return parts;
}

// Zip fields are little-endian, so the low byte goes first, and bits above the sixteenth are
// dropped. Through Put32, 0x04034b50 comes out as the bytes 50 4B 03 04.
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

// A zip archive holding the parts uncompressed.
std::string StoredZip(const std::vector<Part>& parts)
{
    constexpr std::uint32_t kUtf8Names = 1u << 11;
    std::string zip;
    // The central directory is built alongside the entries, because each of its records needs the
    // offset of a local header, but it may only follow the last entry.
    std::string directory;
    for (const Part& part : parts) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(part.data.data()), static_cast<uInt>(part.data.size())));
        const auto size = static_cast<std::uint32_t>(part.data.size());
        const auto nameLength = static_cast<std::uint32_t>(part.name.size());
        // Must be read before the header is appended, as it says where this part's local header
        // begins. A part named "a" holding "X" takes 30 + 1 + 1 = 32 bytes, so the part after it
        // starts at 32.
        const auto offset = static_cast<std::uint32_t>(zip.size());

        Put32(zip, 0x04034b50);
        Put16(zip, 20);
        Put16(zip, kUtf8Names);
        Put16(zip, 0);  // stored
        Put16(zip, 0);
        Put16(zip, 0x21);  // 1980-01-01
        Put32(zip, crc);
        // Compressed and uncompressed size are equal because the data is stored as it is.
        Put32(zip, size);
        Put32(zip, size);
        Put16(zip, nameLength);
        Put16(zip, 0);
        zip += part.name;
        zip += part.data;

        // The directory record repeats the flags, date, checksum, sizes and name length of the
        // local header; the two must agree, so change them together.
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, kUtf8Names);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, size);
        Put32(directory, size);
        Put16(directory, nameLength);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += part.name;
    }
    // Read before the directory is appended, since the end record must point at the directory's
    // first byte.
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    // Entries on this disk and entries in all, equal because the archive is a single piece. With
    // no parts the whole archive is just this 22-byte end record.
    Put16(zip, static_cast<std::uint32_t>(parts.size()));
    Put16(zip, static_cast<std::uint32_t>(parts.size()));
    Put32(zip, static_cast<std::uint32_t>(directory.size()));
    Put32(zip, directoryOffset);
    Put16(zip, 0);
    return zip;
}

std::string Describe(const wb::Error& error)
{
    return "error " + std::to_string(static_cast<int>(error.kind)) + ": " + error.message;
}

// A cell the workbook must give back. Sheets count from 0, rows and columns from 1.
struct Written {
    int sheet = 0;
    int row = 0;
    int column = 0;
    std::string text;
};

}  // namespace

// Keeps its own record of the cells the workbook accepted and holds it against the open book
// before saving and against the reopened file afterwards. Most edits may be refused without
// failing the run; they are there to disturb what gets saved.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fyllark::fuzz::AsText(data, size);
    std::string bytes = input.substr(0, 2) == "PK" ? std::string(input) : StoredZip(SplitParts(input));

    auto opened = wb::Workbook::OpenBytes(std::move(bytes), "fuzz.xlsx");
    if (!opened) {
        Check(!opened.GetError().message.empty(), "a refused package has no message");
        return 0;
    }
    wb::Workbook& book = opened.Value();
    (void)book.Info();
    const int sheets = book.SheetCount();
    Check(sheets >= 1, "a workbook without sheets was opened");

    // Where to write: from the input's size, so that a mutation moves it.
    const int row = 1 + static_cast<int>(size % 40);
    // Rows fall in 1 to 40 and columns in 1 to 12. An input of 500 bytes gives row 1 + 20 = 21 and
    // column 1 + 12 % 12 = 1.
    const int column = 1 + static_cast<int>((size / 40) % 12);
    std::vector<Written> written;
    const auto write = [&](int sheet, int r, int c, std::string text) {
        if (book.SetCellText(sheet, r, c, text)) {
            // A cell holds only its last text, so an older record of it must go. This happens when
            // the copy is refused: target stays 0, and an input of 81 bytes gives row 2, column 3,
            // the cell written first.
            std::erase_if(written, [&](const Written& w) { return w.sheet == sheet && w.row == r && w.column == c; });
            written.push_back({sheet, r, c, std::move(text)});
        }
    };

    // The text holds characters that XML must escape and letters that take two bytes each in
    // UTF-8.
    write(0, 2, 3, "first sheet <&> \xC3\xA5\xC3\xA4\xC3\xB6");
    int target = 0;
    if (auto copy = book.CopySheet(0, sheets - 1)) {
        target = copy.Value();
        Check(book.SheetCount() == sheets + 1, "a copied sheet is missing");
        (void)book.RenameSheet(target, "Fuzz copy");
    }
    (void)book.CopyRowFormats(target, 1, row, row + 2);
    // The sequence "]]>" may not stand unescaped in XML text, so this tests the writer beyond the
    // usual markup characters.
    write(target, row, column, "copy \"quoted\" ]]> \xE2\x82\xAC");
    const wb::CellRange cleared{row + 1, 1, row + 1, column};
    if (book.ClearContents(target, cleared)) {
        for (Written& cell : written) {
            if (cell.sheet == target && cell.row == cleared.firstRow && cell.column <= cleared.lastColumn) {
                // The record is kept with empty text instead of being removed, so the cell must
                // also read back empty after saving. The range starts at column 1, which is why
                // only its last column is tested.
                cell.text.clear();
            }
        }
    }
    (void)book.SetBottomBorder(target, {row, 1, row, column}, wb::BorderWeight::Medium);
    (void)book.AddRowBreak(target, row + 3);
    (void)book.FitColumnWidths(target);
    (void)book.SelectSheet(target);
    (void)book.SetActiveCell(target, row, column);
    for (const Written& cell : written) {
        const auto text = book.CellText(cell.sheet, cell.row, cell.column);
        Check(text && text.Value() == cell.text, "a written cell reads back different before saving",
              wb::CellName(cell.row, cell.column));
    }

    // Being static, the name is made once per process, and runs that end with the same kind of
    // workbook reuse one path.
    static const auto scratch = fyllark::fuzz::ScratchFile("saved");
    const auto path = scratch.string() + "." + std::string(wb::KindName(book.Kind()));
    const wb::Status saved = book.SaveAs(path);
    if (!saved) {
        // Size and memory are the only accepted reasons for refusing to save something that could
        // be opened.
        Check(saved.GetError().kind == wb::ErrorKind::TooLarge || saved.GetError().kind == wb::ErrorKind::OutOfMemory,
              "an opened workbook could not be saved", Describe(saved.GetError()));
        return 0;
    }

    auto reopened = wb::Workbook::Open(path);
    if (!reopened) {
        Fail("a saved workbook does not open again", Describe(reopened.GetError()));
    }
    const wb::Workbook& again = reopened.Value();
    Check(again.SheetCount() == book.SheetCount(), "the saved workbook has another number of sheets");
    // Names are compared with the open book and not with fixed texts, because the renaming above
    // may have been refused.
    for (int sheet = 0; sheet < book.SheetCount(); ++sheet) {
        Check(again.SheetName(sheet) == book.SheetName(sheet), "a sheet name changed in saving", book.SheetName(sheet));
    }
    for (const Written& cell : written) {
        const auto text = again.CellText(cell.sheet, cell.row, cell.column);
        Check(text && text.Value() == cell.text, "a written cell was lost in saving",
              book.SheetName(cell.sheet) + "!" + wb::CellName(cell.row, cell.column) + ": " +
                  (text ? text.Value() : Describe(text.GetError())));
    }
    return 0;
}
