/*
 * Checks a registry kept in one .reg file per root: what writes and imports put there, what reads
 * give back, and what happens when a file is damaged, unreadable, too large or changed by others.
 * Tests often use a second FileRegistry on the same folder, so that a value must have gone through
 * the file to be seen. Problems with a hive come out as notices, which are collected through a
 * sink and compared in order. Outside Windows, later tests make writes fail through system limits
 * and run competing writers in forked processes, some of them killed while at work.
 */
#include "platform/FileRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/RegFile.h"
#include "platform/SystemRegistry.h"
#include "support/FakeEnvironment.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace fyllark::platform {
namespace {

using testing::ReadFileBytes;

constexpr std::string_view kAppKey = "Software\\KVIB\\Fyllark";
constexpr auto kHkcu = RegistryRoot::CurrentUser;
constexpr auto kHklm = RegistryRoot::LocalMachine;

// Collects notices in the order they are told. The sink captures this, so the object must stay in
// place and outlive the registry that uses it; the tests declare it first for that reason.
struct RecordedNotices {
    std::vector<HiveNotice> seen;
    FileRegistry::NoticeSink Sink()
    {
        return [this](const HiveNotice& n) { seen.push_back(n); };
    }
};

// Names are sorted because a directory iterator gives them in no set order, and they can then be
// compared with a fixed list.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Gives a marker for a missing value, so that it differs from one that is there but empty.
std::string Text(const Registry& registry, RegistryRoot root, std::string_view key, std::string_view name)
{
    const auto value = registry.ReadValue(root, key, name);
    return value ? value->text : "<missing>";
}

TEST(FileRegistry, WritesGoToTheHiveFileAndEveryReadSeesThem)
{
    testing::TempDir dir;
    // The test does not create this folder; the first write has to.
    FileRegistry writer(dir.Path() / "registry");
    FileRegistry reader(dir.Path() / "registry");
    EXPECT_EQ(Text(reader, kHkcu, kAppKey, "Theme"), "<missing>");

    ASSERT_TRUE(writer.WriteString(kHkcu, kAppKey, "Theme", "3"));
    ASSERT_TRUE(writer.WriteString(kHkcu, kAppKey, "LastRdsDir", "C:\\Mallar\\Ställverk"));
    // Key and value names are found whatever their case, while the value text comes back as
    // written.
    EXPECT_EQ(Text(reader, kHkcu, "SOFTWARE\\kvib\\fyllark", "THEME"), "3");
    EXPECT_EQ(Text(reader, kHkcu, kAppKey, "LastRdsDir"), "C:\\Mallar\\Ställverk");

    const std::string hive = ReadFileBytes(writer.HivePath(kHkcu));
    EXPECT_EQ(writer.HivePath(kHkcu).filename(), "HKEY_CURRENT_USER.reg");
    // rfind from position 0 can match nowhere but at the start, so this tests for a prefix.
    EXPECT_EQ(hive.rfind(kRegedit5Header, 0), 0u);
    // Each backslash of a value is doubled in the file, and each line ends in CR LF.
    EXPECT_NE(hive.find("\"LastRdsDir\"=\"C:\\\\Mallar\\\\Ställverk\"\r\n"), std::string::npos) << "UTF-8";

    ASSERT_TRUE(writer.DeleteValue(kHkcu, kAppKey, "theme"));
    EXPECT_EQ(Text(reader, kHkcu, kAppKey, "Theme"), "<missing>");
    EXPECT_TRUE(writer.DeleteValue(kHkcu, kAppKey, "Theme")) << "a missing value is no error";
    EXPECT_TRUE(writer.DeleteValue(kHkcu, "No\\Such\\Key", "x"));
    // The first read came before any hive existed, so a missing file is an empty registry and no
    // cause for a notice.
    EXPECT_TRUE(reader.Notices().empty());
}

TEST(FileRegistry, SubkeysComeInNameOrderWithoutCaseAndValuesInFileOrder)
{
    testing::TempDir dir;
    FileRegistry registry(dir.Path());
    for (const char* name : {"beta", "Gamma", "alfa", "Beta2", "Älg"}) {
        ASSERT_TRUE(registry.WriteString(kHkcu, std::string(kAppKey) + "\\" + name, "v", "1"));
    }
    for (const char* name : {"Zeta", "alpha", "Mid"}) {
        ASSERT_TRUE(registry.WriteString(kHkcu, kAppKey, name, "1"));
    }
    // A comparison of bytes would put Beta2 and Gamma ahead of alfa. Älg comes last, as its first
    // byte in UTF-8 lies above the ASCII letters.
    EXPECT_EQ(registry.EnumerateSubkeys(kHkcu, kAppKey),
              (std::vector<std::string>{"alfa", "beta", "Beta2", "Gamma", "Älg"}));
    std::vector<std::string> names;
    for (const RegistryValue& value : registry.EnumerateValues(kHkcu, kAppKey)) {
        names.push_back(value.name);
    }
    // Values keep the order in which they were first written.
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
}

TEST(FileRegistry, TheProgramNeverWritesLocalMachineButTheImportDoes)
{
    testing::TempDir dir;
    FileRegistry registry(dir.Path());
    EXPECT_FALSE(registry.WriteString(kHklm, "SOFTWARE\\KRETSDOK", "RDS", "C:\\RDS"));
    EXPECT_FALSE(registry.DeleteValue(kHklm, "SOFTWARE\\KRETSDOK", "RDS"));
    // The refusal comes before the folder is touched: not even a lock file is left.
    EXPECT_TRUE(FilesIn(dir.Path()).empty());

    std::string error;
    ASSERT_TRUE(registry.ImportRegScript("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK]\r\n"
                                         "\"RDS\"=\"C:\\\\RDS\"\r\n",
                                         &error))
        << error;
    EXPECT_EQ(Text(registry, kHklm, "SOFTWARE\\KRETSDOK", "RDS"), "C:\\RDS");
    const std::string hive = ReadFileBytes(registry.HivePath(kHklm));
    EXPECT_FALSE(registry.WriteString(kHklm, "SOFTWARE\\KRETSDOK", "RDS", "D:\\"));
    EXPECT_FALSE(registry.DeleteValue(kHklm, "SOFTWARE\\KRETSDOK", "RDS"));
    // Once the import has made the hive, refused writes must still leave it unchanged to the byte.
    EXPECT_EQ(ReadFileBytes(registry.HivePath(kHklm)), hive);
}

TEST(FileRegistry, ImportWritesEachRootToItsOwnHiveAndFailsWithoutWritingOnAnyError)
{
    testing::TempDir dir;
    FileRegistry registry(dir.Path());
    ASSERT_TRUE(registry.WriteString(kHkcu, kAppKey, "Theme", "2"));
    const std::string before = ReadFileBytes(registry.HivePath(kHkcu));

    std::string error;
    EXPECT_FALSE(registry.ImportRegScript("Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK]\r\n\"RDS\"=\"C:\\\\RDS\"\r\n"
                                          "[HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark]\r\n\"Theme\"=\"4\"\r\n"
                                          "\"Cut\"=hex:01,\r\n",
                                          &error));
    EXPECT_EQ(error, "rad 7: hexdata slutar med ett kommatecken. Inget importerades.");
    EXPECT_EQ(ReadFileBytes(registry.HivePath(kHkcu)), before);
    EXPECT_FALSE(std::filesystem::exists(registry.HivePath(kHklm)));

    ASSERT_TRUE(ImportRegFile(registry, testing::TestFixture("registry/export-v5-utf16.reg"), &error)) << error;
    EXPECT_EQ(Text(registry, kHkcu, kAppKey, "LastRdsDir"), "C:\\KRETSDOK\\Mallar\\Ställverk");
    const auto theme = registry.ReadValue(kHkcu, kAppKey, "Theme");
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->type, RegistryType::Dword) << "the script's dword replaces the string";
    EXPECT_EQ(Text(registry, kHklm, "SOFTWARE\\KRETSDOK\\Användare", "USER"), "D:\\Användare\\Åsa");
    // Keys of one root must not end up in the other's file, since a hive that holds a foreign root
    // is read as damaged.
    EXPECT_EQ(ReadFileBytes(registry.HivePath(kHkcu)).find("HKEY_LOCAL_MACHINE"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(registry.HivePath(kHklm)).find("HKEY_CURRENT_USER"), std::string::npos);
}

TEST(FileRegistry, AHiveCutInHalfIsReportedOnceMovedAsideAndNeverOverwritten)
{
    testing::TempDir dir;
    {
        // Twenty values make the file long enough for half of it to contain whole entries, which
        // must still not be read.
        FileRegistry first(dir.Path());
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(first.WriteString(kHkcu, kAppKey, "Value" + std::to_string(i), "text " + std::to_string(i)));
        }
    }
    const auto hivePath = dir.Path() / "HKEY_CURRENT_USER.reg";
    const std::string whole = ReadFileBytes(hivePath);
    const std::string half = whole.substr(0, whole.size() / 2);
    dir.WriteFile("HKEY_CURRENT_USER.reg", half);

