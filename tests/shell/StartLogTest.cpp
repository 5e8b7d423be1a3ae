/*
 * Checks the start log from its switch to the bytes on disk. An environment variable decides
 * whether the log is on; when it is, each message becomes one line of time, tab and text, appended
 * in the program folder or, if that fails, in a state folder. Temporary folders, a fake clock and
 * a fake environment make the output exact enough to compare byte for byte. WriteStartLog reports
 * whether a line was written, while Trace is called for its effect alone.
 */
#include "shell/StartLog.h"

#include <gtest/gtest.h>

#include "support/FakeClock.h"
#include "support/FakeEnvironment.h"
#include "support/TempDir.h"

namespace fyllark::shell {
namespace {

using testing::ReadFileBytes;

TEST(StartLog, DebugModeNeedsANonEmptyValue)
{
    // Any non-empty text switches the mode on, so "0" and a single blank count as on; the value is
    // not read as a number or a yes/no word.
    const struct {
        std::optional<std::string> value;
        bool debug;
    } cases[] = {{std::nullopt, false}, {"", false}, {"0", true}, {"1", true}, {" ", true}};
    for (const auto& c : cases) {
        testing::FakeEnvironment env;
        if (c.value) {
            env.values["KVIB_DEBUG"] = *c.value;
        }
        EXPECT_EQ(ReadDebugMode(env), c.debug) << c.value.value_or("<unset>");
    }
}

TEST(StartLog, WithoutDebugModeNothingIsWrittenAnywhere)
{
    testing::TempDir dir;
    testing::FakeClock clock;
    for (const char* value : {"<unset>", ""}) {
        testing::FakeEnvironment env;
        // "<unset>" is a marker for this loop: the variable is then left out altogether, which is
        // a different case from being present and empty.
        if (std::string_view(value) != "<unset>") {
            env.values["KVIB_DEBUG"] = value;
        }
        const StartLog log(ReadDebugMode(env), clock, dir.Path() / "program", dir.Path() / "state");
        log.Trace(startlog::kFetchingKretsdokIni);
    }
    // Not even the folders may appear, so the log must not create them before it knows that it
    // will write.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "program"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "state"));
}

TEST(StartLog, AppendsOneLinePerMessageInWindows1252)
{
    testing::TempDir dir;
    // An earlier line is put in place first, to show that a new run appends and does not start the
    // file afresh.
    dir.WriteFile("Start.log", "2026-12-16 17:00:00\tfrom yesterday\r\n");
    testing::FakeClock clock;
    const StartLog log(true, clock, dir.Path(), dir.Path() / "state");
    log.Trace(startlog::kFetchingKretsdokIni);
    // The clock is changed after the log was built, and the second line shows 23 seconds, so the
    // time is taken for each message and not once at construction.
    clock.now.second = 23;
    log.Trace("Fetching RDS-dir from C:\\Användare\\Åsa\\kretsdok.cfg");
    // The UTF-8 letters of the message end up as single bytes, ä as E4 and Å as C5. The hex
    // escapes stop where they should because the next letters, n and s, are not hex digits; a
    // letter from a to f there would be swallowed.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "Start.log"), "2026-12-16 17:00:00\tfrom yesterday\r\n"
                                                       "2026-12-17 09:39:22\tFetching data from KRETSDOK.INI\r\n"
                                                       "2026-12-17 09:39:23\tFetching RDS-dir from "
                                                       "C:\\Anv\xE4ndare\\\xC5sa\\kretsdok.cfg\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "state"));
}

TEST(StartLog, DateAndTimeComeInTheSystemsFormats)
{
    testing::TempDir dir;
    testing::FakeClock clock;
    // The clock supplies both texts and the log joins them with a blank, so nothing may depend on
    // the width or layout of the time stamp.
    clock.shortDate = [](const platform::LocalDateTime&) { return std::string("12/17/2026"); };
    clock.longTime = [](const platform::LocalDateTime&) { return std::string("9:39:22 AM"); };
    const StartLog log(true, clock, dir.Path(), {});
    ASSERT_TRUE(log.WriteStartLog(startlog::kMainformLoaded));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "Start.log"), "12/17/2026 9:39:22 AM\tMainform successfully loaded\r\n");
}

TEST(StartLog, GoesToTheStateFolderWhenTheProgramFolderCannotTakeIt)
{
    // A file where the program folder should be: no write can succeed there, even as root.
    testing::TempDir dir;
    const auto notAFolder = dir.WriteFile("program", "an executable, say");
    testing::FakeClock clock;
    // None of the three folder levels exists yet; the log has to create them all. The second
    // message must then append to the same fallback file.
    const StartLog log(true, clock, notAFolder, dir.Path() / "state" / "KVIB" / "Fyllark");
    EXPECT_TRUE(log.WriteStartLog(startlog::kRestoreMainform));
    EXPECT_TRUE(log.WriteStartLog(startlog::kRefreshingFiles));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "state" / "KVIB" / "Fyllark" / "Start.log"),
              "2026-12-17 09:39:22\tRestore Mainform\r\n2026-12-17 09:39:22\tRefreshing files\r\n");
    EXPECT_EQ(ReadFileBytes(notAFolder), "an executable, say");
}

TEST(StartLog, NowhereToWriteIsNoFailure)
{
    testing::TempDir dir;
    const auto file = dir.WriteFile("file", "x");
    testing::FakeClock clock;
    // The fallback lies beneath a regular file, so its folder cannot be created either and both
    // places fail.
    const StartLog log(true, clock, file, file / "state");
    EXPECT_FALSE(log.WriteStartLog(startlog::kRestoreMainform));
    // Trace has to swallow the failure; an exception here would fail the test.
    log.Trace(startlog::kRestoreMainform);
    EXPECT_EQ(ReadFileBytes(file), "x");
}

TEST(StartLog, ForThisProgramUsesTheProgramFolder)
{
    testing::FakeEnvironment env;
#ifdef _WIN32
    // The base of the fallback path comes from LOCALAPPDATA on Windows and from XDG_STATE_HOME
    // elsewhere.
    env.values = {{"KVIB_DEBUG", "1"}, {"LOCALAPPDATA", "C:\\state"}};
    const std::filesystem::path program = "shell_tests.exe";
    const std::filesystem::path fallback = "C:\\state\\KVIB\\Fyllark\\Start.log";
#else
    env.values = {{"KVIB_DEBUG", "1"}, {"XDG_STATE_HOME", "/state"}};
    const std::filesystem::path program = "shell_tests";
    const std::filesystem::path fallback = "/state/KVIB/Fyllark/Start.log";
#endif
    testing::FakeClock clock;
    const StartLog log = StartLog::ForThisProgram(clock, env);
    EXPECT_TRUE(log.DebugMode());
    // The program folder is that of the running executable, so this holds only while the test
    // binary is called shell_tests and lies in that folder.
    EXPECT_TRUE(std::filesystem::exists(log.ProgramFolderLog().parent_path() / program));
    EXPECT_EQ(log.FallbackLog(), fallback);
}

}  // namespace
}  // namespace fyllark::shell
