#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "support/TempDir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace fyllark::platform {
namespace {

using testing::ReadFileBytes;

std::vector<std::filesystem::path> Names(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    return names;
}

TEST(WriteFileAtomically, WritesExactlyTheBytesAndLeavesNothingElse)
{
    testing::TempDir dir;
    const auto target = dir.Path() / "Mapp å" / "hive.reg";
    std::filesystem::create_directories(target.parent_path());
    const std::string contents[] = {
        "first\r\n", std::string("bin\0ary\r\n\xff\x1a end", 16), std::string(300000, 'x'), "", "short",
    };
    for (const std::string& bytes : contents) {
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(target, bytes, &error)) << error;
        EXPECT_EQ(ReadFileBytes(target), bytes);
        EXPECT_EQ(Names(target.parent_path()), std::vector<std::filesystem::path>{"hive.reg"})
            << "no temporary file is left";
    }
}

TEST(WriteFileAtomically, AFolderThatIsNotThereIsAnError)
{
    testing::TempDir dir;
    const auto target = dir.Path() / "missing" / "hive.reg";
    std::string error;
    std::error_code code;
    EXPECT_FALSE(WriteFileAtomically(target, "data", &error, &code));
    EXPECT_NE(error.find(PathToUtf8(dir.Path() / "missing")), std::string::npos) << error;
    EXPECT_TRUE(code) << "the system's error is passed on";
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

TEST(WriteFileAtomicallyInPieces, ThePiecesJoinedAreTheFile)
{
    testing::TempDir dir;
    const auto target = dir.WriteFile("report.xlsx", "before");
    const std::vector<std::string> pieces = {"PK", std::string(200000, 'a'), "", std::string("\0z", 2), "end"};
    std::string error;
    ASSERT_TRUE(WriteFileAtomicallyInPieces(
        target,
        [&](const AtomicFilePieces& write) {
            return std::all_of(pieces.begin(), pieces.end(), [&](const std::string& piece) { return write(piece); });
        },
        &error))
        << error;
    std::string joined;
    for (const std::string& piece : pieces) {
        joined += piece;
    }
    EXPECT_EQ(ReadFileBytes(target), joined);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::filesystem::path>{"report.xlsx"}) << "no temporary file is left";
}

// A maker that fails part-way, by giving up or by throwing, leaves the target as it was and no temporary file.
TEST(WriteFileAtomicallyInPieces, AMakerThatFailsPartWayChangesNothing)
{
    struct Case {
        const char* name;
        bool throws;
    };
    for (const Case& c : {Case{"gives up", false}, Case{"throws", true}}) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const auto target = dir.WriteFile("report.xlsx", "before");
        std::string error;
        std::error_code code = std::make_error_code(std::errc::io_error);
        bool threw = false;
        std::optional<bool> written;  // stays empty when the call throws
        try {
            written = WriteFileAtomicallyInPieces(
                target,
                [&](const AtomicFilePieces& write) {
                    EXPECT_TRUE(write(std::string(100000, 'x')));
                    if (c.throws) {
                        throw std::runtime_error("out of parts");
                    }
                    return false;
                },
                &error, &code);
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws) << "the maker's exception is passed on";
        EXPECT_EQ(written, c.throws ? std::nullopt : std::optional<bool>(false));
        if (!c.throws) {
            EXPECT_FALSE(code) << "no system error when the maker gave up";
            EXPECT_NE(error.find(PathToUtf8(target)), std::string::npos) << error;
        }
        EXPECT_EQ(ReadFileBytes(target), "before");
        EXPECT_EQ(Names(dir.Path()), std::vector<std::filesystem::path>{"report.xlsx"});
    }
}

#ifdef _WIN32

TEST(WriteFileAtomically, ATargetThatCannotBeReplacedStaysAsItWas)
{
    testing::TempDir dir;
    const auto target = dir.WriteFile("hive.reg", "before");
    // Held open by another program that allows no deletion or renaming over it.
    const HANDLE holder = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::string error;
    std::error_code code;
    const bool written = WriteFileAtomically(target, "after", &error, &code);
    ::CloseHandle(holder);
    EXPECT_FALSE(written);
    EXPECT_TRUE(code);
    EXPECT_NE(error.find(PathToUtf8(target)), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(target), "before");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::filesystem::path>{"hive.reg"}) << "the temporary file is removed";
}

#else

TEST(WriteFileAtomically, AReplacedFileKeepsItsPermissions)
{
    testing::TempDir dir;
    const auto target = dir.WriteFile("hive.reg", "before");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "after", &error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(target), "after");
}

#endif

}  // namespace
}  // namespace fyllark::platform
