/*
 * Checks how Windows paths become local ones, which per-user folders come out of a given set of
 * variables, where the running program lies, and that text survives the trip into a path and back.
 * The first three tests are compiled only outside Windows, as they expect forward slashes and
 * folders below the home folder. Folder tests hand over a FakeEnvironment instead of changing the
 * variables of the test process.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include "support/FakeEnvironment.h"

namespace fyllark::platform {
namespace {

#ifndef _WIN32

TEST(Paths, WindowsPathsBecomeLocalOnesWithoutGuessingDrives)
{
    // Only the separators change: a drive letter stays as it is, and a share keeps its two leading
    // slashes.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\KRETSDOK\\RDS\\Mallar\\", "C:/KRETSDOK/RDS/Mallar/"},
        {"\\\\server\\share\\fil.txt", "//server/share/fil.txt"},
        {"Mallar\\Ställverk.xlsx", "Mallar/Ställverk.xlsx"},
        {"/already/local", "/already/local"},
        {"", ""},
    };
    for (const auto& [windows, local] : cases) {
        EXPECT_EQ(WindowsPathToLocal(windows), local);
    }
}

TEST(Paths, StateConfigAndCacheFoldersFollowTheXdgVariables)
{
    // An XDG variable counts only if it holds an absolute path: in the last case "rel" and the
    // empty value are passed over, so state falls back to /h/.local/state.
    const struct {
        std::map<std::string, std::string> env;
        std::filesystem::path state;
        std::filesystem::path config;
        std::filesystem::path cache;
    } cases[] = {
        {{{"HOME", "/home/åsa"}},
         "/home/åsa/.local/state/KVIB/Fyllark",
         "/home/åsa/.config/KVIB/Fyllark",
         "/home/åsa/.cache/fyllark"},
        {{{"HOME", "/h"}, {"XDG_STATE_HOME", "/s"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_CACHE_HOME", "/k"}},
         "/s/KVIB/Fyllark",
         "/c/KVIB/Fyllark",
         "/k/fyllark"},
        {{{"HOME", "/h"}, {"XDG_STATE_HOME", "rel"}, {"XDG_CONFIG_HOME", ""}, {"XDG_CACHE_HOME", "rel"}},
         "/h/.local/state/KVIB/Fyllark",
         "/h/.config/KVIB/Fyllark",
         "/h/.cache/fyllark"},
    };
    for (const auto& c : cases) {
        testing::FakeEnvironment env;
        env.values = c.env;
        EXPECT_EQ(UserStateFolder(env), c.state);
        EXPECT_EQ(UserConfigFolder(env), c.config);
        EXPECT_EQ(UserCacheFolder(env), c.cache);
    }
}

TEST(Paths, WithoutHomeTheUserDatabaseGivesTheHomeFolder)
{
    const testing::FakeEnvironment none;
    const std::filesystem::path state = UserStateFolder(none);
    ASSERT_FALSE(state.empty());
    EXPECT_TRUE(state.is_absolute());
    // The home folder differs between machines, so only the part below it is compared: three steps
    // up from .local/state/KVIB/Fyllark is .local.
    EXPECT_EQ(state.parent_path().parent_path().parent_path().filename(), ".local");
}

#endif  // _WIN32

TEST(Paths, ProgramFolderHoldsTheRunningProgram)
{
    const std::filesystem::path folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "platform_tests") ||
                std::filesystem::exists(folder / "platform_tests.exe"))
        << folder;
}

TEST(Paths, Utf8TextAndPathsConvertWithoutLoss)
{
    const std::string text = "C:/Mallar/Ställverk åäö €.xlsx";
    EXPECT_EQ(PathToUtf8(PathFromUtf8(text)), text);
    EXPECT_EQ(PathFromUtf8(text).filename(), PathFromUtf8("Ställverk åäö €.xlsx"));
}

}  // namespace
}  // namespace fyllark::platform
