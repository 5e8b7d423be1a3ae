/*
 * Runs whole-file writes and claimed working files against real temporary folders, and checks what
 * is left in the folder as well as what the calls return. The first tests write a target in one go
 * or in pieces and make the write fail in different ways, after which the old content must still
 * be there and no temporary file. What happens to a target held open is tested on Windows, and
 * what happens to permissions elsewhere. The later tests plant files, folders and links under
 * names built by ClaimName, then see that creating a claim steps round them and that the clean-up
 * removes only what dead claims left.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

// Lists the names directly in the folder, in no set order, so the result is compared only for
// folders that hold one entry. A folder that is missing makes it throw.
std::vector<std::filesystem::path> Names(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    return names;
}

// All contents go to the same target, so the first write creates the file and the others replace
// it. The order matters: 300000 bytes are followed by none and then by 5, which would show any old
// tail left behind.
TEST(WriteFileAtomically, WritesExactlyTheBytesAndLeavesNothingElse)
{
    testing::TempDir dir;
    // The folder's name has a letter outside ASCII, so the path must also survive its conversion
    // on the way to the system.
    const auto target = dir.Path() / PathFromUtf8("Mapp å") / "hive.reg";
    std::filesystem::create_directories(target.parent_path());
    // Line ends and the byte 0x1A would be changed or taken as the end by a file opened in text
    // mode on Windows. The length 16 keeps the zero inside the literal and takes in its closing
    // zero too.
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
    // Starts out clear, so a set code after the call must come from the call.
    std::error_code code;
    EXPECT_FALSE(WriteFileAtomically(target, "data", &error, &code));
    EXPECT_NE(error.find(PathToUtf8(dir.Path() / "missing")), std::string::npos) << error;
    EXPECT_TRUE(code) << "the system's error is passed on";
    // The missing folder is not made on the way, not even when the write fails.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

TEST(WriteFileAtomicallyInPieces, ThePiecesJoinedAreTheFile)
{
    testing::TempDir dir;
    const auto target = dir.WriteFile("report.xlsx", "before");
    // The empty piece in the middle must count as written and not as the end, and the piece after
    // it starts with a zero byte.
    const std::vector<std::string> pieces = {"PK", std::string(200000, 'a'), "", std::string("\0z", 2), "end"};
    std::string error;
    ASSERT_TRUE(WriteFileAtomicallyInPieces(
        target,
        [&](const AtomicFilePieces& write) {
            // Stops at the first piece that can't be written and hands that false on as the
            // maker's own answer, so a failed write isn't followed by more pieces.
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
        // Starts with an error in it, so that finding it clear afterwards proves that the call
        // reset it.
        std::error_code code = std::make_error_code(std::errc::io_error);
        bool threw = false;
        std::optional<bool> written;  // stays empty when the call throws
        try {
            written = WriteFileAtomicallyInPieces(
                target,
                [&](const AtomicFilePieces& write) {
                    // The failure comes after 100000 bytes have been accepted, so there is already
                    // something that has to be thrown away.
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
        // Compares the optionals themselves: an empty one means that the call never returned,
        // while one holding false means that it returned and reported failure. A plain truth test
        // would mix the two up.
        EXPECT_EQ(written, c.throws ? std::nullopt : std::optional<bool>(false));
        // After an exception nothing is asked of the message or the code, as the exception carries
        // the reason.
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
    // If the file isn't held, the write would succeed and the checks below would say nothing about
    // a refused replacement.
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::string error;
    std::error_code code;
    // The result is kept and the handle closed before anything is checked, so no failed check can
    // leave the file held.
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
    // Set with chmod because that isn't narrowed by the process's umask, as the mode of a newly
    // created file is.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "after", &error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the bits for the file's type and keeps the permissions together with the
    // set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(target), "after");
}

#endif

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = ".R.fyllark-delvis.";

// Puts a name together as prefix, token and tail: the token 1111111111111111 with .pdf gives
// .R.fyllark-delvis.1111111111111111.pdf. The lock has -lock right after the token, without the
// file's ending.
fs::path ClaimName(const fs::path& folder, std::string_view token, std::string_view tail)
{
    return folder / (std::string(kPrefix) + std::string(token) + std::string(tail));
}

// A link to target at path; false where the system does not let the test make one.
bool PlantLink(const fs::path& target, const fs::path& path)
{
    // Passing an error code keeps create_symlink from throwing, so a system that refuses links
    // makes the tests leave out that part instead of failing.
    std::error_code ec;
    fs::create_symlink(target, path, ec);
    return !ec;
}

TEST(ClaimedFile, ANameTakenInAnyFormIsNeverUsedOpenedOrFollowed)
{
    testing::TempDir dir;
    const fs::path victim = dir.WriteFile("victim.txt", "precious");
    // One token for each way a name can be taken: a link at the file's name, a folder at the
    // file's name and a folder at the lock's name. The fourth is free and must be the one used.
    const std::vector<std::string> tokens{"1111111111111111", "2222222222222222", "3333333333333333",
                                          "4444444444444444"};
    const bool linked = PlantLink(victim, ClaimName(dir.Path(), tokens[0], ".pdf"));
    fs::create_directories(ClaimName(dir.Path(), tokens[1], ".pdf") / "inside");
    fs::create_directories(ClaimName(dir.Path(), tokens[2], "-lock"));
    // Without the link the first name would be free and the claim would rightly take it, so the
    // tokens then start at the second.
    std::size_t next = linked ? 0 : 1;
    std::error_code code;
    {
        // Create asks for a new token each time a name is taken. A fifth request would make at()
        // throw instead of reading past the list.
        const auto claim =
            ClaimedFile::Create(dir.Path(), kPrefix, ".pdf", nullptr, &code, [&] { return tokens.at(next++); });
        ASSERT_TRUE(claim) << code.message();
        EXPECT_EQ(claim->Path(), ClaimName(dir.Path(), tokens[3], ".pdf"));
        // symlink_status looks at the name itself, so a link to a regular file would not pass for
        // one.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(claim->Path())));
        EXPECT_EQ(fs::file_size(claim->Path()), 0u);
        EXPECT_TRUE(fs::exists(ClaimName(dir.Path(), tokens[3], "-lock")));
        // The names that were taken lost no lock file of theirs and got none of the claim's.
        EXPECT_FALSE(fs::exists(ClaimName(dir.Path(), tokens[0], "-lock")));
        // Here the lock's name was free and only the file's name was taken, so a lock made during
        // the attempt must have been removed again.
        EXPECT_FALSE(fs::exists(ClaimName(dir.Path(), tokens[1], "-lock")));
    }
    // Gone with the claim: its file and its lock; what was planted stays as it was.
    EXPECT_FALSE(fs::exists(ClaimName(dir.Path(), tokens[3], ".pdf")));
    EXPECT_FALSE(fs::exists(ClaimName(dir.Path(), tokens[3], "-lock")));
    EXPECT_EQ(ReadFileBytes(victim), "precious");
    // The folder and what is in it must both outlive the attempt and the end of the claim.
    EXPECT_TRUE(fs::is_directory(ClaimName(dir.Path(), tokens[1], ".pdf") / "inside"));
    EXPECT_TRUE(fs::is_directory(ClaimName(dir.Path(), tokens[2], "-lock")));
    if (linked) {
        EXPECT_TRUE(fs::is_symlink(ClaimName(dir.Path(), tokens[0], ".pdf")));
    }

    // Every name taken: no claim, and the reason.
    const auto none = ClaimedFile::Create(dir.Path(), kPrefix, ".pdf", nullptr, &code, [&] { return tokens[1]; });
    EXPECT_FALSE(none);
    EXPECT_EQ(code, std::errc::file_exists);
}

TEST(RemoveAbandonedClaims, RemovesWhatDeadClaimsLeftAndNothingElse)
{
    testing::TempDir dir;
    const fs::path folder = dir.Path();
    const std::string dead = "00000000000000d1";
    const std::string lockOnly = "00000000000000d2";
    // What one dead claim can leave: its file, a temporary file from writing that file, and its
    // lock.
    for (const char* tail : {".xlsx", ".xlsx.tmp-5-6-7", "-lock"}) {
        dir.WriteFile(ClaimName(folder, dead, tail).filename().string(), "left");
    }
    // A lock can also be left alone, with no file beside it.
    dir.WriteFile(ClaimName(folder, lockOnly, "-lock").filename().string(), "");
    // Each name misses in one way: no prefix at all, another prefix, another ending, no token, and
    // a token with a capital letter.
    const std::vector<fs::path> kept{
        dir.WriteFile("R.xlsx", "the user's"),
        dir.WriteFile(".S.fyllark-delvis." + dead + ".xlsx", "another output's"),
        dir.WriteFile(ClaimName(folder, "00000000000000d5", ".pdf").filename().string(), "another kind's"),
        dir.WriteFile(".R.fyllark-delvis.xlsx", "not a claim's name"),
        dir.WriteFile(ClaimName(folder, "00000000000000D6", ".xlsx").filename().string(), "not a token"),
    };
    // A folder is kept even though its name fits a claim in every part.
    fs::create_directories(ClaimName(folder, "00000000000000d3", ".xlsx") / "inside");
    const fs::path victim = dir.WriteFile("victim.txt", "precious");
    const bool linked = PlantLink(victim, ClaimName(folder, "00000000000000d4", ".xlsx"));
    std::error_code code;
    const auto live = ClaimedFile::Create(folder, kPrefix, ".xlsx", nullptr, &code);
    ASSERT_TRUE(live) << code.message();

    // Nothing is older than a time before they were made.
    const auto now = std::chrono::system_clock::now();
    // An hour's margin is far more than the rounding of file times. This call must come first,
    // since the next one removes the files that it has to leave alone.
    EXPECT_EQ(RemoveAbandonedClaims(folder, kPrefix, ".xlsx", now - std::chrono::hours(1)), 0u);
    EXPECT_TRUE(fs::exists(ClaimName(folder, dead, ".xlsx")));

    // With the limit in the future every file is old enough, so age can't be what protects the
    // live claim. The count is three for the dead claim and one for the lone lock, plus one for
    // the link if it could be made.
    EXPECT_EQ(RemoveAbandonedClaims(folder, kPrefix, ".xlsx", now + std::chrono::hours(1)), linked ? 5u : 4u);
    for (const char* tail : {".xlsx", ".xlsx.tmp-5-6-7", "-lock"}) {
        // exists on the plain path would follow a link and miss one whose target is gone, so the
        // name itself is looked up.
        EXPECT_FALSE(fs::exists(fs::symlink_status(ClaimName(folder, dead, tail)))) << tail;
    }
    EXPECT_FALSE(fs::exists(ClaimName(folder, lockOnly, "-lock")));
    // The link itself went, not what it named.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ClaimName(folder, "00000000000000d4", ".xlsx"))));
    EXPECT_EQ(ReadFileBytes(victim), "precious");
    EXPECT_TRUE(fs::is_directory(ClaimName(folder, "00000000000000d3", ".xlsx") / "inside"));
    for (const fs::path& file : kept) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    // The live claim, held by its lock, is untouched.
    EXPECT_TRUE(fs::exists(live->Path()));
    // The single lock left is the live claim's: those of the dead claims are gone, and the
    // clean-up left none of its own.
    EXPECT_EQ(std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                            [](const fs::directory_entry& entry) {
                                return entry.path().filename().string().ends_with(kClaimLockSuffix);
                            }),
              1);
}

}  // namespace
}  // namespace fyllark::platform
