#include "workbook/PartSpool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fyllark::workbook {
namespace {

// Bytes that differ from part to part and within each, so that a part read from the wrong place shows.
DeflatedPart MakePart(std::size_t size, int seed)
{
    DeflatedPart part;
    for (std::size_t i = 0; i < size; ++i) {
        part.bytes += static_cast<char>('!' + (seed * 31 + static_cast<int>(i) * 7) % 90);
    }
    part.crc = static_cast<std::uint32_t>(seed);
    part.size = size * 3;
    return part;
}

struct Kept {
    DeflatedPart part;  // as kept: its bytes empty when they went to the spool
    std::string bytes;  // as they were
    StoredPart where;
    bool spooled = false;
};

std::vector<Kept> KeepAll(PartSpool& spool, const std::vector<std::size_t>& sizes)
{
    std::vector<Kept> kept;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        Kept item;
        item.part = MakePart(sizes[i], static_cast<int>(i));
        item.bytes = item.part.bytes;
        item.spooled = spool.Keep(item.part, item.where);
        kept.push_back(std::move(item));
    }
    return kept;
}

// The part's bytes as the packing gets them, piece by piece.
std::string Copied(const PartSpool& spool, const StoredPart& where, std::size_t piece)
{
    std::string copied;
    const Status status = spool.CopyTo(where.offset, where.length, [&](std::string_view bytes) {
        EXPECT_LE(bytes.size(), piece);
        copied.append(bytes);
        return true;
    });
    EXPECT_TRUE(status) << (status ? "" : status.GetError().message);
    return copied;
}

void ExpectReadBack(const PartSpool& spool, const Kept& item, std::size_t piece)
{
    ASSERT_TRUE(item.spooled);
    EXPECT_TRUE(item.part.bytes.empty());
    auto read = spool.Read(item.part, item.where);
    ASSERT_TRUE(read) << read.GetError().message;
    EXPECT_EQ(read->bytes, item.bytes);
    EXPECT_EQ(read->crc, item.part.crc);
    EXPECT_EQ(read->size, item.part.size);
    EXPECT_EQ(Copied(spool, item.where, piece), item.bytes);
}

TEST(PartSpool, PartsPastTheBudgetComeBackAsTheyWentWhereverTheyAreRead)
{
    constexpr std::size_t kPiece = 100;
    SpoolOptions options;
    options.inMemory = 220;
    options.piece = kPiece;
    PartSpool spool(options);
    // Smaller and larger than a write, some across the writes' ends, the last ones not written yet.
    std::vector<Kept> kept = KeepAll(spool, {120, 100, 40, 7, 300, 1, 99, 64, 250, 5, 30});
    EXPECT_FALSE(kept[0].spooled);
    EXPECT_FALSE(kept[1].spooled);
    EXPECT_EQ(kept[0].part.bytes, kept[0].bytes);
    for (std::size_t i = 2; i < kept.size(); ++i) {
        ExpectReadBack(spool, kept[i], kPiece);
    }
    for (std::size_t i = kept.size(); i-- > 2;) {
        ExpectReadBack(spool, kept[i], kPiece);
    }
    // Room made in memory is taken by the next parts again.
    spool.Forget(kept[0].bytes.size());
    std::vector<Kept> more = KeepAll(spool, {100, 100});
    EXPECT_FALSE(more[0].spooled);
    EXPECT_TRUE(more[1].spooled);
}

TEST(PartSpool, AFailedWriteKeepsItsPartsAndAllAfterInMemoryAndAFailedReadIsAnIoError)
{
    constexpr std::size_t kPiece = 100;
    SpoolOptions options;
    options.inMemory = 0;
    options.piece = kPiece;
    int writes = 0;
    bool readsFail = false;
    options.writes = [&]() { return ++writes == 1; };
    options.reads = [&]() { return !readsFail; };
    PartSpool spool(options);
    // The second part fills the first write, the fourth the second, which fails.
    std::vector<Kept> kept = KeepAll(spool, {60, 60, 60, 60, 60});
    EXPECT_EQ(writes, 2);
    for (std::size_t i = 0; i < 4; ++i) {
        ExpectReadBack(spool, kept[i], kPiece);
    }
    EXPECT_FALSE(kept[4].spooled);
    EXPECT_EQ(kept[4].part.bytes, kept[4].bytes);
    std::vector<Kept> after = KeepAll(spool, {500});
    EXPECT_FALSE(after[0].spooled);
    EXPECT_EQ(writes, 2);

    readsFail = true;
    for (const std::size_t i : {0, 3}) {
        auto read = spool.Read(kept[i].part, kept[i].where);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.GetError().kind, ErrorKind::Io);
        const Status copied = spool.CopyTo(kept[i].where.offset, kept[i].where.length, [](std::string_view) {
            ADD_FAILURE() << "nothing is handed on";
            return true;
        });
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.GetError().kind, ErrorKind::Io);
    }
}

TEST(PartSpool, AFileThatCannotBeMadeLeavesEveryPartInMemory)
{
    SpoolOptions options;
    options.inMemory = 0;
    int creates = 0;
    options.creates = [&]() { return ++creates < 0; };
    PartSpool spool(options);
    std::vector<Kept> kept = KeepAll(spool, {10, 20});
    EXPECT_EQ(creates, 1);
    for (const Kept& item : kept) {
        EXPECT_FALSE(item.spooled);
        EXPECT_EQ(item.part.bytes, item.bytes);
    }
}

}  // namespace
}  // namespace fyllark::workbook