    RecordedNotices notices;
    FileRegistry registry(dir.Path(), notices.Sink());
    EXPECT_EQ(Text(registry, kHkcu, kAppKey, "Value0"), "<missing>") << "reads give defaults";
    EXPECT_TRUE(registry.EnumerateSubkeys(kHkcu, "Software").empty());
    // Deleting from a damaged hive succeeds, as the value already reads as missing. It must not
    // trigger the move, which is left to the first real write.
    EXPECT_TRUE(registry.DeleteValue(kHkcu, kAppKey, "Value0"));
    ASSERT_EQ(notices.seen.size(), 1u) << "told once, however often it is read";
    EXPECT_EQ(notices.seen[0].kind, HiveNotice::Kind::Damaged);
    EXPECT_EQ(notices.seen[0].hive, hivePath);
    EXPECT_EQ(notices.seen[0].detail, "filen är ofullständig: dess sista rad saknas");
    EXPECT_EQ(ReadFileBytes(hivePath), half) << "reading and deleting never write";

    // The write first moves the damaged file aside, then starts a new hive, so the old bytes stay
    // available.
    ASSERT_TRUE(registry.WriteString(kHkcu, kAppKey, "Theme", "1"));
    ASSERT_EQ(notices.seen.size(), 2u);
    EXPECT_EQ(notices.seen[1].kind, HiveNotice::Kind::MovedAside);
    const std::filesystem::path aside = notices.seen[1].movedTo;
    const std::string name = aside.filename().string();
    ASSERT_EQ(name.rfind("HKEY_CURRENT_USER.reg.damaged-", 0), 0u) << name;
    const std::string stamp = name.substr(std::string("HKEY_CURRENT_USER.reg.damaged-").size());
    ASSERT_EQ(stamp.size(), 15u) << stamp;  // YYYYMMDD-HHMMSS
    // Eight digits of date come first, so the dash has index 8, and six digits of time follow: 8 +
    // 1 + 6 = 15.
    EXPECT_EQ(stamp[8], '-');
    EXPECT_EQ(ReadFileBytes(aside), half) << "kept byte for byte";

