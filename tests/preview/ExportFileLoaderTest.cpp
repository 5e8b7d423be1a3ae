#include <gtest/gtest.h>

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

TEST(ExportFileLoader, ALineTooWideForTheCellLimitIsRefused)
{
    testing::TempDir dir;
    const auto path = dir.WriteFile("report.txt", "%a\r\n\t1\t2\r\n\t1\t2\t3\t4\t5\t6\r\n\t1\r\n");
    PreviewTable table;
    table.SetText(0, 0, "Plats");
    PaneProgress progress;
    ExportLoadLimits limits;
    limits.maxCells = 20;  // 6 rows with the heading and one to spare: 3 columns fit, 7 do not
    EXPECT_EQ(LoadExportFile(table, path.string(), progress, limits).status, ExportLoadStatus::TooLarge);
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.Text(0, 0), "Plats");
    EXPECT_FALSE(progress.visible);

    limits.maxCells = 42;
    EXPECT_EQ(LoadExportFile(table, path.string(), progress, limits).status, ExportLoadStatus::Loaded);
    EXPECT_EQ(table.ColCount(), 7);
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
