/*
 * Writes and reads a scratch file at chosen offsets, hands it to another owner, and checks that
 * the folder is empty once that owner is gone. Failures are expected as a false or empty result
 * together with a set error code. One more test creates a file in the system's own temporary
 * folder.
 */
#include "platform/ScratchFile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"

namespace fyllark::platform {
namespace {

bool FolderIsEmpty(const std::filesystem::path& folder)
{
    // A default-constructed iterator is the end, so the two are equal when there is no first
    // entry.
    return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

TEST(ScratchFile, ReadsBackWhatWasWrittenAtEachOffsetAndLeavesNothingBehind)
{
    testing::TempDir dir;
    std::error_code code;
    {
        // The inner block ends the file's life before the folder is checked the last time.
        std::optional<ScratchFile> file = ScratchFile::Create(dir.Path(), code);
        ASSERT_TRUE(file) << code.message();
#ifndef _WIN32
        // No name in the folder, not even while it is open.
        EXPECT_TRUE(FolderIsEmpty(dir.Path()));
#endif
        const std::string first(70000, 'a');
        const std::string second = "second part";
        ASSERT_TRUE(file->WriteAt(0, first, code)) << code.message();
        ASSERT_TRUE(file->WriteAt(first.size(), second, code)) << code.message();
        ASSERT_TRUE(file->WriteAt(3, "xyz", code)) << code.message();  // over earlier bytes

        // A file moved to another owner is still the same file.
        ScratchFile moved = std::move(*file);
        // Destroys the moved-from object first, so the reads below fail if it still closes the
        // file.
        file.reset();
        std::string back(second.size(), '\0');
        ASSERT_TRUE(moved.ReadAt(first.size(), back.data(), back.size(), code)) << code.message();
        EXPECT_EQ(back, second);
        std::string start(8, '\0');
        ASSERT_TRUE(moved.ReadAt(0, start.data(), start.size(), code)) << code.message();
        EXPECT_EQ(start, "aaaxyzaa");

        // Past the end is an error, not fewer bytes.
        std::string tail(second.size() + 1, '\0');
        // Cleared so that an error seen below comes from this read: it asks for 12 bytes at offset
        // 70000, where only 11 exist.
        code.clear();
        EXPECT_FALSE(moved.ReadAt(first.size(), tail.data(), tail.size(), code));
        EXPECT_TRUE(code);
    }
    EXPECT_TRUE(FolderIsEmpty(dir.Path()));
}

TEST(ScratchFile, AFolderThatIsNotThereIsAnError)
{
    testing::TempDir dir;
    std::error_code code;
    EXPECT_FALSE(ScratchFile::Create(dir.Path() / "missing", code));
    EXPECT_TRUE(code);
}

TEST(ScratchFile, TheSystemsTemporaryFolderTakesOne)
{
    std::error_code code;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(code);
    ASSERT_FALSE(code) << code.message();
    std::optional<ScratchFile> file = ScratchFile::Create(folder, code);
    ASSERT_TRUE(file) << code.message();
    EXPECT_TRUE(file->WriteAt(0, "bytes", code)) << code.message();
}

}  // namespace
}  // namespace fyllark::platform
