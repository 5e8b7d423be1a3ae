/*
 * Tests how Windows paths, environment variables and registry keys are resolved against a Wine
 * prefix, and how one registry is laid over another. The fixture builds a small prefix on disk.
 * The tests read it through WinePrefixPaths and WineRegistry, then through WinePrefixEnvironment,
 * which is given both, and last through KretsdokHost, which finds the prefix from the process
 * environment. These tests are left out of Windows builds, while the overlay tests use in-memory
 * registries and are built everywhere.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/KretsdokHost.h"
#include "platform/MemoryRegistry.h"
#include "platform/OverlayRegistry.h"
#include "platform/Paths.h"
#include "platform/WindowsPaths.h"
#include "platform/WinePrefix.h"
#include "platform/WineRegistry.h"
#include "support/FakeEnvironment.h"
#include "support/TempDir.h"

namespace fyllark::platform {
namespace {

namespace fs = std::filesystem;
using testing::FakeEnvironment;
using testing::TempDir;

#ifndef _WIN32

// A prefix as wineboot lays it out: drive links in dosdevices, the drive's folders, the hives.
class WinePrefixTest : public ::testing::Test {
protected:
    WinePrefixTest()
    {
        fs::create_directories(dir.Path() / "dosdevices");
        fs::create_directories(dir.Path() / "drive_c" / "windows");
        fs::create_directories(dir.Path() / "drive_c" / "users" / "kd" / "Temp");
        fs::create_directories(dir.Path() / "drive_c" / "KRETSDOK" / "Mallar");
        fs::create_directories(dir.Path() / "elsewhere" / "Exports");
        // A relative link target is resolved from the folder that holds the link, here dosdevices,
        // hence the step up.
        fs::create_directory_symlink("../drive_c", dir.Path() / "dosdevices" / "c:");
        // This drive leads outside drive_c through an absolute link, so a path on E: can't be
        // resolved by assuming one common folder for the drives.
        fs::create_directory_symlink(dir.Path() / "elsewhere", dir.Path() / "dosdevices" / "e:");
        // Backslashes are escaped twice, once for C++ and once for the hive format: four in this
        // source are two in the file and one in the key or value.
        dir.WriteFile("user.reg", "WINE REGISTRY Version 2\n"
                                  "[Environment] 1\n"
                                  "\"TEMP\"=str(2):\"%USERPROFILE%\\\\Temp\"\n"
                                  "[Volatile Environment] 1\n"
                                  "\"USERPROFILE\"=\"C:\\\\users\\\\kd\"\n"
                                  "[Software\\\\kretsdok\\\\general] 1\n"
                                  "\"KDKB_LASTPROJ_IC\"=\"C:\\\\Proj\\\\a.pds\"\n");
        // The key lies under Wow6432Node, where 64-bit Windows keeps the machine keys of 32-bit
        // programs. The host test reads it back as Software\KRETSDOK, without that part.
        dir.WriteFile("system.reg", "WINE REGISTRY Version 2\n#arch=win64\n"
                                    "[Software\\\\Wow6432Node\\\\KRETSDOK] 1\n\"RDS\"=\"C:\\\\Wine\\\\\"\n");
    }

    // Joins without looking at the disk, so an expected path must be written with the exact case
    // of the folders made above.
    std::string Local(std::string_view relative) const { return PathToUtf8(dir.Path() / relative); }

    // GoogleTest makes a new fixture for each test, so a test can rewrite the hives or add files
    // without affecting the others.
    TempDir dir;
};

TEST_F(WinePrefixTest, DriveLettersLeadThroughTheLinksAndNamesMatchWithoutCase)
{
    const WinePrefixPaths paths(dir.Path());
    // The trailing backslash must survive as a slash.
    EXPECT_EQ(paths.ToLocal("C:\\kretsdok\\MALLAR\\"), Local("drive_c/KRETSDOK/Mallar/"));
    // The folder takes its spelling from the disk, but the file does not exist and so keeps the
    // case it was asked for in.
    EXPECT_EQ(paths.ToLocal("c:\\Windows\\KRETSDOK.INI"), Local("drive_c/windows/KRETSDOK.INI"));
    EXPECT_EQ(paths.ToLocal("E:\\exports"), Local("elsewhere/Exports"));
    // From the first name that is not there, the rest stays as written.
    EXPECT_EQ(paths.ToLocal("C:\\Missing\\Sub\\"), Local("drive_c/Missing/Sub/"));
    // A drive without a link is not guessed.
    EXPECT_EQ(paths.ToLocal("Q:\\x"), "Q:/x");
    // A path that is already local goes through the same matching of names, without a drive
    // letter.
    EXPECT_EQ(paths.ToLocal(Local("drive_c/kretsdok/mallar")), Local("drive_c/KRETSDOK/Mallar"));
}

TEST_F(WinePrefixTest, DotDotStopsAtTheDrivesRoot)
{
    const WinePrefixPaths paths(dir.Path());
    // In the second case the first ".." leaves windows, the next stays at the root of C:, and the
    // later ".." and "." cancel out before the last Mallar. For E: the root is the link's target,
    // so ".." must not climb to the folder that holds elsewhere.
    const struct {
        const char* windows;
        const char* local;
    } cases[] = {
        {"C:\\..\\..\\..\\KRETSDOK\\", "drive_c/KRETSDOK/"},
        {"C:\\Windows\\..\\..\\kretsdok\\Mallar\\..\\.\\Mallar", "drive_c/KRETSDOK/Mallar"},
        {"E:\\..\\Exports", "elsewhere/Exports"},
        {"C:\\..", "drive_c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paths.ToLocal(c.windows), Local(c.local)) << c.windows;
    }
}

TEST(PlainWindowsPaths, ResolveNamesWithoutCaseFromTheRoot)
{
    TempDir dir;
    fs::create_directories(dir.Path() / "Proj" / "Sub");
    dir.WriteFile("Proj/Sub/A.cfg", "");
    const PlainWindowsPaths paths;
    // The input mixes the slashes of the temporary folder's own path with backslashes, and both
    // must separate names.
    const std::string upper = PathToUtf8(dir.Path()) + "\\PROJ\\SUB\\A.CFG";
    EXPECT_EQ(paths.ToLocal(upper), PathToUtf8(dir.Path() / "Proj" / "Sub" / "A.cfg"));
    EXPECT_EQ(paths.ToLocal(PathToUtf8(dir.Path()) + "\\proj\\"), PathToUtf8(dir.Path() / "Proj") + "/");
}

TEST_F(WinePrefixTest, EnvironmentIsCompletedFromThePrefixButNeverOverridden)
{
    FakeEnvironment process;
    // TEMP in the first key refers to USERPROFILE in the second, so both keys are listed.
    const WineRegistry registry(
        dir.Path(), {{RegistryRoot::CurrentUser, "Environment"}, {RegistryRoot::CurrentUser, "Volatile Environment"}});
    const WinePrefixPaths paths(dir.Path());
    const WinePrefixEnvironment env(process, registry, paths);
    EXPECT_EQ(env.Get("windir"), Local("drive_c/windows"));
    EXPECT_EQ(env.Get("WINDIR"), Local("drive_c/windows"));
    EXPECT_EQ(env.Get("TEMP"), Local("drive_c/users/kd/Temp"));
    // Neither hive holds SystemDrive, so this is a default, and it stays a drive letter instead of
    // becoming a local folder.
    EXPECT_EQ(env.Get("SYSTEMDRIVE"), "C:");
    EXPECT_EQ(env.Get("KRETSDOK_USER"), std::nullopt);

    // The change is made after env was built and still shows, so env asks process at each Get;
    // process has to outlive it.
    process.values["windir"] = "/srv/windows";
    // A variable that is set but empty counts as set, and the prefix's TEMP must not replace it.
    process.values["TEMP"] = "";
    EXPECT_EQ(env.Get("windir"), "/srv/windows");
    EXPECT_EQ(env.Get("TEMP"), "");
}

TEST_F(WinePrefixTest, AnyVariableComesFromTheUsersThenTheMachinesEnvironment)
{
    // Both hives are replaced before WineRegistry is made, so the fixture's TEMP and USERPROFILE
    // are gone and the machine's TEMP can show through.
    dir.WriteFile("user.reg", "WINE REGISTRY Version 2\n"
                              "[Environment] 1\n"
                              "\"KRETSDOK_USER\"=str(2):\"%HOMEDRIVE%\\\\KD\\\\%USERNAME%\"\n"
                              "\"Both\"=\"user\"\n"
                              "[Volatile Environment] 1\n"
                              "\"HOMEDRIVE\"=\"D:\"\n"
                              "\"USERNAME\"=\"kd\"\n");
    dir.WriteFile("system.reg", "WINE REGISTRY Version 2\n"
                                "[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment] 1\n"
                                "\"Both\"=\"machine\"\n"
                                "\"Machine\"=\"m\"\n"
                                "\"SystemDrive\"=\"E:\"\n"
                                "\"windir\"=str(2):\"%SystemRoot%\"\n"
                                "\"TEMP\"=str(2):\"%SystemRoot%\\\\temp\"\n");
    FakeEnvironment process;
    std::vector<RegistryScope> keys = WinePrefixEnvironmentKeys();
    const WineRegistry registry(dir.Path(), keys);
    const WinePrefixPaths paths(dir.Path());
    const WinePrefixEnvironment env(process, registry, paths);
    // Expands from HOMEDRIVE and USERNAME in the volatile key. The backslashes remain, so this
    // value is not turned into a local path as windir and TEMP are.
    EXPECT_EQ(env.Get("KRETSDOK_USER"), "D:\\KD\\kd");
    EXPECT_EQ(env.Get("kretsdok_user"), "D:\\KD\\kd");
    EXPECT_EQ(env.Get("Both"), "user");
    EXPECT_EQ(env.Get("Machine"), "m");
    // The machine's value takes the place of the default C: seen in the test above.
    EXPECT_EQ(env.Get("SYSTEMDRIVE"), "E:");
    // The system sets SystemRoot itself; the machine's windir and TEMP are made of it.
    EXPECT_EQ(env.Get("windir"), Local("drive_c/windows"));
    // SystemRoot still leads to drive C: although SystemDrive says E:. There is no temp folder
    // under windows, so that name stays as written.
    EXPECT_EQ(env.Get("TEMP"), Local("drive_c/windows/temp"));
    EXPECT_EQ(env.Get("Unknown"), std::nullopt);
    process.values["KRETSDOK_USER"] = "F:\\Set";
    EXPECT_EQ(env.Get("KRETSDOK_USER"), "F:\\Set");
}

TEST_F(WinePrefixTest, FoundThroughWineprefixOrHome)
{
    FakeEnvironment env;
    EXPECT_EQ(FindWinePrefix(env), std::nullopt);
    env.values["WINEPREFIX"] = PathToUtf8(dir.Path());
    // The user.reg and system.reg written by the fixture are what make this folder count as a
    // prefix.
    EXPECT_EQ(FindWinePrefix(env), dir.Path());
    env.values["WINEPREFIX"] = PathToUtf8(dir.Path() / "drive_c");  // no hives there
    EXPECT_EQ(FindWinePrefix(env), std::nullopt);
    env.values.erase("WINEPREFIX");
    TempDir home;
    fs::create_directory_symlink(dir.Path(), home.Path() / ".wine");
    env.values["HOME"] = PathToUtf8(home.Path());
    // The result is the path through the link as it was put together from HOME, not the link's
    // target.
    EXPECT_EQ(FindWinePrefix(env), home.Path() / ".wine");
}

TEST_F(WinePrefixTest, KretsdokKeysComeFromThePrefixAndSettingsStayInTheOwnHive)
{
    FakeEnvironment process;
    process.values["WINEPREFIX"] = PathToUtf8(dir.Path());
    MemoryRegistry own;
    own.WriteString(RegistryRoot::CurrentUser, "Software\\KVIB\\Fyllark", "LastRdsDir", "C:\\x");
    // A key below KRETSDOK that the prefix lacks, used further down to show that the own registry
    // fills in what is missing there.
    own.WriteString(RegistryRoot::LocalMachine, "Software\\KRETSDOK\\Imported", "RDS", "C:\\Imported\\");
    KretsdokHost host(own, process);
    ASSERT_TRUE(host.WinePrefix());
    Registry& registry = host.GetRegistry();
    // The own registry has no RDS directly under KRETSDOK, so this text can come from the prefix
    // alone.
    EXPECT_EQ(registry.ReadValue(RegistryRoot::LocalMachine, "Software\\KRETSDOK", "RDS")->text, "C:\\Wine\\");
    EXPECT_EQ(registry.ReadValue(RegistryRoot::CurrentUser, "Software\\kretsdok\\general", "KDKB_LASTPROJ_IC")->text,
              "C:\\Proj\\a.pds");
    EXPECT_EQ(registry.EnumerateSubkeys(RegistryRoot::LocalMachine, "Software\\KRETSDOK"),
              (std::vector<std::string>{"Imported"}));
    // The prefix's own environment is not one of KRETSDOK's keys.
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::CurrentUser, "Environment"));

    // Writes go to the own registry. The hive file is searched afterwards to show that the name
    // did not end up in the prefix.
    EXPECT_TRUE(registry.WriteString(RegistryRoot::CurrentUser, "Software\\KVIB\\Fyllark", "LastKrdkDmp", "C:\\r"));
    EXPECT_EQ(own.ReadValue(RegistryRoot::CurrentUser, "Software\\KVIB\\Fyllark", "LastKrdkDmp")->text, "C:\\r");
    EXPECT_EQ(testing::ReadFileBytes(dir.Path() / "user.reg").find("LastKrdkDmp"), std::string::npos);
    EXPECT_EQ(host.GetEnvironment().Get("SystemDrive"), "C:");

    FakeEnvironment bare;
    bare.values["WINEPREFIX"] = PathToUtf8(dir.Path() / "none");
    // Without a prefix the host hands out the own registry itself, not a wrapper, so own must
    // outlive the host. SystemDrive then has no default either.
    KretsdokHost plain(own, bare);
    EXPECT_FALSE(plain.WinePrefix());
    EXPECT_EQ(&plain.GetRegistry(), &own);
    EXPECT_EQ(plain.GetEnvironment().Get("SystemDrive"), std::nullopt);
}

#endif

TEST(OverlayRegistry, InsideTheScopesTheSourceComesFirstAndTheOwnFillsIn)
{
    MemoryRegistry own;
    MemoryRegistry source;
    const RegistryRoot hklm = RegistryRoot::LocalMachine;
    own.WriteString(hklm, "Software\\KRETSDOK", "RDS", "own");
    own.WriteString(hklm, "Software\\KRETSDOK", "USER", "own user");
    own.WriteString(hklm, "Software\\KRETSDOK\\b", "x", "1");
    own.WriteString(hklm, "Software\\Other", "RDS", "own other");
    // The value name differs in case from the own "RDS" to show that the two are taken as one
    // value.
    source.WriteString(hklm, "Software\\KRETSDOK", "rds", "source");
    source.WriteString(hklm, "Software\\KRETSDOK\\A", "x", "1");
    source.WriteString(hklm, "Software\\KRETSDOK\\B", "x", "1");
    source.WriteString(hklm, "Software\\Other", "RDS", "source other");
    source.WriteString(hklm, "Software\\Unrelated", "x", "1");
    // The scope covers this key and what lies below it; Software\Other and Software\Unrelated stay
    // outside.
    OverlayRegistry overlay(own, source, {{hklm, "Software\\KRETSDOK"}});

    EXPECT_EQ(overlay.ReadValue(hklm, "Software\\KRETSDOK", "RDS")->text, "source");
    EXPECT_EQ(overlay.ReadValue(hklm, "Software\\Other", "RDS")->text, "own other");
    const std::vector<RegistryValue> values = overlay.EnumerateValues(hklm, "Software\\KRETSDOK");
    // Three values are stored under the key, but RDS and rds merge into one. The source's values
    // come first, then those that the own registry alone has.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].text, "source");
    EXPECT_EQ(values[1].text, "own user");
    // Subkeys b and B are the same key and appear under the own spelling, while for values it is
    // the source's text that wins.
    EXPECT_EQ(overlay.EnumerateSubkeys(hklm, "Software\\KRETSDOK"), (std::vector<std::string>{"A", "b"}));
    // Above the scope only the way into it is added.
    EXPECT_EQ(overlay.EnumerateSubkeys(hklm, "Software"), (std::vector<std::string>{"KRETSDOK", "Other"}));
    EXPECT_TRUE(overlay.KeyExists(hklm, "Software\\KRETSDOK\\A"));
    EXPECT_FALSE(overlay.KeyExists(hklm, "Software\\Unrelated"));

    // A write inside the scope still goes to the own registry and leaves the source as it was.
    EXPECT_TRUE(overlay.WriteString(hklm, "Software\\KRETSDOK", "New", "v"));
    EXPECT_TRUE(own.ReadValue(hklm, "Software\\KRETSDOK", "New"));
    EXPECT_FALSE(source.ReadValue(hklm, "Software\\KRETSDOK", "New"));
}

TEST(OverlayRegistry, ManySubkeysMergeInNameOrderOnceEach)
{
    MemoryRegistry own;
    MemoryRegistry source;
    const RegistryRoot hklm = RegistryRoot::LocalMachine;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        // Counting from 10000 gives every name five digits, so the order of creation is also the
        // name order and expected needs no sorting.
        const std::string name = "Site" + std::to_string(10000 + i);
        source.WriteString(hklm, "Software\\KRETSDOK\\" + name, "RDS", name);
        expected.push_back(name);
    }
    // Here own is still empty, so the whole list has to come from the source.
    const OverlayRegistry sourceOnly(own, source, {{hklm, "Software\\KRETSDOK"}});
    EXPECT_EQ(sourceOnly.EnumerateSubkeys(hklm, "Software\\KRETSDOK"), expected);

    // The own registry's, differing in case only, count once under the own spelling.
    own.WriteString(hklm, "Software\\KRETSDOK\\site10005", "RDS", "own");
    own.WriteString(hklm, "Software\\KRETSDOK\\Own", "RDS", "own");
    expected[5] = "site10005";  // before "Own" is put first
    // Without regard to case O sorts before S, so Own comes ahead of the 3000 sites. For the same
    // reason site10005 keeps its place between its neighbours; compared as bytes, its small s
    // would put it last.
    expected.insert(expected.begin(), "Own");
    const OverlayRegistry both(own, source, {{hklm, "Software\\KRETSDOK"}});
    EXPECT_EQ(both.EnumerateSubkeys(hklm, "Software\\KRETSDOK"), expected);
}

}  // namespace
}  // namespace fyllark::platform