    const auto values = registry.EnumerateValues(kHkcu, kAppKey);
    // The new hive starts empty: none of the twenty old values is carried over.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].text, "1");
    EXPECT_EQ(registry.HiveNotices().size(), 2u) << "the window can show them later";
    // The base class gives the notices as finished texts, FileRegistry as structures with kind and
    // paths.
    const Registry& asRegistry = registry;
    ASSERT_EQ(asRegistry.Notices().size(), 2u);
    EXPECT_EQ(asRegistry.Notices()[0], "Fyllarks registerfil " + hivePath.string() +
                                           " är skadad (filen är ofullständig: dess sista rad saknas); värdena i "
                                           "den läses som tomma. Den skrivs aldrig över: den flyttas undan innan "
                                           "ett värde skrivs.");
    EXPECT_EQ(asRegistry.Notices()[1], "Fyllarks skadade registerfil " + hivePath.string() + " flyttades till " +
                                           aside.string() + "; en ny fil påbörjades.");

    // Damaged again: told again, and moved aside under another name.
    dir.WriteFile("HKEY_CURRENT_USER.reg", half);
    EXPECT_EQ(Text(registry, kHkcu, kAppKey, "Theme"), "<missing>");
    ASSERT_TRUE(registry.WriteString(kHkcu, kAppKey, "Theme", "2"));
    // Two more notices, one for the damage and one for the move. A hive found damaged after a good
    // one has been written counts as new damage.
    ASSERT_EQ(notices.seen.size(), 4u);
    // Both moves can fall within the same second, so the time stamp alone would not keep the names
    // apart; the first copy must survive the second move.
    EXPECT_NE(notices.seen[3].movedTo, aside);
    EXPECT_EQ(ReadFileBytes(aside), half);
}

TEST(FileRegistry, AHiveOfItsOwnCutShortAnywhereIsDamaged)
{
    testing::TempDir dir;
    {
        FileRegistry writer(dir.Path());
        ASSERT_TRUE(writer.WriteString(kHkcu, kAppKey, "Theme", "2"));
        // WriteString makes strings only, so the dword is put in a registry in memory, written out
        // as a script and imported. The import adds to the hive, and Theme is still there
        // afterwards.
        RegistryValue dword;
        dword.name = "Count";
        dword.type = RegistryType::Dword;
        dword.rawType = 4;
        dword.number = 0x12345678;
        MemoryRegistry tree;
        tree.SetValue(kHkcu, kAppKey, dword);
        ASSERT_TRUE(writer.ImportRegScript(WriteRegScript(tree, {kHkcu}), nullptr));
    }
    const std::string whole = ReadFileBytes(dir.Path() / "HKEY_CURRENT_USER.reg");
    // Cuts that leave a script that parses: after "dword:1234" or at the end of a line.
    for (std::size_t length = whole.find('\n') + 1; length < whole.size(); ++length) {
        dir.WriteFile("HKEY_CURRENT_USER.reg", whole.substr(0, length));
        RecordedNotices notices;
        // A new registry for each cut, so that nothing remembered from an earlier one can answer
        // the read.
        const FileRegistry registry(dir.Path(), notices.Sink());
        EXPECT_FALSE(registry.ReadValue(kHkcu, kAppKey, "Theme")) << length;
        ASSERT_EQ(notices.seen.size(), 1u) << length;
        EXPECT_EQ(notices.seen[0].kind, HiveNotice::Kind::Damaged);
    }
    dir.WriteFile("HKEY_CURRENT_USER.reg", whole);
    // The uncut file must read again, which shows that the cuts alone were at fault.
    EXPECT_EQ(Text(FileRegistry(dir.Path(), nullptr), kHkcu, kAppKey, "Theme"), "2");
    // An export copied in by hand has no mark and is taken as it is.
    dir.WriteFile("HKEY_CURRENT_USER.reg",
                  "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark]\r\n\"Theme\"=\"5\"\r\n");
    EXPECT_EQ(Text(FileRegistry(dir.Path(), nullptr), kHkcu, kAppKey, "Theme"), "5");
}

