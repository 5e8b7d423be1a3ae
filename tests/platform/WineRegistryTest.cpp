/*
 * Checks how a Wine prefix's registry files are read, in two layers. ParseWineHive is given byte
 * strings and fills a MemoryRegistry, which shows what is kept, skipped or called damaged.
 * WineRegistry is then given a temporary folder with a system.reg in it, which adds the 32-bit
 * view, rereading after a change and notices about what it cannot read. Text reads from both
 * through the Registry interface, and both layers are tried on kMachineHive. The last test stands
 * apart: it only builds a very deep MemoryRegistry and destroys it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/MemoryRegistry.h"
#include "platform/RegFile.h"
#include "platform/WineRegistry.h"
#include "support/TempDir.h"

namespace fyllark::platform {
namespace {

using testing::TempDir;

// As Wine writes system.reg of a 64-bit prefix: paths relative to the root with doubled
// backslashes, a time after each key, meta lines, escapes for what is not plain ASCII.
constexpr std::string_view kMachineHive =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "\"Stray\"=\"before any key\"\n"
    "[Software\\\\KRETSDOK] 1797621081\n"
    "#time=1dd8f2391786004\n"
    "\"RDS\"=\"C:\\\\64-bit view\\\\\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\KRETSDOK] 1797621081\n"
    "#time=1dd8f23918d22a0\n"
    "\"KRDKID\"=str(2):\"%SystemDrive%\\\\Exp\"\n"
    "@=\"default\"\n"
    "\"Quote\\\"d\"=\"say \\\"hi\\\"\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\KRETSDOK\\\\Install\\\\M\\x00e5llar] 1797621081\n"
    "#class=\"x\"\n"
    "\"RDS\"=\"C:\\\\M\\x00e5llar\\\\\"\n"
    "\"USER\"=hex(2):43,00,3a,00,5c,00,55,00,5c,00,3b,00,\\\n"
    "  44,00,3a,00,5c,00,00,00\n"
    "\"Count\"=dword:0000002a\n"
    "\"List\"=str(7):\"one\\0two\\0\"\n"
    "\"Bytes\"=hex:01,ff\n"
    "\"Broken\"=dword:xyz\n"
    "\"Tab\"=\"a\\tb\"\n"
    "\n"
    "[Software\\\\Microsoft\\\\Windows] 1797621081\n"
    "\"Outside\"=\"not kept\"\n";

// Drops the parse result, so it suits tests that look only at the tree. Leaving out the scopes
// sets no limit on the keys.
MemoryRegistry Parse(std::string_view bytes, std::vector<RegistryScope> scopes = {})
{
    MemoryRegistry tree;
    ParseWineHive(bytes, RegistryRoot::LocalMachine, scopes, tree);
    return tree;
}

// "<missing>" tells an absent value from one that is there but empty.
std::string Text(const Registry& registry, std::string_view key, std::string_view name)
{
    const auto value = registry.ReadValue(RegistryRoot::LocalMachine, key, name);
    return value ? value->text : "<missing>";
}

TEST(ParseWineHive, ReadsWinesFormat)
{
    MemoryRegistry tree;
    const WineHiveParse parse = ParseWineHive(kMachineHive, RegistryRoot::LocalMachine, {}, tree);
    EXPECT_TRUE(parse.valid);
    EXPECT_EQ(parse.arch, "win64");
    const std::string view = "Software\\Wow6432Node\\KRETSDOK";
    // Read whole and not through Text, since the type counts too: str(2) has to give ExpandString,
    // with %SystemDrive% left unexpanded.
    const auto krdkid = tree.ReadValue(RegistryRoot::LocalMachine, view, "KRDKID");
    ASSERT_TRUE(krdkid);
    EXPECT_EQ(krdkid->type, RegistryType::ExpandString);
    EXPECT_EQ(krdkid->text, "%SystemDrive%\\Exp");
    // The @ line is the key's default value, which is asked for by the empty name.
    EXPECT_EQ(Text(tree, view, ""), "default");
    EXPECT_EQ(Text(tree, view, "Quote\"d"), "say \"hi\"");

    const std::string install = view + "\\Install\\Mållar";
    EXPECT_EQ(Text(tree, install, "RDS"), "C:\\Mållar\\");
    // hex(2) is the type of str(2) written as UTF-16LE bytes, here carried over to a second line
    // by a trailing backslash. The closing 00,00 ends the string and must not show up in the text.
    const auto user = tree.ReadValue(RegistryRoot::LocalMachine, install, "USER");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->type, RegistryType::ExpandString);
    EXPECT_EQ(user->text, "C:\\U\\;D:\\");
    // The digits after dword: are hexadecimal, so 0000002a is 2 * 16 + 10 = 42.
    EXPECT_EQ(tree.ReadValue(RegistryRoot::LocalMachine, install, "Count")->number, 42u);
    EXPECT_EQ(tree.ReadValue(RegistryRoot::LocalMachine, install, "List")->strings,
              (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(tree.ReadValue(RegistryRoot::LocalMachine, install, "Bytes")->bytes,
              (std::vector<std::uint8_t>{0x01, 0xff}));
    EXPECT_EQ(Text(tree, install, "Tab"), "a\tb");
    // A malformed value is left out alone: the parse is still valid, and Tab on the next line was
    // read.
    EXPECT_FALSE(tree.ReadValue(RegistryRoot::LocalMachine, install, "Broken"));
    // A value line ahead of the first key belongs to no key, and must not end up on the root.
    EXPECT_FALSE(tree.ReadValue(RegistryRoot::LocalMachine, "", "Stray"));
}

TEST(ParseWineHive, KeepsOnlyTheScopesAndRefusesOtherFiles)
{
    // The scope is spelled in lower case and the hive is not, so this also checks that scopes
    // match whatever the case.
    const MemoryRegistry tree = Parse(kMachineHive, {{RegistryRoot::LocalMachine, "software\\wow6432node\\kretsdok"}});
    EXPECT_EQ(Text(tree, "Software\\Wow6432Node\\KRETSDOK", "KRDKID"), "%SystemDrive%\\Exp");
    EXPECT_FALSE(tree.KeyExists(RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows"));
    // The scope names the Wow6432Node branch only, so the key with the same last part outside it
    // is dropped.
    EXPECT_FALSE(tree.KeyExists(RegistryRoot::LocalMachine, "Software\\KRETSDOK"));

    // Meta lines count only before the first key, whichever keys are kept.
    MemoryRegistry limited;
    EXPECT_EQ(ParseWineHive("WINE REGISTRY Version 2\n[A] 1\n[B] 1\n#arch=win32\n", RegistryRoot::LocalMachine,
                            {{RegistryRoot::LocalMachine, "A"}}, limited)
                  .arch,
              "");

    MemoryRegistry other;
    // This format has bracketed keys as well, so it is the first line that has to turn the file
    // away, before a key gets into the tree.
    const WineHiveParse regedit = ParseWineHive("Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n",
                                                RegistryRoot::LocalMachine, {}, other);
    EXPECT_FALSE(regedit.valid);
    EXPECT_TRUE(other.EnumerateSubkeys(RegistryRoot::LocalMachine, "").empty());
}

TEST(ParseWineHive, FilesWineCannotHaveWrittenAreDamaged)
{
    // A key exactly as deep as allowed: Software and KRETSDOK make two levels, and the loop adds
    // kMaxRegKeyDepth - 2 more, which is 510 for a limit of 512.
    const std::string deep = "[Software\\\\KRETSDOK" + std::string([] {
                                 std::string parts;
                                 for (std::size_t i = 0; i + 2 < kMaxRegKeyDepth; ++i) {
                                     parts += "\\\\k";
                                 }
                                 return parts;
                             }()) +
                             "] 1\n";
    const struct {
        std::string bytes;
        std::string damage;  // "" for a file taken as it stands
    } cases[] = {
        {std::string(kMachineHive), ""},
        {"", "filen är tom"},
        {std::string(kMachineHive.substr(0, kMachineHive.find("\"Count\"") + 12)), "filen slutar mitt i en rad"},
        {"WINE REGIS", "filen slutar mitt i en rad"},
        {"\x89PNG\r\n\x1a\n\0\0", "första raden är inte \"WINE REGISTRY Version 2\""},
        {"WINE REGISTRY Version 2\n" + deep, ""},
        {"WINE REGISTRY Version 2\n\n" + deep.substr(0, deep.size() - 4) + "\\\\k\\\\k] 1\n",
         "rad 3: en nyckel i fler nivåer än 512"},
    };
    for (const auto& c : cases) {
        MemoryRegistry tree;
        const WineHiveParse parse = ParseWineHive(c.bytes, RegistryRoot::LocalMachine, {}, tree);
        EXPECT_EQ(parse.damage, c.damage) << c.bytes.substr(0, 60);
    }
}

TEST(ParseWineHive, SurrogatePairsAreOneCharacterAndEveryTextIsUtf8)
{
    const MemoryRegistry tree = Parse("WINE REGISTRY Version 2\n"
                                      "[Software\\\\KRETSDOK\\\\Mapp\\xd83d\\xde00] 1\n"
                                      "\"RDS\"=\"C:\\\\Mapp\\xD83D\\xDE00\\\\\"\n"
                                      "\"Lone\\xdc00\"=\"a\\xD800b\\xDE00\\xD83D\"\n");
    // The two halves d83d and de00 together are U+1F600, four bytes in UTF-8. Encoding each half
    // by itself would give bytes that are not valid UTF-8.
    const std::string key = "Software\\KRETSDOK\\Mapp\xF0\x9F\x98\x80";
    EXPECT_EQ(Text(tree, key, "RDS"), "C:\\Mapp\xF0\x9F\x98\x80\\");
    // A half without its partner becomes U+FFFD. In the value, D800 is followed by b, and DE00 and
    // D83D stand in the wrong order, so they make two replacements and not one character.
    EXPECT_EQ(Text(tree, key, "Lone\xEF\xBF\xBD"), "a\xEF\xBF\xBD"
                                                   "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

class WineRegistryTest : public ::testing::Test {
protected:
    // The scope is the path a 32-bit program uses, without Wow6432Node; finding the right branch
    // of the hive is left to WineRegistry. Each call gives a new object that has read nothing
    // before.
    WineRegistry Registry() { return WineRegistry(dir.Path(), {{RegistryRoot::LocalMachine, "Software\\KRETSDOK"}}); }
    TempDir dir;
};

// The hive says win64, so a request for Software\KRETSDOK has to be answered from
// Software\Wow6432Node\KRETSDOK. KRDKID stands only there and is found; the RDS of the 64-bit key
// must not shine through.
TEST_F(WineRegistryTest, AThirtyTwoBitProgramSeesTheWow6432NodeView)
{
    dir.WriteFile("system.reg", kMachineHive);
    const WineRegistry registry = Registry();
    EXPECT_EQ(Text(registry, "Software\\KRETSDOK", "KRDKID"), "%SystemDrive%\\Exp");
    EXPECT_EQ(Text(registry, "Software\\KRETSDOK", "RDS"), "<missing>");
    // Install has no line of its own in the hive. It exists only as a step on the way to the key
    // below it, and must still be listed.
    EXPECT_EQ(registry.EnumerateSubkeys(RegistryRoot::LocalMachine, "Software\\KRETSDOK"),
              (std::vector<std::string>{"Install"}));
    // Å against å: ignoring case has to work beyond ASCII too.
    EXPECT_TRUE(registry.KeyExists(RegistryRoot::LocalMachine, "SOFTWARE\\kretsdok\\install\\MÅLLAR"));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows"));
}

// With arch win32 there is no separate 32-bit branch, so the same request has to go to the path as
// it is written.
TEST_F(WineRegistryTest, AThirtyTwoBitPrefixIsReadWhereItIs)
{
    dir.WriteFile("system.reg",
                  "WINE REGISTRY Version 2\n#arch=win32\n\n[Software\\\\KRETSDOK] 1\n\"RDS\"=\"C:\\\\M\"\n");
    EXPECT_EQ(Text(Registry(), "Software\\KRETSDOK", "RDS"), "C:\\M");
}

TEST_F(WineRegistryTest, IsReadAgainWhenWineChangesTheFileAndIsNeverWritten)
{
    const std::string before = "WINE REGISTRY Version 2\n[Software\\\\KRETSDOK] 1\n\"RDS\"=\"C:\\\\Old\"\n";
    const auto file = dir.WriteFile("system.reg", before);
    // One object is kept through the whole test, so a new value can only come from reading the
    // file again.
    WineRegistry registry = Registry();
    EXPECT_EQ(Text(registry, "Software\\KRETSDOK", "RDS"), "C:\\Old");
    dir.WriteFile("system.reg", "WINE REGISTRY Version 2\n[Software\\\\KRETSDOK] 1\n\"RDS\"=\"C:\\\\Newer\"\n");
    // Same second on a coarse clock: the size differs, and the time is set apart as well.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
    // Waits out the look interval with a margin, so that the next read is due to look at the file
    // again.
    std::this_thread::sleep_for(kWineHiveLookInterval * 2);
    EXPECT_EQ(Text(registry, "Software\\KRETSDOK", "RDS"), "C:\\Newer");

    EXPECT_FALSE(registry.WriteString(RegistryRoot::LocalMachine, "Software\\KRETSDOK", "RDS", "x"));
    EXPECT_FALSE(registry.DeleteValue(RegistryRoot::LocalMachine, "Software\\KRETSDOK", "RDS"));
    EXPECT_FALSE(registry.ImportRegScript("Windows Registry Editor Version 5.00\r\n", nullptr));
    // The refusals must also have left the file alone, not just returned false.
    EXPECT_NE(testing::ReadFileBytes(file).find("Newer"), std::string::npos);

    std::filesystem::remove(file);
    std::this_thread::sleep_for(kWineHiveLookInterval * 2);
    // Once the file is gone its values go too; what was read last must not linger.
    EXPECT_EQ(Text(registry, "Software\\KRETSDOK", "RDS"), "<missing>");
}

TEST_F(WineRegistryTest, AFileThatCannotBeReadIsToldOnceByName)
{
    const std::string good = "WINE REGISTRY Version 2\n[Software\\\\KRETSDOK] 1\n\"RDS\"=\"C:\\\\M\"\n";
    const std::string machine = (dir.Path() / "system.reg").string();
    const std::string user = (dir.Path() / "user.reg").string();
    // Taking three characters off the good file removes M, the closing quote and the line break,
    // so it ends inside the value.
    const struct {
        std::string bytes;  // of system.reg; "/" makes it a folder
        std::string notice;
    } cases[] = {
        {good.substr(0, good.size() - 3), "Wines registerfil " + machine +
                                              " är skadad (filen slutar mitt i en rad); KRETSDOK:s värden i den läses "
                                              "som tomma."},
        {"garbage\n", "Wines registerfil " + machine +
                          " är skadad (första raden är inte \"WINE REGISTRY Version 2\"); "
                          "KRETSDOK:s värden i den läses som tomma."},
        {"/", "Wines registerfil " + machine +
                  " kan inte läsas (det är en mapp); KRETSDOK:s värden i den läses som "
                  "tomma."},
    };
    for (const auto& c : cases) {
        // The case before may have left a file or a folder under this name, and the next one may
        // need the other kind.
        std::filesystem::remove_all(dir.Path() / "system.reg");
        if (c.bytes == "/") {
            std::filesystem::create_directory(dir.Path() / "system.reg");
        } else {
            dir.WriteFile("system.reg", c.bytes);
        }
        std::vector<std::string> told;
        const WineRegistry registry(dir.Path(), {{RegistryRoot::LocalMachine, "Software\\KRETSDOK"}},
                                    [&](const std::string& notice) { told.push_back(notice); });
        EXPECT_EQ(Text(registry, "Software\\KRETSDOK", "RDS"), "<missing>");
        // A second read of the same bad file: it gives nothing either, and must not add a second
        // notice.
        EXPECT_TRUE(registry.EnumerateSubkeys(RegistryRoot::LocalMachine, "Software").empty());
        EXPECT_EQ(told, std::vector<std::string>{c.notice});
        EXPECT_EQ(registry.Notices(), told);
    }
    // A missing file is no damage: a prefix may lack one of them.
    const WineRegistry registry = Registry();
    // system.reg is still a folder from the last case. No notice comes of it here because only the
    // user's root is asked for, and a hive is looked into when its own root is read.
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::CurrentUser, "Software"));
    EXPECT_TRUE(registry.Notices().empty()) << user;
}

#ifndef _WIN32
TEST(WineRegistry, APrefixThatCannotBeLookedIntoIsToldOnce)
{
    TempDir dir;
    // A link to itself: every look into it fails, as a folder without permission does.
    const std::filesystem::path prefix = dir.Path() / "loop";
    std::filesystem::create_directory_symlink(prefix, prefix);
    const WineRegistry registry(prefix, {});
    // Both roots fail for the same reason, the prefix itself, so they share one notice instead of
    // giving one per file.
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, "Software"));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::CurrentUser, "Software"));
    ASSERT_EQ(registry.Notices().size(), 1u);
    // Compared only up to the parenthesis, since the reason after it may be worded by the system.
    EXPECT_TRUE(registry.Notices()[0].starts_with("Wine-prefixet " + prefix.string() + " kan inte läsas ("))
        << registry.Notices()[0];
}
#endif

// A destructor that calls itself for each level would run out of stack at 200,000 levels, so
// passing means getting through reset without a crash. The depth limit for hive files does not
// stop KeyOrCreate.
TEST(RegistryKey, ATreeDeeperThanTheStackIsTakenApart)
{
    std::string path;
    for (int i = 0; i < 200000; ++i) {
        path += "k\\";
    }
    auto tree = std::make_unique<MemoryRegistry>();
    tree->KeyOrCreate(RegistryRoot::LocalMachine, path);
    EXPECT_NE(tree->FindKey(RegistryRoot::LocalMachine, path), nullptr);
    tree.reset();
}

}  // namespace
}  // namespace fyllark::platform
