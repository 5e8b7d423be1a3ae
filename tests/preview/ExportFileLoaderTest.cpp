#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Progress.h"
#include "preview/ExportFileLoader.h"
#include "preview/PreviewTable.h"
#include "support/TempDir.h"

namespace fyllark::preview {
namespace {

TEST(ExportFileLoader, LinesPastTheLimitAreIgnored)
{
    struct Case {
        const char* bytes;
        std::size_t limit;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"%a\r\n%b\r\n%c\r\n%d\r\n", 3, {"a", "b", "c"}},
        {"%a\r%b\r\n%c", 2, {"a", "b"}},
        {"%a\n%b\n%c", 3, {"a", "b", "c"}},
        {"%a\r\n%b\r\n", 5, {"a", "b"}},
        // LF ends lines only where the lines read hold no CR; a LF in a CR file is text.
        {"%a\n%b\n%c\r\n", 2, {"a", "b"}},
        {"%a\n%b\r%c\r", 2, {"a\nb", "c"}},
        {"%a\n%b\n%c\r\n%d\r\n", 5, {"a\nb\nc", "d"}},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        const auto path = dir.WriteFile("report.txt", c.bytes);
        PreviewTable table;
        platform::NoProgress progress;
        const ExportLoadResult result = LoadExportFile(table, path.string(), progress, {c.limit});
        ASSERT_EQ(result.status, ExportLoadStatus::Loaded);
        EXPECT_EQ(result.countedLines, c.names.size()) << c.bytes;
        EXPECT_EQ(result.readLines, c.names.size()) << c.bytes;
        std::vector<std::string> names;
        for (int row = 1; row < table.RowCount(); ++row) {
            names.emplace_back(table.Text(row, 0));
        }
        EXPECT_EQ(names, c.names) << c.bytes;
    }
}

// Records whether the progress pane is left showing.
class PaneProgress final : public platform::Progress {
public:
    void SetVisible(bool show) override { visible = show; }
    void SetRange(std::int64_t, std::int64_t) override {}
    void SetValue(std::int64_t) override {}
    bool visible = false;
};

TEST(ExportFileLoader, AFileBeyondTheCellOrColumnLimitIsRefused)
{
    struct Case {
        std::uint64_t maxCells;
        std::size_t maxColumns;
        ExportLoadStatus status;
    };
    // 13 cells in the rows (1 + 3 + 7 + 2), 7 in the widest line, which is not the last; the
    // title line's 9 fields do not become a row but still widen the table.
    const Case cases[] = {
        {12, 9, ExportLoadStatus::TooLarge},
        {13, 9, ExportLoadStatus::Loaded},
        {13, 8, ExportLoadStatus::TooLarge},
    };
    testing::TempDir dir;
    const auto path =
        dir.WriteFile("report.txt", "a\tb\tc\td\te\tf\tg\th\ti\r\n%a\r\n\t1\t2\r\n\t1\t2\t3\t4\t5\t6\r\n\t1\r\n");
    for (const Case& c : cases) {
        PreviewTable table;
        table.SetText(0, 0, "Plats");
        PaneProgress progress;
        const ExportLoadResult result =
            LoadExportFile(table, path.string(), progress, {kMaxExportLines, c.maxCells, c.maxColumns});
        EXPECT_EQ(result.status, c.status) << c.maxCells << " " << c.maxColumns;
        EXPECT_EQ(table.RowCount(), c.status == ExportLoadStatus::Loaded ? 5 : 1);
        EXPECT_EQ(table.ColCount(), c.status == ExportLoadStatus::Loaded ? 9 : 1);
        EXPECT_EQ(table.Text(0, 0), "Plats");
        EXPECT_FALSE(progress.visible);
    }
}

// A file of nothing but tabs: one line far wider than a table may be.
TEST(ExportFileLoader, ALineOfAMillionTabsIsRefusedAndLeavesNothingBehind)
{
    testing::TempDir dir;
    const auto path = dir.WriteFile("report.txt", "%Plats\r\n" + std::string(1 << 20, '\t') + "\r\n");
    PreviewTable table;
    const std::size_t empty = table.AllocatedBytes();
    platform::NoProgress progress;
    EXPECT_EQ(LoadExportFile(table, path.string(), progress).status, ExportLoadStatus::TooLarge);
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.ColCount(), 1);
    EXPECT_LE(table.AllocatedBytes(), empty + (1 << 20));
}

