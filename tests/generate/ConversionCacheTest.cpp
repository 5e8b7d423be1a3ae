/*
 * Exercises a cache of converted files that lives in a folder on disk and holds a limited number
 * of them. Each file is stored under a key made from content, together with an extension, and is
 * looked up by both. One test fills the cache past its limit and then tries a source that is
 * missing; the other has no folder to write to.
 */
#include "generate/ConversionCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/TempDir.h"

namespace fyllark::generate {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;

TEST(ConversionCache, KeepsConvertedFilesByContentAndDropsTheLeastRecentlyUsed)
{
    TempDir dir;
    const ConversionCache cache(dir.Path() / "cache", 2);
    const std::string keys[] = {ConversionCache::KeyOf("mall ett"), ConversionCache::KeyOf("mall två"),
                                ConversionCache::KeyOf("mall tre")};
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_EQ(keys[0], ConversionCache::KeyOf("mall ett"));
    EXPECT_FALSE(cache.Find(keys[0], "xlsx"));

    const auto converted = dir.WriteFile("workbook.xlsx", "konverterad");
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    ASSERT_TRUE(cache.Keep(keys[0], "xlsx", converted));
    ASSERT_TRUE(cache.Keep(keys[1], "xlsx", converted));
    // Both times are set back equally, and after the Find that gives the path, so that only the
    // next Find of keys[0] can put it ahead of keys[1].
    for (const auto& key : {keys[0], keys[1]}) {
        fs::last_write_time(*cache.Find(key, "xlsx"), longAgo);
    }
    // The first is used again; the second is then the one used least recently.
    const auto first = cache.Find(keys[0], "xlsx");
    ASSERT_TRUE(first);
    EXPECT_EQ(ReadFileBytes(*first), "konverterad");
    EXPECT_FALSE(cache.Find(keys[0], "xls")) << "another extension is another file";
    ASSERT_TRUE(cache.Keep(keys[2], "xlsx", converted));
    EXPECT_TRUE(cache.Find(keys[0], "xlsx"));
    EXPECT_FALSE(cache.Find(keys[1], "xlsx"));
    EXPECT_TRUE(cache.Find(keys[2], "xlsx"));

    // Nothing is kept of a file that cannot be read, and nothing half-written is left.
    EXPECT_FALSE(cache.Keep(keys[1], "xlsx", dir.Path() / "missing.xlsx"));
    EXPECT_FALSE(cache.Find(keys[1], "xlsx"));
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "cache" / "templates")) {
        EXPECT_TRUE(entry.path().filename().string().starts_with("1-")) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 2U);
}

TEST(ConversionCache, AFolderThatCannotBeMadeKeepsNothing)
{
    TempDir dir;
    // A regular file has the folder's name. It is also the source handed to Keep, so a missing
    // source cannot be what makes Keep fail.
    const auto blocker = dir.WriteFile("cache", "a file where the folder would be");
    const ConversionCache cache(blocker);
    EXPECT_FALSE(cache.MakeFolder());
    EXPECT_FALSE(cache.Keep(ConversionCache::KeyOf("x"), "xlsx", blocker));
}

}  // namespace
}  // namespace fyllark::generate
