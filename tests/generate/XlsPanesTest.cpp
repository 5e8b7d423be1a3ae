// The compound document and BIFF8 records that carry a sheet's panes in an Excel 97-2003 file.

#include "generate/XlsPanes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace fyllark::generate {
namespace {

using testing::ReadFileBytes;
using testing::SharedFixture;
using testing::TestFixture;
using Panes = std::vector<std::optional<SheetPane>>;

// Reads two bytes with the low one first. The casts to unsigned char keep a byte such as 0xD7 from
// being sign-extended and flooding the high half. The index isn't checked, so at + 1 must lie
// inside the view.
std::uint16_t Get16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Joins two 16-bit halves, low half first. The upper half is widened before the shift, because a
// 16-bit value is promoted to a signed int, which 0x8000 or more shifted by 16 would overflow.
std::uint32_t Get32(std::string_view bytes, std::size_t at)
{
    return Get16(bytes, at) | (static_cast<std::uint32_t>(Get16(bytes, at + 2)) << 16);
}

// Returns a copy, since the document that owns the stream ends with this function. A failure is
// noted without stopping the test, and the caller goes on with an empty string.
std::string WorkbookStream(std::string_view xls)
{
    const auto document = CompoundDocument::Read(xls);
    EXPECT_TRUE(document) << document.error.message;
    const std::string* stream = document ? document.value->Stream("Workbook") : nullptr;
    EXPECT_NE(stream, nullptr);
    return stream != nullptr ? *stream : std::string();
}

// Where each record of the stream starts, by its type.
std::vector<std::pair<std::size_t, std::uint16_t>> Records(std::string_view stream)
{
    std::vector<std::pair<std::size_t, std::uint16_t>> records;
    // A record is a 2-byte type, a 2-byte body length and the body, so a record with an empty body
    // still moves on by 4 and the walk ends. A tail shorter than a header is passed over, and a
    // body that runs past the end isn't reported.
    for (std::size_t at = 0; at + 4 <= stream.size(); at += 4 + Get16(stream, at + 2)) {
        records.emplace_back(at, Get16(stream, at));
    }
    return records;
}

// For a frozen pane y counts rows, and rows are numbered from 0. With rows = 7, rows 0 to 6 stay
// in place and the lower pane starts at row 7, which is why both fields get the same number.
SheetPane RowsFrozen(std::uint16_t rows)
{
    SheetPane pane;
    pane.y = rows;
    pane.paneTopRow = rows;
    return pane;
}

TEST(XlsPanes, ACompoundDocumentWrittenAnewHoldsTheSameStreams)
{
    const std::string xls = ReadFileBytes(SharedFixture("FBLTAY.xls"));
    auto document = CompoundDocument::Read(xls);
    ASSERT_TRUE(document) << document.error.message;
    const std::string written = document.value->Write();
    const auto again = CompoundDocument::Read(written);
    ASSERT_TRUE(again) << again.error.message;
    // The last name is split in two literals because D is a hex digit: written together, the
    // escape would swallow it and give another character than 5.
    for (const char* name : {"Workbook", "\x05SummaryInformation",
                             "\x05"
                             "DocumentSummaryInformation"}) {
        ASSERT_NE(document.value->Stream(name), nullptr) << name;
        ASSERT_NE(again.value->Stream(name), nullptr) << name;
        EXPECT_EQ(*again.value->Stream(name), *document.value->Stream(name)) << name;
    }
    // Writing what was read back gives the same bytes again, so the layout depends on the contents
    // alone.
    EXPECT_EQ(again.value->Write(), written);

    // A stream large enough that the sector table needs more sectors than the header can list.
    std::string large(9 << 20, '\0');
    // 9 MiB is 18432 sectors of 512 bytes. A table sector holds 128 entries, so 144 of them are
    // needed, while the header has room for 109. The rest must be listed in sectors of their own.
    for (std::size_t i = 0; i < large.size(); ++i) {
        // i * 31 alone repeats every 256 bytes and would make all sectors alike. The second term
        // steps once per 4096 bytes, so sectors swapped between neighbouring blocks show up as a
        // difference.
        large[i] = static_cast<char>(i * 31 + (i >> 12));
    }
    *document.value->Stream("Workbook") = large;
    const auto big = CompoundDocument::Read(document.value->Write());
    ASSERT_TRUE(big) << big.error.message;
    EXPECT_EQ(*big.value->Stream("Workbook"), large);
    // Growing one stream moves the others to new sectors, and their contents must survive that.
    EXPECT_EQ(*big.value->Stream("\x05SummaryInformation"), *again.value->Stream("\x05SummaryInformation"));
}

TEST(XlsPanes, PanesSetOnASheetReadBackAndEveryStreamPositionStillHolds)
{
    const std::string xls = ReadFileBytes(SharedFixture("FBLTAY.xls"));
    const std::string before = WorkbookStream(xls);
    const auto original = ReadSheetPanes(before);
    ASSERT_TRUE(original) << original.error.message;
    // The size check below counts on this start: two sheets, neither with a pane.
    EXPECT_EQ(*original.value, (Panes{std::nullopt, std::nullopt}));

    // The fields set to numbers all differ, so two that were swapped when written or read would be
    // noticed.
    SheetPane split;
    split.frozen = false;
    split.x = 1440;
    split.y = 720;
    split.paneTopRow = 12;
    split.paneLeftColumn = 2;
    split.topRow = 4;
    // The list to set and the list expected back are kept apart because they differ when the first
    // is shorter than the number of sheets.
    const struct {
        Panes set;
        Panes read;
    } cases[] = {
        {{std::nullopt, RowsFrozen(7)}, {std::nullopt, RowsFrozen(7)}},
        {{split, RowsFrozen(7)}, {split, RowsFrozen(7)}},
        {{RowsFrozen(1)}, {RowsFrozen(1), std::nullopt}},  // a shorter list leaves the rest
        {{}, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        // Each case starts from the untouched file, so no pane carries over from the case before.
        const auto written = SetXlsPanes(xls, c.set);
        ASSERT_TRUE(written) << written.error.message;
        const std::string after = WorkbookStream(*written.value);
        const auto panes = ReadSheetPanes(after);
        ASSERT_TRUE(panes) << panes.error.message;
        EXPECT_EQ(*panes.value, c.read);

        // The sheets' places and every row-block index point where they did.
        std::size_t sheets = 0;
        for (const auto& [at, type] : Records(after)) {
            if (type == 0x0085) {
                // A BOUNDSHEET body begins with the stream position of its sheet, where a BOF
                // record must stand. A PANE added to the first sheet moves the second, so this
                // number has to be raised with it.
                EXPECT_EQ(Get16(after, Get32(after, at + 4)), 0x0809) << "a sheet's place";
                ++sheets;
            }
            if (type == 0x020B) {
                // The body of an INDEX has 16 bytes of fixed fields and then one 4-byte position
                // for each row block. A length of 20 gives one turn of the loop, and a length of
                // 16 gives none.
                for (std::size_t field = at + 4 + 16; field < at + 4 + Get16(after, at + 2); field += 4) {
                    EXPECT_EQ(Get16(after, Get32(after, field)), 0x00D7) << "a row block's DBCELL";
                }
            }
        }
        // Without this count the checks in the loop would also pass on a stream where no sheet was
        // found.
        EXPECT_EQ(sheets, 2U);
        // Only PANE records were added: 14 bytes for each sheet that had none.
        std::size_t added = 0;
        // The 14 bytes are a 4-byte header and a 10-byte body. Two panes add 28 bytes, and the
        // empty list must leave the length as it was.
        for (const auto& pane : c.set) {
            added += pane ? 14 : 0;
        }
        EXPECT_EQ(after.size(), before.size() + added);
    }
}

// The counterpart of Get16 and Get32: Le(0x0809, 2) gives the bytes 09 08. Higher bytes that don't
// fit are dropped. At most 4 bytes may be asked for, since a larger shift of a 32-bit value is
// undefined.
std::string Le(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(value >> (8 * i));
    }
    return out;
}

// The length field has 2 bytes, so the body must be shorter than 65536 bytes or the records after
// it can't be found.
std::string MakeRecord(std::uint16_t type, const std::string& body)
{
    return Le(type, 2) + Le(static_cast<std::uint32_t>(body.size()), 2) + body;
}

// A worksheet as another writer lays it out: a row-block INDEX before the rows, a DBCELL after them,
// then the window. INDEX holds stream positions, so the sheet is made for where it will be.
std::string MakeSheet(std::size_t at)
{
    const std::string bof = MakeRecord(0x0809, Le(0x0600, 2) + Le(0x0010, 2) + std::string(12, '\0'));
    const std::string row = MakeRecord(0x0208, std::string(16, '\0'));
    const std::size_t indexAt = at + bof.size();
    // Counted by hand because the INDEX has to hold the position of a record that comes after it.
    // It must equal the size of the record built below: 4 for the header, 16 for the fixed fields
    // and 4 for one row block.
    const std::size_t indexSize = 4 + 16 + 4;
    // The BOF takes 20 bytes, the INDEX 24 and the row 20, so the DBCELL stands at at + 64.
    const std::size_t dbcellAt = indexAt + indexSize + row.size();
    const std::string index = MakeRecord(0x020B, Le(0, 4) + Le(0, 4) + Le(1, 4) + Le(0, 4) + Le(dbcellAt, 4));
    // A DBCELL points backwards: this is the distance from its own start to the first row record,
    // 20 bytes here. It's relative, so it stays right when the whole sheet moves.
    const std::string dbcell = MakeRecord(0x00D7, Le(static_cast<std::uint32_t>(row.size() + 0), 4));
    const std::string window = MakeRecord(0x023E, Le(0x06B6, 2) + std::string(16, '\0'));
    // The first byte names the pane that the cursor is in, 3 for a sheet that isn't divided.
    // Freezing rows has to change it.
    const std::string selection = MakeRecord(0x001D, std::string(1, '\3') + std::string(14, '\0'));
    return bof + index + row + dbcell + window + selection + MakeRecord(0x000A, "");
}

// Uses two sheets because the positions in the second one's INDEX must take in the bytes added to
// the first. A single sheet would not show that.
TEST(XlsPanes, RowBlockIndexesOfEverySheetFollowTheirRecords)
{
    const std::string bof = MakeRecord(0x0809, Le(0x0600, 2) + Le(0x0005, 2) + std::string(12, '\0'));
    const auto boundSheet = [](std::size_t at, const std::string& name) {
        return MakeRecord(0x0085, Le(static_cast<std::uint32_t>(at), 4) + Le(0, 2) +
                                      Le(static_cast<std::uint32_t>(name.size()), 1) + Le(0, 1) + name);
    };
    // The size of a BOUNDSHEET doesn't depend on the position in it, so a 0 will do for measuring.
    // The globals are 20 + 2 * 13 + 4 = 50 bytes and a sheet is 117, which puts the second sheet
    // at 167.
    const std::size_t globalsSize = bof.size() + 2 * boundSheet(0, "1").size() + 4;
    const std::size_t second = globalsSize + MakeSheet(globalsSize).size();
    const std::string stream = bof + boundSheet(globalsSize, "1") + boundSheet(second, "2") + MakeRecord(0x000A, "") +
                               MakeSheet(globalsSize) + MakeSheet(second);
    // Makes sure that the stream built by hand is accepted as it is, so a failure further down
    // comes from setting the panes.
    ASSERT_TRUE(ReadSheetPanes(stream));

    const auto set = SetSheetPanes(stream, {RowsFrozen(7), RowsFrozen(2)});
    ASSERT_TRUE(set) << set.error.message;
    const std::string& after = *set.value;
    std::size_t indexes = 0;
    std::vector<std::uint8_t> selectionPanes;
    for (const auto& [at, type] : Records(after)) {
        if (type == 0x020B) {
            EXPECT_EQ(Get16(after, Get32(after, at + 4 + 16)), 0x00D7) << "the DBCELL of sheet " << indexes + 1;
            ++indexes;
        }
        if (type == 0x001D) {
            selectionPanes.push_back(static_cast<std::uint8_t>(after[at + 4]));
        }
    }
    EXPECT_EQ(indexes, 2U);
    // Rows frozen: the cursor is in the bottom-left pane.
    EXPECT_EQ(selectionPanes, (std::vector<std::uint8_t>{2, 2}));
    const auto panes = ReadSheetPanes(after);
    ASSERT_TRUE(panes) << panes.error.message;
    EXPECT_EQ(*panes.value, (Panes{RowsFrozen(7), RowsFrozen(2)}));
}

TEST(XlsPanes, PanesSetAgainReplaceTheOnesThere)
{
    // The template's own frozen panes, written by another program.
    const std::string xls = ReadFileBytes(TestFixture("xls/FROZEN.xls"));
    const auto own = ReadSheetPanes(WorkbookStream(xls));
    ASSERT_TRUE(own) << own.error.message;
    // The size and both panes are asserted before they are used, as indexing past the end or
    // reading an empty optional is undefined.
    ASSERT_EQ(own.value->size(), 2U);
    ASSERT_TRUE((*own.value)[1]);
    EXPECT_TRUE((*own.value)[1]->frozen);
    EXPECT_EQ((*own.value)[1]->y, 7);
    ASSERT_TRUE((*own.value)[0]);
    EXPECT_EQ((*own.value)[0]->x, 1);

    // An empty entry means that the sheet keeps what it has, not that its pane is removed: the
    // first sheet's pane is compared with its old value below.
    const auto written = SetXlsPanes(xls, {std::nullopt, RowsFrozen(3)});
    ASSERT_TRUE(written) << written.error.message;
    const std::string after = WorkbookStream(*written.value);
    // Equal length shows that the new pane took the place of the old one. A second PANE record
    // would have added 14 bytes.
    EXPECT_EQ(after.size(), WorkbookStream(xls).size());
    const auto panes = ReadSheetPanes(after);
    ASSERT_TRUE(panes);
    EXPECT_EQ((*panes.value)[0], (*own.value)[0]);
    EXPECT_EQ((*panes.value)[1], RowsFrozen(3));
}

TEST(XlsPanes, ABrokenOrForeignFileIsRefusedWithAReason)
{
    const std::string xls = ReadFileBytes(SharedFixture("FBLTAY.xls"));
    std::string loop = xls;
    {
        // The directory's chain points back at itself.
        const std::uint32_t directory = Get32(xls, 48);
        const std::uint32_t fatSector = Get32(xls, 76);
        // Sector n starts at 512 + n * 512, and the table has 4 bytes for each sector. With the
        // table in sector 0 and the directory in sector 1 the entry is at 516. This holds for a
        // directory sector below 128, which the first table sector covers.
        const std::size_t entry = 512 + std::size_t{fatSector} * 512 + 4 * directory;
        for (int i = 0; i < 4; ++i) {
            loop[entry + i] = static_cast<char>(directory >> (8 * i));
        }
    }
    // The cuts go from one byte less than a header, through a header with no sectors after it, to
    // a file that lacks its last sector. The loop keeps its full size, so its length can't give it
    // away.
    const std::string cases[] = {
        "",
        "PK\x03\x04 not a compound document",
        xls.substr(0, 511),
        xls.substr(0, 512),
        xls.substr(0, 2048),
        xls.substr(0, xls.size() / 2),
        xls.substr(0, xls.size() - 512),
        loop,
    };
    for (const std::string& bytes : cases) {
        const auto written = SetXlsPanes(bytes, {RowsFrozen(7), RowsFrozen(7)});
        EXPECT_FALSE(written) << bytes.size() << " bytes";
        EXPECT_FALSE(written.error.message.empty());
    }
}

TEST(XlsPanes, AWorkbookStreamThatIsCutShortOrEncryptedIsRefused)
{
    const std::string stream = WorkbookStream(ReadFileBytes(SharedFixture("FBLTAY.xls")));
    // BOF of the globals (BIFF8), FILEPASS, EOF.
    const std::string encrypted{"\x09\x08\x04\x00\x00\x06\x05\x00"
                                "\x2F\x00\x00\x00"
                                "\x0A\x00\x00\x00",
                                16};
    // The same start but with version 0x0500 in place of 0x0600, followed directly by the EOF.
    const std::string older{"\x09\x08\x04\x00\x00\x05\x05\x00\x0A\x00\x00\x00", 12};
    // The two cuts give different reasons: three bytes off the end break the last sheet, while 200
    // bytes end within the workbook's own records.
    const struct {
        std::string bytes;
        std::string reason;
    } cases[] = {
        {stream.substr(0, stream.size() - 3), "ett blad tar slut för tidigt"},
        {stream.substr(0, 200), "arbetsboken tar slut för tidigt"},
        {encrypted, "arbetsboken är krypterad"},
        {older, "arbetsboken är av en äldre Excel-version"},
        {"", "arbetsboken börjar inte som en Excel 97-2003-arbetsbok"},
    };
    for (const auto& c : cases) {
        const auto set = SetSheetPanes(c.bytes, {RowsFrozen(7), RowsFrozen(7)});
        EXPECT_FALSE(set) << c.reason;
        EXPECT_EQ(set.error.message, c.reason);
        // Reading must refuse the same bytes as setting does.
        EXPECT_FALSE(ReadSheetPanes(c.bytes));
    }
}

}  // namespace
}  // namespace fyllark::generate
