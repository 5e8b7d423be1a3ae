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
        const ExportLoadResult result = LoadExportFile(table, path.string(), progress, c.limit);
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

}  // namespace
}  // namespace fyllark::preview