TEST(FileRegistry, AHiveThatHoldsAnotherRootIsDamaged)
{
    testing::TempDir dir;
    const std::string foreign = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n";
    dir.WriteFile("HKEY_CURRENT_USER.reg", foreign);
    RecordedNotices notices;
    FileRegistry registry(dir.Path(), notices.Sink());
    // The foreign key is not served under its own root either, since each root is read from its
    // own file.
    EXPECT_FALSE(registry.KeyExists(kHklm, "SOFTWARE\\X"));
    EXPECT_TRUE(registry.EnumerateSubkeys(kHkcu, "").empty());
    ASSERT_EQ(notices.seen.size(), 1u);
    EXPECT_EQ(notices.seen[0].detail, "rad 3: en nyckel under HKEY_LOCAL_MACHINE i filen för HKEY_CURRENT_USER");
}

TEST(FileRegistry, AHiveTooLargeToReadIsTakenAsDamagedAndMovedAside)
{
    testing::TempDir dir;
    const auto hive = dir.WriteFile("HKEY_CURRENT_USER.reg", "Windows Registry Editor Version 5.00\r\n\r\n");
    // One byte past the limit is the smallest size that must be refused.
    std::filesystem::resize_file(hive, kMaxRegScriptBytes + 1);  // sparse: nothing is written
    RecordedNotices notices;
    FileRegistry registry(dir.Path(), notices.Sink());
    EXPECT_EQ(Text(registry, kHkcu, kAppKey, "Theme"), "<missing>");
    ASSERT_EQ(notices.seen.size(), 1u);
    EXPECT_EQ(notices.seen[0].kind, HiveNotice::Kind::Damaged);
    EXPECT_EQ(notices.seen[0].detail, "större än de 64 MB en registerfil får rymma");

    ASSERT_TRUE(registry.WriteString(kHkcu, kAppKey, "Theme", "1")) << "settings can be written again";
    ASSERT_EQ(notices.seen.size(), 2u);
    EXPECT_EQ(notices.seen[1].kind, HiveNotice::Kind::MovedAside);
    // The file is moved whole; it is not copied through the reader that refused it for its size.
    EXPECT_EQ(std::filesystem::file_size(notices.seen[1].movedTo), kMaxRegScriptBytes + 1);
    EXPECT_EQ(Text(FileRegistry(dir.Path(), nullptr), kHkcu, kAppKey, "Theme"), "1");
}

TEST(FileRegistry, AHiveThatCannotBeReadIsNeitherReadNorWritten)
{
    testing::TempDir dir;
    // A folder in place of the file makes reading fail even for root, whom file permissions would
    // not stop.
    std::filesystem::create_directory(dir.Path() / "HKEY_CURRENT_USER.reg");
    RecordedNotices notices;
    FileRegistry registry(dir.Path(), notices.Sink());
    EXPECT_EQ(Text(registry, kHkcu, kAppKey, "Theme"), "<missing>");
    // Unlike a damaged hive, one that cannot be read is not moved aside: its content is unknown,
    // so the write is refused and the path is left as it was.
    EXPECT_FALSE(registry.WriteString(kHkcu, kAppKey, "Theme", "1"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "HKEY_CURRENT_USER.reg"));
    ASSERT_EQ(notices.seen.size(), 1u);
    EXPECT_EQ(notices.seen[0].kind, HiveNotice::Kind::Unreadable);
    const std::string hive = registry.HivePath(kHkcu).string();
    EXPECT_EQ(notices.seen[0].Describe(),
              "Fyllarks registerfil " + hive +
                  " kan inte läsas (det är en mapp); värdena i den läses som tomma och ingenting "
                  "skrivs till den.");
}

TEST(FileRegistry, RefusesWhatAHiveCannotHold)
{
    testing::TempDir dir;
    FileRegistry registry(dir.Path());
    // Line breaks are refused in the names of values and keys, but the text of a value may hold
    // them.
    EXPECT_FALSE(registry.WriteString(kHkcu, kAppKey, "two\nlines", "x"));
    EXPECT_FALSE(registry.WriteString(kHkcu, "Software\\A\rB", "x", "y"));
    EXPECT_TRUE(registry.WriteString(kHkcu, kAppKey, "Text", "two\r\nlines\0too"));
    EXPECT_EQ(Text(registry, kHkcu, kAppKey, "Text"), "two\r\nlines");
}

