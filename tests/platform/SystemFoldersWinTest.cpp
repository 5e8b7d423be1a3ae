/*
 * Checks the per-user folders and path handling on Windows. State and cache lie under LOCALAPPDATA
 * and config under APPDATA, all read from a FakeEnvironment.
 */
#ifdef _WIN32

#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "support/FakeEnvironment.h"

namespace fyllark::platform {
namespace {

TEST(PathsWindows, StateAndConfigFoldersAreUnderTheUsersAppData)
{
    testing::FakeEnvironment env;
    env.values = {{"LOCALAPPDATA", "C:\\Users\\Åsa\\AppData\\Local"}, {"APPDATA", "C:\\Users\\Åsa\\AppData\\Roaming"}};
    EXPECT_EQ(PathToUtf8(UserStateFolder(env)), "C:\\Users\\Åsa\\AppData\\Local\\KVIB\\Fyllark");
    EXPECT_EQ(PathToUtf8(UserConfigFolder(env)), "C:\\Users\\Åsa\\AppData\\Roaming\\KVIB\\Fyllark");
    EXPECT_EQ(PathToUtf8(UserCacheFolder(env)), "C:\\Users\\Åsa\\AppData\\Local\\KVIB\\Fyllark\\Cache");

    // An empty LOCALAPPDATA counts like a missing one, APPDATA is not there at all, and HOME must
    // not step in for either.
    env.values = {{"LOCALAPPDATA", ""}, {"HOME", "C:\\Users\\Åsa"}};
    EXPECT_TRUE(UserStateFolder(env).empty()) << "no guess in the current folder";
    EXPECT_TRUE(UserConfigFolder(env).empty());
    EXPECT_TRUE(UserCacheFolder(env).empty());
}

TEST(PathsWindows, KretsdokPathsAreTakenAsTheyAre)
{
    // Even mixed separators and a drive without a root stay untouched.
    for (const char* path : {"C:\\KRETSDOK\\RDS", "\\\\server\\share\\Mallar", "D:relative", "C:/mixed\\slashes"}) {
        EXPECT_EQ(WindowsPathToLocal(path), path);
    }
}

}  // namespace
}  // namespace fyllark::platform

#endif  // _WIN32
