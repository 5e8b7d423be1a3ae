#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/MemoryRegistry.h"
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

MemoryRegistry Parse(std::string_view bytes, std::vector<RegistryScope> scopes = {})
{
    MemoryRegistry tree;
    ParseWineHive(bytes, RegistryRoot::LocalMachine, scopes, tree);
    return tree;
}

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
    const auto krdkid = tree.ReadValue(RegistryRoot::LocalMachine, view, "KRDKID");
    ASSERT_TRUE(krdkid);
    EXPECT_EQ(krdkid->type, RegistryType::ExpandString);
    EXPECT_EQ(krdkid->text, "%SystemDrive%\\Exp");
    EXPECT_EQ(Text(tree, view, ""), "default");
    EXPECT_EQ(Text(tree, view, "Quote\"d"), "say \"hi\"");

    const std::string install = view + "\\Install\\Mållar";
    EXPECT_EQ(Text(tree, install, "RDS"), "C:\\Mållar\\");
    const auto user = tree.ReadValue(RegistryRoot::LocalMachine, install, "USER");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->type, RegistryType::ExpandString);
    EXPECT_EQ(user->text, "C:\\U\\;D:\\");
    EXPECT_EQ(tree.ReadValue(RegistryRoot::LocalMachine, install, "Count")->number, 42u);
    EXPECT_EQ(tree.ReadValue(RegistryRoot::LocalMachine, install, "List")->strings,
              (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(tree.ReadValue(RegistryRoot::LocalMachine, install, "Bytes")->bytes,
              (std::vector<std::uint8_t>{0x01, 0xff}));
    EXPECT_EQ(Text(tree, install, "Tab"), "a\tb");
    EXPECT_FALSE(tree.ReadValue(RegistryRoot::LocalMachine, install, "Broken"));
    EXPECT_FALSE(tree.ReadValue(RegistryRoot::LocalMachine, "", "Stray"));
}

TEST(ParseWineHive, KeepsOnlyTheScopesAndRefusesOtherFiles)
{
    const MemoryRegistry tree = Parse(kMachineHive, {{RegistryRoot::LocalMachine, "software\\wow6432node\\kretsdok"}});
    EXPECT_EQ(Text(tree, "Software\\Wow6432Node\\KRETSDOK", "KRDKID"), "%SystemDrive%\\Exp");
    EXPECT_FALSE(tree.KeyExists(RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows"));
    EXPECT_FALSE(tree.KeyExists(RegistryRoot::LocalMachine, "Software\\KRETSDOK"));

    MemoryRegistry other;
    const WineHiveParse regedit = ParseWineHive("Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n",
                                                RegistryRoot::LocalMachine, {}, other);
    EXPECT_FALSE(regedit.valid);
    EXPECT_TRUE(other.EnumerateSubkeys(RegistryRoot::LocalMachine, "").empty());
    // Cut in the middle of a line: what came before stays readable.
    const std::string cut(kMachineHive.substr(0, kMachineHive.find("\"Count\"") + 12));
    EXPECT_EQ(Text(Parse(cut), "Software\\Wow6432Node\\KRETSDOK\\Install\\Mållar", "RDS"), "C:\\Mållar\\");
}

class WineRegistryTest : public ::testing::Test {
protected:
    WineRegistry Registry() { return WineRegistry(dir.Path(), {{RegistryRoot::LocalMachine, "Software\\KRETSDOK"}}); }
    TempDir dir;
};

TEST_F(WineRegistryTest, AThirtyTwoBitProgramSeesTheWow6432NodeView)
{
    dir.WriteFile("system.reg", kMachineHive);
    const WineRegistry registry = Registry();
    EXPECT_EQ(Text(registry, "Software\\KRETSDOK", "KRDKID"), "%SystemDrive%\\Exp");
    EXPECT_EQ(Text(registry, "Software\\KRETSDOK", "RDS"), "<missing>");
    EXPECT_EQ(registry.EnumerateSubkeys(RegistryRoot::LocalMachine, "Software\\KRETSDOK"),
              (std::vector<std::string>{"Install"}));
    EXPECT_TRUE(registry.KeyExists(RegistryRoot::LocalMachine, "SOFTWARE\\kretsdok\\install\\MÅLLAR"));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows"));
}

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
    WineRegistry registry = Registry();
    EXPECT_EQ(Text(registry, "Software\\KRETSDOK", "RDS"), "C:\\Old");
    dir.WriteFile("system.reg", "WINE REGISTRY Version 2\n[Software\\\\KRETSDOK] 1\n\"RDS\"=\"C:\\\\Newer\"\n");
    // Same second on a coarse clock: the size differs, and the time is set apart as well.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
    EXPECT_EQ(Text(registry, "Software\\KRETSDOK", "RDS"), "C:\\Newer");

    EXPECT_FALSE(registry.WriteString(RegistryRoot::LocalMachine, "Software\\KRETSDOK", "RDS", "x"));
    EXPECT_FALSE(registry.DeleteValue(RegistryRoot::LocalMachine, "Software\\KRETSDOK", "RDS"));
    EXPECT_FALSE(registry.ImportRegScript("Windows Registry Editor Version 5.00\r\n", nullptr));
    EXPECT_NE(testing::ReadFileBytes(file).find("Newer"), std::string::npos);

    std::filesystem::remove(file);
    EXPECT_EQ(Text(registry, "Software\\KRETSDOK", "RDS"), "<missing>");
}

}  // namespace
}  // namespace fyllark::platform