TEST(FileRegistry, WritingLeavesNoTemporaryFilesAndClearsThoseOfKilledWriters)
{
    testing::TempDir dir;
    // A leftover of the kind a writer leaves when it is killed before its temporary file has
    // replaced the hive.
    dir.WriteFile("HKEY_CURRENT_USER.reg.tmp-123-dead", "Windows Registry");
    FileRegistry registry(dir.Path());
    ASSERT_TRUE(registry.WriteString(kHkcu, kAppKey, "Theme", "1"));
    ASSERT_TRUE(registry.WriteString(kHkcu, kAppKey, "Theme", "2"));
    // The lock file stays after the writes; the old temporary file is gone along with those of
    // this registry.
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::vector<std::filesystem::path>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
}

TEST(FileRegistry, DefaultFolder)
{
    const struct {
        std::map<std::string, std::string> env;
        std::filesystem::path expected;
    } cases[] = {
        {{{"FYLLARK_REGISTRY_DIR", "/tmp/hives"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/tmp/hives"},
        {{{"FYLLARK_REGISTRY_DIR", ""}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/KVIB/Fyllark/registry"},
        {{{"HOME", "/h"}}, "/h/.config/KVIB/Fyllark/registry"},
        {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}, "/h/.config/KVIB/Fyllark/registry"},
    };
    for (const auto& c : cases) {
        testing::FakeEnvironment env;
        env.values = c.env;
        EXPECT_EQ(DefaultRegistryFolder(env), c.expected);
    }
    testing::FakeEnvironment relative;
    relative.values = {{"FYLLARK_REGISTRY_DIR", "hives"}};
    // An absolute result keeps pointing at the same folder if the working directory changes later.
    EXPECT_TRUE(DefaultRegistryFolder(relative).is_absolute());
}

TEST(FileRegistry, AReadSeesEveryChangeOfTheFileHoweverItWasMade)
{
    testing::TempDir dir;
    FileRegistry writer(dir.Path(), nullptr);
    FileRegistry reader(dir.Path(), nullptr);
    const auto hive = dir.Path() / "HKEY_CURRENT_USER.reg";
    // Themes of one character give scripts of equal length, so the size of the file cannot reveal
    // the edits made below.
    const auto script = [](const char* theme) {
        return std::string(
                   "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark]\r\n"
                   "\"Theme\"=\"") +
               theme + "\"\r\n";
    };

    // Values of one length: the hive keeps its size from one write to the next.
    for (const char* theme : {"1", "2", "3"}) {
        ASSERT_TRUE(writer.WriteString(kHkcu, kAppKey, "Theme", theme));
        EXPECT_EQ(Text(reader, kHkcu, kAppKey, "Theme"), theme);
    }

    // Edited in place to the same size, its modification time a microsecond from the one before.
    dir.WriteFile("HKEY_CURRENT_USER.reg", script("a"));
    EXPECT_EQ(Text(reader, kHkcu, kAppKey, "Theme"), "a");
    // The time is set by hand to one microsecond later, so a comparison in whole seconds or
    // milliseconds could miss the edit.
    const auto before = std::filesystem::last_write_time(hive);
    dir.WriteFile("HKEY_CURRENT_USER.reg", script("4"));
    std::filesystem::last_write_time(hive, before + std::chrono::microseconds(1));
    EXPECT_EQ(Text(reader, kHkcu, kAppKey, "Theme"), "4");

    // Replaced by another file of the same size and modification time.
    const auto written = std::filesystem::last_write_time(hive);
    // The other file lies in the same folder, so the rename stays within one file system and puts
    // a different file under the hive's name. Size and modification time both match the old one
    // and cannot give the change away.
    const auto other = dir.WriteFile("other.reg", script("5"));
    std::filesystem::last_write_time(other, written);
    std::filesystem::rename(other, hive);
    EXPECT_EQ(Text(reader, kHkcu, kAppKey, "Theme"), "5");
    // The writer goes by the file too, not by what it wrote last.
    ASSERT_TRUE(writer.WriteString(kHkcu, kAppKey, "Other", "x"));
    // The writer last wrote "3" itself. Had it built the new hive from memory instead of the file,
    // that value would be back.
    EXPECT_EQ(Text(reader, kHkcu, kAppKey, "Theme"), "5");

    // A removed hive must read as empty, not as the content last seen.
    std::filesystem::remove(hive);
    EXPECT_EQ(Text(reader, kHkcu, kAppKey, "Theme"), "<missing>");
    EXPECT_FALSE(reader.KeyExists(kHkcu, kAppKey));
}

TEST(FileRegistry, WhatAWriterReadsBackIsWhatTheFileHolds)
{
    testing::TempDir dir;
    FileRegistry writer(dir.Path(), nullptr);
    // Bytes that are not UTF-8 are Windows-1252 in the file; the writer's own reads must agree.
    ASSERT_TRUE(writer.WriteString(kHkcu, "Software\\K\xE4rna", "V\xE4rde", "\xC5sa"));
    const FileRegistry fresh(dir.Path(), nullptr);
    EXPECT_EQ(Text(fresh, kHkcu, "Software\\Kärna", "Värde"), "Åsa");
    EXPECT_EQ(Text(writer, kHkcu, "Software\\Kärna", "Värde"), "Åsa");
    // The names must agree too: the writer may not keep the raw bytes while a new reader sees
    // UTF-8.
    EXPECT_EQ(writer.EnumerateSubkeys(kHkcu, "Software"), fresh.EnumerateSubkeys(kHkcu, "Software"));
}

TEST(FileRegistry, NeverWritesAHiveTheReaderWouldRefuse)
{
    testing::TempDir dir;
    FileRegistry registry(dir.Path(), nullptr);
    ASSERT_TRUE(registry.WriteString(kHkcu, kAppKey, "Theme", "2"));
    const std::string before = ReadFileBytes(registry.HivePath(kHkcu));

    std::string deep = "Software";
    // Software is the first level and the loop adds as many as are allowed, which makes one too
    // many.
    for (std::size_t level = 1; level <= kMaxRegKeyDepth; ++level) {
        deep += "\\k";
    }
    EXPECT_FALSE(registry.WriteString(kHkcu, deep, "v", "x")) << "one level deeper than a hive may hold";

    // In Windows-1252 "\x80" is the euro sign, three bytes in the UTF-8 of the hive: a script
    // within the reader's size makes a hive beyond it.
    const std::size_t euros = kMaxRegScriptBytes / 3 + 1;
    std::string script = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark]\r\n\"Big\"=\"";
    script.append(euros, '\x80');
    script += "\"\r\n";
    // Makes sure the refusal is for the size of the hive to be written, not for that of the
    // script.
    ASSERT_LT(script.size(), kMaxRegScriptBytes);
    std::string error;
    EXPECT_FALSE(registry.ImportRegScript(script, &error));
    EXPECT_EQ(error, "HKEY_CURRENT_USER skulle växa till 64 MB, mer än de 64 MB en registerfil får rymma. "
                     "Inget importerades.");
    // The refusal has to come before the file is replaced; an oversized hive on disk would be
    // taken as damaged at the next read and the settings would be lost from view.
    EXPECT_EQ(ReadFileBytes(registry.HivePath(kHkcu)), before);
    EXPECT_FALSE(registry.ReadValue(kHkcu, kAppKey, "Big"));
    EXPECT_EQ(Text(registry, kHkcu, kAppKey, "Theme"), "2") << "the settings still read";
    EXPECT_TRUE(registry.WriteString(kHkcu, kAppKey, "Theme", "3")) << "and can still be written";
    EXPECT_EQ(Text(FileRegistry(dir.Path(), nullptr), kHkcu, kAppKey, "Theme"), "3");
}

#ifndef _WIN32

// Writes past the size go wrong as they would on a full disk, for this process and what it starts.
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit is lifted before the signal handler is restored; the other way round, a write in
    // between could end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // False when the limit could not be set, in which case a test that relies on it would prove
    // nothing.
    bool IsSet() const { return m_set; }

private:
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_set = false;
};

TEST(FileRegistry, AnImportThatCannotWriteEveryHiveWritesNone)
{
    testing::TempDir dir;
    FileRegistry registry(dir.Path(), nullptr);
    ASSERT_TRUE(registry.WriteString(kHkcu, kAppKey, "Theme", "2"));
    const std::string before = ReadFileBytes(registry.HivePath(kHkcu));
    // The small hive fits under the limit, the large one does not.
    const std::string script = "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark]\r\n\"Theme\"=\"4\"\r\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK]\r\n\"RDS\"=\"" +
                               std::string(100000, 'x') + "\"\r\n";
    std::string error;
    {
        // The limit lasts for this block only, so the second import below can write the large
        // hive.
        const FileSizeLimit limit(50000);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_FALSE(registry.ImportRegScript(script, &error));
    }
    // The reason given by the system is passed on in the message.
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with(". Inget importerades.")) << error;
    EXPECT_EQ(ReadFileBytes(registry.HivePath(kHkcu)), before);
    EXPECT_EQ(Text(registry, kHkcu, kAppKey, "Theme"), "2") << "what was not written is not read either";
    EXPECT_FALSE(registry.KeyExists(kHklm, "SOFTWARE\\KRETSDOK"));
    // Both locks were taken, yet there is neither a hive for the machine nor a temporary file for
    // either root.
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::vector<std::filesystem::path>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock",
                                                  "HKEY_LOCAL_MACHINE.reg.lock"}));

    // The same script goes through without the limit, so the limit was what stopped it.
    ASSERT_TRUE(registry.ImportRegScript(script, &error)) << error;
    EXPECT_EQ(Text(registry, kHkcu, kAppKey, "Theme"), "4");
    EXPECT_EQ(Text(FileRegistry(dir.Path(), nullptr), kHklm, "SOFTWARE\\KRETSDOK", "RDS").size(), 100000u);
}