// One wide line and many short ones: the table holds the cells the file has, not lines x widest.
TEST(ExportFileLoader, AWideLineAmongShortOnesCostsWhatItsCellsCost)
{
    constexpr int kWidth = 19'991;
    constexpr int kShortLines = 20'000;
    std::string bytes = "%Plats\r\n" + std::string(kWidth - 1, '\t') + "slut\r\n";
    for (int i = 0; i < kShortLines; ++i) {
        bytes += i % 100 == 0 ? "%P\r\n" : "\tx\r\n";
    }
    testing::TempDir dir;
    const auto path = dir.WriteFile("report.txt", bytes);
    PreviewTable table;
    platform::NoProgress progress;
    ASSERT_EQ(LoadExportFile(table, path.string(), progress).status, ExportLoadStatus::Loaded);
    ASSERT_EQ(table.RowCount(), kShortLines + 3);
    EXPECT_EQ(table.ColCount(), kWidth);
    EXPECT_EQ(table.Text(2, kWidth - 1), "slut");
    EXPECT_EQ(table.Text(4, 1), "x");
    EXPECT_TRUE(table.Text(4, kWidth - 1).empty());
    // Painting every row across every column and every column down every row, as the column
    // marks and page marks do, stays within the same bound.
    table.SetBackground(1, 1, table.RowCount() - 1, kWidth - 1, MarkedColumnColor);
    for (int row = 1; row < table.RowCount(); ++row) {
        if (table.Text(row, 0) == "P") {
            table.SetBackground(row, 1, row, kWidth - 1, LocationRowColor);
        }
    }
    EXPECT_EQ(table.Background(3, kWidth - 1), LocationRowColor);
    EXPECT_EQ(table.Background(4, kWidth - 1), MarkedColumnColor);
    EXPECT_EQ(table.Background(4, 0), kStandardColor);
    EXPECT_LT(table.AllocatedBytes(), 3 * bytes.size() + (std::size_t{4} << 20));
}

// Lines of nothing but empty fields and one text at the end: each cell costs about its byte.
TEST(ExportFileLoader, LinesOfEmptyFieldsCostLittleMoreThanTheirBytes)
{
    constexpr int kTabs = 30'000;
    std::string bytes;
    for (int i = 0; i < 60; ++i) {
        bytes += std::string(kTabs, '\t') + "x" + std::to_string(i) + "\r\n";
    }
    testing::TempDir dir;
    const auto path = dir.WriteFile("report.txt", bytes);
    PreviewTable table;
    platform::NoProgress progress;
    ASSERT_EQ(LoadExportFile(table, path.string(), progress).status, ExportLoadStatus::Loaded);
    ASSERT_EQ(table.RowCount(), 62);  // an unnamed location opens, then the 60 lines
    EXPECT_EQ(table.ColCount(), kTabs + 1);
    EXPECT_EQ(table.Text(61, kTabs), "x59");
    EXPECT_TRUE(table.Text(61, kTabs - 1).empty());
    EXPECT_LT(table.AllocatedBytes(), 3 * bytes.size() + (std::size_t{4} << 20));
}

// A Windows-1252 file of several blocks with few letters beyond ASCII: its decoded text takes
// about its own size, however its last block falls.
TEST(ExportFileLoader, AWindows1252FileTakesAboutItsOwnSize)
{
    constexpr int kLines = 20'000;
    std::string bytes = "%Plats\r\n";
    for (int i = 0; i < kLines; ++i) {
        bytes += "\t\xC5" + std::string(200, 'x') + std::to_string(i) + "\r\n";
    }
    testing::TempDir dir;
    const auto path = dir.WriteFile("report.txt", bytes);
    PreviewTable table;
    platform::NoProgress progress;
    const ExportLoadResult result = LoadExportFile(table, path.string(), progress);
    ASSERT_EQ(result.status, ExportLoadStatus::Loaded);
    EXPECT_FALSE(result.utf8);
    ASSERT_EQ(table.RowCount(), kLines + 2);
    EXPECT_EQ(table.Text(kLines + 1, 1), "\u00C5" + std::string(200, 'x') + std::to_string(kLines - 1));
    // The text (one more byte a line for the decoded letter), the rows and their field ends.
    EXPECT_LT(table.AllocatedBytes(), bytes.size() + bytes.size() / 4 + (std::size_t{1} << 20));
}

// Rewrites the file when the progress pane shows, that is between the counting and the reading pass.
class RewritingProgress final : public platform::Progress {
public:
    RewritingProgress(const testing::TempDir& dir, std::string bytes) : m_dir(dir), m_bytes(std::move(bytes)) {}
    void SetVisible(bool show) override
    {
        if (show) {
            m_dir.WriteFile("report.txt", m_bytes);
        }
    }
    void SetRange(std::int64_t, std::int64_t) override {}
    void SetValue(std::int64_t) override {}

private:
    const testing::TempDir& m_dir;
    std::string m_bytes;
};

TEST(ExportFileLoader, AFileRewrittenBetweenThePassesIsDecodedByWhatWasRead)
{
    testing::TempDir dir;
    const auto path = dir.WriteFile("report.txt", "%\xC3\x85\r\n");  // UTF-8 when counted
    RewritingProgress progress(dir, "%\xC5\xC4\xD6\r\n");            // Windows-1252 when read
    PreviewTable table;
    const ExportLoadResult result = LoadExportFile(table, path.string(), progress);
    ASSERT_EQ(result.status, ExportLoadStatus::Loaded);
    EXPECT_FALSE(result.utf8);
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.Text(1, 0), "ÅÄÖ");
}

}  // namespace
}  // namespace fyllark::preview