#ifdef __linux__

// A file that cannot be replaced, even by root, while the flag is set.
class ImmutableFile {
public:
    explicit ImmutableFile(const std::filesystem::path& path) : m_path(path) { m_set = Flag(true); }
    // The flag has to be cleared, or the temporary folder could not be removed. It is cleared only
    // if it was set here.
    ~ImmutableFile()
    {
        if (m_set) {
            Flag(false);
        }
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool IsSet() const { return m_set; }

private:
    // The call that sets the flags replaces the whole set, so the current ones are read first and
    // a single bit is changed. Setting happens only if reading worked; otherwise zeros would wipe
    // the other flags.
    bool Flag(bool on) const
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    std::filesystem::path m_path;
    bool m_set = false;
};

TEST(FileRegistry, AnImportStoppedBetweenTwoHivesSaysWhichWasWritten)
{
    testing::TempDir dir;
    FileRegistry registry(dir.Path(), nullptr);
    std::string error;
    ASSERT_TRUE(
        registry.ImportRegScript("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK]\r\n\"RDS\"=\"C:\\\\RDS\"\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark]\r\n\"Theme\"=\"2\"\r\n",
                                 &error))
        << error;
    // Kept to show that the hive which could not be replaced stays the same to the byte.
    const std::string machine = ReadFileBytes(registry.HivePath(kHklm));
    {
        // The current user's hive is replaced first; the machine's then cannot be.
        const ImmutableFile locked(registry.HivePath(kHklm));
        // Setting the flag needs a privilege and a file system that supports it, so the test is
        // skipped where either is missing.
        if (!locked.IsSet()) {
            GTEST_SKIP() << "files cannot be made immutable here (root on a file system that has the flag)";
        }
        EXPECT_FALSE(
            registry.ImportRegScript("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK]\r\n"
                                     "\"RDS\"=\"D:\\\\RDS\"\r\n[HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark]\r\n"
                                     "\"Theme\"=\"4\"\r\n",
                                     &error));
    }
    // Two files cannot be replaced in one step, so an import stopped between them stays half done,
    // and the message has to name the root that was written and the one that was not.
    EXPECT_EQ(error.rfind("kan inte ersätta " + registry.HivePath(kHklm).string(), 0), 0u) << error;
    EXPECT_TRUE(error.ends_with(". Endast HKEY_CURRENT_USER importerades; HKEY_LOCAL_MACHINE lämnades som den var."))
        << error;
    EXPECT_EQ(ReadFileBytes(registry.HivePath(kHklm)), machine);
    // One reader starts from the files, the other is the registry that ran the import: both must
    // see the new theme and the old machine value, so what it remembers follows the files even
    // after a partial failure.
    for (const FileRegistry& reader : {FileRegistry(dir.Path(), nullptr), std::move(registry)}) {
        EXPECT_EQ(Text(reader, kHkcu, kAppKey, "Theme"), "4");
        EXPECT_EQ(Text(reader, kHklm, "SOFTWARE\\KRETSDOK", "RDS"), "C:\\RDS");
    }
    for (const auto& name : FilesIn(dir.Path())) {
        EXPECT_EQ(name.string().find(".tmp-"), std::string::npos) << name;
    }
}

#endif  // __linux__

TEST(FileRegistry, TheSystemRegistryKeepsItsHivesInTheNamedFolder)
{
    testing::TempDir dir;
    testing::FakeEnvironment env;
    // HOME leads nowhere, so a registry that ignored the named folder could not pass by writing to
    // the default one.
    env.values = {{"FYLLARK_REGISTRY_DIR", (dir.Path() / "hives").string()}, {"HOME", "/nonexistent"}};
    const auto registry = CreateSystemRegistry(env);
    ASSERT_TRUE(registry->WriteString(kHkcu, kAppKey, "Theme", "4"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "hives" / "HKEY_CURRENT_USER.reg"));
    EXPECT_EQ(Text(FileRegistry(dir.Path() / "hives"), kHkcu, kAppKey, "Theme"), "4");
}

// Every writer runs in a process of its own, as two copies of the program would.
pid_t StartWriter(const std::filesystem::path& folder, int writer, int count, int reportFd)
{
    // The child leaves through _exit on every path. That runs no destructors and does not return
    // into the test, so it neither removes the parent's temporary folder nor goes on with the
    // remaining tests.
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    FileRegistry registry(folder, nullptr);
    for (int n = 0; n < count; ++n) {
        // The writer's number is part of the name, so no two writers share a value and a missing
        // one is a lost write.
        const std::string name = "w" + std::to_string(writer) + "-" + std::to_string(n);
        // The text grows from 0 to 49 x before the ö and then starts over, so the size of the hive
        // changes by a different amount from write to write.
        if (!registry.WriteString(kHkcu, kAppKey, name, std::string(n % 50, 'x') + "ö")) {
            ::_exit(1);
        }
        // Reported only once the write is complete.
        if (reportFd >= 0 && ::write(reportFd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) {
            ::_exit(1);
        }
    }
    ::_exit(0);
}

TEST(FileRegistry, TwoWritersAtOnceLoseNothing)
{
    testing::TempDir dir;
    constexpr int kWriters = 4;
    constexpr int kCount = 30;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        pids.push_back(StartWriter(dir.Path(), w, kCount, -1));
    }
    for (const pid_t pid : pids) {
        int status = 0;
        // Waiting for every child before reading makes the count final, and a writer whose write
        // was refused shows up as a nonzero exit.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RecordedNotices notices;
    FileRegistry registry(dir.Path(), notices.Sink());
    // 4 writers with 30 values each make 120. A writer that read the hive before another's write
    // and replaced it afterwards would leave fewer.
    EXPECT_EQ(registry.EnumerateValues(kHkcu, kAppKey).size(), static_cast<std::size_t>(kWriters * kCount));
    EXPECT_TRUE(notices.seen.empty());
}

TEST(FileRegistry, KillingWritersAtRandomMomentsNeverDamagesTheHive)
{
    testing::TempDir dir;
    std::mt19937 random(std::random_device{}());
    constexpr int kRounds = 3;
    constexpr int kWriters = 4;
    // One list for each writer of every round, 3 * 4 = 12 in all. The index is also the number in
    // the writer's value names, so rounds do not overwrite each other's values.
    std::vector<std::vector<int>> completed(kRounds * kWriters);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::pair<pid_t, int>> writers;  // pid, read end of its report pipe
        for (int w = 0; w < kWriters; ++w) {
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            // The count is far more than a writer manages before it is killed. The parent then
            // closes its own write end; while that stayed open, the reads below would never reach
            // the end of the pipe.
            const pid_t pid = StartWriter(dir.Path(), round * kWriters + w, 100000, fds[1]);
            ::close(fds[1]);
            writers.emplace_back(pid, fds[0]);
        }
        for (std::size_t w = 0; w < writers.size(); ++w) {
            const auto [pid, fd] = writers[w];
            // Each writer is killed only after its first completed write, so the moment is random
            // within its work however slowly a loaded machine starts it.
            int first = 0;
            if (::read(fd, &first, sizeof first) == static_cast<ssize_t>(sizeof first)) {
                completed[round * kWriters + w].push_back(first);
            }
            // Writers are killed one after another while the rest keep writing, so a dead writer's
            // lock and temporary file are met by live ones.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<>(5, 80)(random)));
            ::kill(pid, SIGKILL);
        }
        for (std::size_t w = 0; w < writers.size(); ++w) {
            const auto [pid, fd] = writers[w];
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ran until it was killed";
            int n = 0;
            // Reports still in the pipe outlive the writer, so they can be read after its death.
            // The loop ends when the pipe is empty, as no write end is open any more.
            while (::read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
                completed[round * kWriters + w].push_back(n);
            }
            ::close(fd);
        }
    }

    const std::string hive = ReadFileBytes(dir.Path() / "HKEY_CURRENT_USER.reg");
    // The file is parsed directly before any registry opens it, so an error is seen as such and
    // not hidden by the handling of damaged hives.
    const RegParseResult parsed = ParseRegScript(hive);
    ASSERT_FALSE(parsed.error) << DescribeRegFileError(*parsed.error);
    RecordedNotices notices;
    FileRegistry registry(dir.Path(), notices.Sink());
    std::size_t total = 0;
    for (std::size_t writer = 0; writer < completed.size(); ++writer) {
        total += completed[writer].size();
        for (const int n : completed[writer]) {
            const std::string name = "w" + std::to_string(writer) + "-" + std::to_string(n);
            // Only reported writes are required. A writer may be killed after its write but before
            // the report, so the hive may hold more values than the lists do.
            ASSERT_TRUE(registry.ReadValue(kHkcu, kAppKey, name)) << name << " was completed but is lost";
        }
    }
    // Without a single report the loop above would have checked nothing and passed.
    EXPECT_GT(total, 0u) << "some writes must have completed";
    EXPECT_TRUE(notices.seen.empty());
    for (const auto& name : FilesIn(dir.Path())) {
        // A hive moved aside during the run would mean that some writer had found it damaged, even
        // if the last file is whole.
        EXPECT_EQ(name.string().find(".damaged-"), std::string::npos) << name;
    }
}

#endif  // _WIN32

}  // namespace
}  // namespace fyllark::platform
