/*
 * Takes registry scripts through their whole path: bytes are parsed into operations or an error,
 * the operations are applied to a registry in memory, and that tree is written out as a script
 * again. The written text doubles as a fingerprint, so two trees are often compared by comparing
 * their scripts. Fixture files and a hand-built tree supply the input, and random damage to them
 * supplies more. The remaining tests pin the Swedish error texts, the line numbers in them, and
 * that a failed import leaves the registry alone.
 */
#include "platform/RegFile.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/MemoryRegistry.h"
#include "platform/Unicode.h"
#include "support/TempDir.h"

namespace fyllark::platform {
namespace {

using testing::ReadFileBytes;
using testing::TestFixture;

constexpr std::string_view kAppKey = "Software\\KVIB\\Fyllark";

// Takes the registry by value, so a test can move in a tree that already holds something and get
// the changed one back. A parse error fails the test but does not stop it; the failure text is
// evaluated only then, so the empty error is not dereferenced.
MemoryRegistry Apply(std::string_view bytes, MemoryRegistry registry = {})
{
    const RegParseResult parsed = ParseRegScript(bytes);
    EXPECT_FALSE(parsed.error) << DescribeRegFileError(*parsed.error);
    ApplyRegScript(parsed.script, registry);
    return registry;
}

// A missing value fails the test here and yields an empty RegistryValue, so the caller's
// comparisons can go on without touching an empty optional. ASSERT is no choice in a function that
// returns a value.
RegistryValue Value(const MemoryRegistry& registry, RegistryRoot root, std::string_view key, std::string_view name)
{
    const auto value = registry.ReadValue(root, key, name);
    EXPECT_TRUE(value.has_value()) << key << " / " << name;
    return value.value_or(RegistryValue{});
}

TEST(RegFile, ReadsAUnicodeExportOfTheRegistryEditor)
{
    const std::string bytes = ReadFileBytes(TestFixture("registry/export-v5-utf16.reg"));
    const RegParseResult parsed = ParseRegScript(bytes);
    ASSERT_FALSE(parsed.error) << DescribeRegFileError(*parsed.error);
    EXPECT_EQ(parsed.script.format, RegFileFormat::Version5);

    // What the script deletes must exist beforehand to show that it is deleted.
    MemoryRegistry before;
    before.WriteString(RegistryRoot::CurrentUser, kAppKey, "Gammal", "x");
    // Only Bars is written, and Layout comes into being as its parent. That Layout is gone
    // afterwards shows that a key is deleted even when it has a subkey.
    before.WriteString(RegistryRoot::CurrentUser, "Software\\KVIB\\Fyllark\\Layout\\Bars", "B", "y");
    const MemoryRegistry registry = Apply(bytes, std::move(before));

    const RegistryValue dir = Value(registry, RegistryRoot::CurrentUser, kAppKey, "LastRdsDir");
    EXPECT_EQ(dir.type, RegistryType::String);
    EXPECT_EQ(dir.text, "C:\\KRETSDOK\\Mallar\\Ställverk");
    EXPECT_EQ(Value(registry, RegistryRoot::CurrentUser, kAppKey, "Citat").text, "Säg \"hej\"");

    const RegistryValue theme = Value(registry, RegistryRoot::CurrentUser, kAppKey, "Theme");
    EXPECT_EQ(theme.type, RegistryType::Dword);
    EXPECT_EQ(theme.number, 3u);

    const RegistryValue path = Value(registry, RegistryRoot::CurrentUser, kAppKey, "SÖKVÄG");
    EXPECT_EQ(path.type, RegistryType::ExpandString);
    // 2 is the number Windows gives REG_EXPAND_SZ; the raw type is kept beside the decoded one.
    EXPECT_EQ(path.rawType, 2u);
    EXPECT_EQ(path.text, "%USERPROFILE%\\Dokument\\Kretsdok\\Ställverk åäö");

    EXPECT_FALSE(registry.ReadValue(RegistryRoot::CurrentUser, kAppKey, "Gammal"));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::CurrentUser, "Software\\KVIB\\Fyllark\\Layout"));

    EXPECT_EQ(Value(registry, RegistryRoot::LocalMachine, "SOFTWARE\\KRETSDOK\\Användare", "").text, "Åsa Öberg");
    // The same key as on the line above in another case. Ä must match ä, so folding the case of
    // ASCII letters alone would not find it.
    EXPECT_EQ(Value(registry, RegistryRoot::LocalMachine, "software\\kretsdok\\ANVÄNDARE", "USER").text,
              "D:\\Användare\\Åsa");
}

TEST(RegFile, ReadsARegedit4ExportInWindows1252)
{
    const std::string bytes = ReadFileBytes(TestFixture("registry/export-regedit4.reg"));
    const RegParseResult parsed = ParseRegScript(bytes);
    ASSERT_FALSE(parsed.error) << DescribeRegFileError(*parsed.error);
    EXPECT_EQ(parsed.script.format, RegFileFormat::Regedit4);
    const MemoryRegistry registry = Apply(bytes);
    const auto root = RegistryRoot::LocalMachine;
    constexpr std::string_view key = "SOFTWARE\\KRETSDOK";

    EXPECT_EQ(Value(registry, root, key, "RDS").text, "C:\\KRETSDOK\\RDS\\Rapportmallar");
    EXPECT_EQ(Value(registry, root, key, "KRDKID").number, 42u);
    const RegistryValue temp = Value(registry, root, key, "Temp");
    EXPECT_EQ(temp.type, RegistryType::ExpandString);
    // The fixture holds this as Windows-1252 while the tree holds UTF-8, so the Ö has to be
    // converted on the way in.
    EXPECT_EQ(temp.text, "%TEMP%\\Överföring");
    const RegistryValue lists = Value(registry, root, key, "Listor");
    EXPECT_EQ(lists.type, RegistryType::MultiString);
    EXPECT_EQ(lists.strings, (std::vector<std::string>{"Första", "Andra"}));
    EXPECT_EQ(Value(registry, root, key, "Blob").bytes, (std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
    const RegistryValue big = Value(registry, root, key, "Stor");
    EXPECT_EQ(big.type, RegistryType::Qword);
    // The two halves differ, so swapping them or dropping the upper one would show.
    EXPECT_EQ(big.number, 0x0000000200000001u);

    // Values in file order.
    std::vector<std::string> names;
    for (const RegistryValue& v : registry.EnumerateValues(root, key)) {
        names.push_back(v.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"RDS", "KRDKID", "Temp", "Listor", "Blob", "Stor"}));
}

TEST(RegFile, EveryEncodingOfTheSameScriptGivesTheSameTree)
{
    const std::string utf16 = ReadFileBytes(TestFixture("registry/export-v5-utf16.reg"));
    // The first two bytes are the byte-order mark, which must not turn into a character of the
    // UTF-8 text.
    const std::string utf8 = Utf16LeBytesToUtf8(std::string_view(utf16).substr(2));
    // The UTF-16 script with its mark is the reference; each case below must build a tree that
    // writes out as the same text.
    const std::string expected = WriteRegScript(Apply(utf16));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-16LE without byte-order mark", utf16.substr(2)},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-8", utf8},
        {"UTF-8 with LF line ends",
         [&] {
             // With the carriage returns gone, the lines end in LF alone.
             std::string s = utf8;
             std::erase(s, '\r');
             return s;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WriteRegScript(Apply(c.bytes)), expected) << c.name;
    }
}

// One value of each type plus the names and texts that are hardest to put in a script. Several
// tests share this tree, so a value added here is also written, reread and damaged by them.
MemoryRegistry TreeWithEveryKindOfValue()
{
    MemoryRegistry registry;
    const auto hkcu = RegistryRoot::CurrentUser;
    registry.WriteString(hkcu, kAppKey, "", "standard");
    // Ends in a backslash on purpose: written unescaped, it would swallow the closing quotation
    // mark.
    registry.WriteString(hkcu, kAppKey, "Path", "C:\\A \"B\"\\");
    registry.WriteString(hkcu, kAppKey, "Name \"quoted\" \\", "x");
    registry.WriteString(hkcu, kAppKey, "Empty", "");
    // A line break inside quotation marks would end the script's line, so this text needs some
    // other form than a plain quoted string.
    registry.WriteString(hkcu, kAppKey, "Lines", "one\r\ntwo\nthree");
    // The explicit length carries the text past its NUL: 6 characters of path, the NUL and 4 of
    // "junk" make 11. Without it the string would stop after "C:\RDS".
    registry.WriteString(hkcu, kAppKey, "Nul", std::string("C:\\RDS\0junk", 11));
    // The last character lies outside the 16-bit range and takes two UTF-16 units.
    registry.WriteString(hkcu, kAppKey, "Svenska", "åäö ÅÄÖ é ü € 😀");
    RegistryValue v;
    v.name = "Expand";
    v.type = RegistryType::ExpandString;
    v.rawType = 2;
    v.text = "%TEMP%\\ö";
    registry.SetValue(hkcu, kAppKey, v);
    // Clearing the value before each reuse keeps the text, number or bytes of the previous one
    // from leaking into the next.
    v = {};
    v.name = "Dword";
    v.type = RegistryType::Dword;
    v.rawType = 4;
    v.number = 0xFFFFFFFFu;
    registry.SetValue(hkcu, kAppKey, v);
    v = {};
    v.name = "Qword";
    v.type = RegistryType::Qword;
    v.rawType = 11;
    // Sets the highest and the lowest bit, so a number cut to 32 bits or with its bytes in the
    // wrong order reads back differently.
    v.number = 0x8000000000000001u;
    registry.SetValue(hkcu, kAppKey, v);
    v = {};
    v.name = "Multi";
    v.type = RegistryType::MultiString;
    v.rawType = 7;
    // The empty string sits in the middle because the stored form ends a list with an empty
    // string. A reader that stops at the first one would lose "b c".
    v.strings = {"a", "", "b c"};
    registry.SetValue(hkcu, kAppKey, v);
    v = {};
    // A list without strings must stay different from a list that holds one empty string.
    v.name = "NoStrings";
    v.type = RegistryType::MultiString;
    v.rawType = 7;
    registry.SetValue(hkcu, kAppKey, v);
    v = {};
    v.name = "Long";
    v.type = RegistryType::Binary;
    v.rawType = 3;
    // 200 bytes are too many for one line of 80 columns, which forces continued hex lines. The
    // product wraps at 256, so i = 37 gives 259 and is stored as 3.
    for (int i = 0; i < 200; ++i) {
        v.bytes.push_back(static_cast<std::uint8_t>(i * 7));
    }
    registry.SetValue(hkcu, kAppKey, v);
    v = {};
    v.name = "Resource";
    v.type = RegistryType::Other;
    // A type number without a kind of its own, so the raw type and the bytes are all there is to
    // carry over.
    v.rawType = 0x100;
    v.bytes = {1, 2, 3};
    registry.SetValue(hkcu, kAppKey, v);
    // This key has neither values nor subkeys, so it survives only if the writer gives it a line
    // of its own.
    registry.KeyOrCreate(hkcu, "Software\\KVIB\\Fyllark\\Tom nyckel");
    // The name ends in "]", so its key line ends in "]]". A reader that closes the key at the
    // first bracket would cut the name short.
    registry.WriteString(hkcu, "Software\\KVIB\\Fyllark\\Ärende [1] ]", "x", "y");
    registry.WriteString(RegistryRoot::LocalMachine, "SOFTWARE\\KRETSDOK", "RDS", "C:\\RDS");
    return registry;
}

TEST(RegFile, WhatItWritesReadsBackToTheSameTree)
{
    const MemoryRegistry original = TreeWithEveryKindOfValue();
    const std::string written = WriteRegScript(original);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the header.
    ASSERT_EQ(written.rfind(kRegedit5Header, 0), 0u);
    const MemoryRegistry reread = Apply(written);
    EXPECT_EQ(WriteRegScript(reread), written);

    // The writer could drop something and still repeat itself; compare the values themselves.
    const auto hkcu = RegistryRoot::CurrentUser;
    const std::vector<RegistryValue> before = original.EnumerateValues(hkcu, kAppKey);
    const std::vector<RegistryValue> after = reread.EnumerateValues(hkcu, kAppKey);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].type, before[i].type);
        EXPECT_EQ(after[i].rawType, before[i].rawType);
        EXPECT_EQ(after[i].text, before[i].text);
        EXPECT_EQ(after[i].strings, before[i].strings);
        EXPECT_EQ(after[i].number, before[i].number);
        EXPECT_EQ(after[i].bytes, before[i].bytes);
    }
    EXPECT_TRUE(reread.KeyExists(hkcu, "Software\\KVIB\\Fyllark\\Tom nyckel"));
    EXPECT_EQ(Value(reread, hkcu, "Software\\KVIB\\Fyllark\\Ärende [1] ]", "x").text, "y");
    EXPECT_EQ(Value(reread, RegistryRoot::LocalMachine, "SOFTWARE\\KRETSDOK", "RDS").text, "C:\\RDS");

    // As the registry editor does: no line of hex data grows past 80 columns.
    std::size_t start = 0;
    while (start < written.size()) {
        const std::size_t end = written.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        // Counts bytes rather than characters and leaves out the CR LF. Lines without hex data are
        // held to the limit too, so long names or texts added to the shared tree could fail here.
        EXPECT_LE(end - start, 80u) << written.substr(start, end - start);
        start = end + 2;
    }
}

TEST(RegFile, WritesAKeyLineOnlyWhereTheTreeNeedsIt)
{
    // Keys without values that have subkeys are made when their subkeys are read.
    MemoryRegistry tree;
    const auto hkcu = RegistryRoot::CurrentUser;
    // A and A\B have no values but do have a subkey, so neither gets a line. Z has both a value
    // and a subkey and needs one; Z\Y needs none; A\Empty and Z\Y\X are empty at the bottom and
    // would vanish without theirs.
    tree.WriteString(hkcu, "A\\B\\C", "v", "1");
    tree.KeyOrCreate(hkcu, "A\\Empty");
    tree.WriteString(hkcu, "Z", "w", "2");
    tree.KeyOrCreate(hkcu, "Z\\Y\\X");
    const std::string written = WriteRegScript(tree, {hkcu});
    EXPECT_EQ(written, "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\A\\B\\C]\r\n\"v\"=\"1\"\r\n\r\n"
                       "[HKEY_CURRENT_USER\\A\\Empty]\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Z]\r\n\"w\"=\"2\"\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Z\\Y\\X]\r\n\r\n");
    const MemoryRegistry reread = Apply(written);
    // Shows that the keys left out of the script are back after reading, made as parents of the
    // ones that were written.
    EXPECT_EQ(reread.EnumerateSubkeys(hkcu, "A"), (std::vector<std::string>{"B", "Empty"}));
    EXPECT_EQ(reread.EnumerateSubkeys(hkcu, "Z\\Y"), (std::vector<std::string>{"X"}));
}

TEST(RegFile, AKeyAsDeepAsAllowedCostsOneLine)
{
    const auto hkcu = RegistryRoot::CurrentUser;
    std::string path;
    for (std::size_t level = 0; level < kMaxRegKeyDepth; ++level) {
        // Each level is a name of 100 equal letters, a to z in turn. With 512 levels the path is
        // 512 * 100 letters and 511 separators, 51711 bytes.
        path += (level == 0 ? "" : "\\") + std::string(100, static_cast<char>('a' + level % 26));
    }
    MemoryRegistry tree;
    tree.WriteString(hkcu, path, "v", "x");
    const std::string written = WriteRegScript(tree, {hkcu});
    // One line per ancestor, each longer than the last, made 13 MB of this.
    EXPECT_LT(written.size(), path.size() + 100);
    const MemoryRegistry reread = Apply(written);
    EXPECT_EQ(Value(reread, hkcu, path, "v").text, "x");
    EXPECT_EQ(WriteRegScript(reread, {hkcu}), written);
}

TEST(RegFile, WritesOnlyTheRootsAskedFor)
{
    const std::string hklm = WriteRegScript(TreeWithEveryKindOfValue(), {RegistryRoot::LocalMachine});
    // Backslashes are single in the key line and doubled in the quoted data.
    EXPECT_NE(hklm.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK]\r\n\"RDS\"=\"C:\\\\RDS\"\r\n"), std::string::npos);
    EXPECT_EQ(hklm.find("HKEY_CURRENT_USER"), std::string::npos);
}

TEST(RegFile, KeysAndValueNamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    MemoryRegistry before;
    before.WriteString(RegistryRoot::CurrentUser, kAppKey, "LastRdsDir", "old");
    // The script spells the key and the value in another case than the tree does, so it must
    // change the existing value instead of adding a second. Deleting a value or key that does not
    // exist is no error.
    const MemoryRegistry registry = Apply("Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[hkey_current_user\\SOFTWARE\\kvib\\FYLLARK]\r\n"
                                          "\"LASTRDSDIR\"=\"new\"\r\n"
                                          "\"Nothing\"=-\r\n"
                                          "[-HKEY_CURRENT_USER\\No\\Such\\Key]\r\n",
                                          std::move(before));
    const auto values = registry.EnumerateValues(RegistryRoot::CurrentUser, kAppKey);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "LastRdsDir");
    EXPECT_EQ(values[0].text, "new");
    // A single entry: no second "SOFTWARE" beside the first, and no "No" created by the delete.
    EXPECT_EQ(registry.EnumerateSubkeys(RegistryRoot::CurrentUser, ""), (std::vector<std::string>{"Software"}));
}

TEST(RegFile, AValueOrKeyDeletedAndMadeAgainComesBackUnderItsNewSpelling)
{
    // Traced in order: "a" overwrites A, which keeps its name. The value b is deleted as "B" and
    // then made anew, so it is now B. C is deleted twice, the second time without effect. The
    // subkey sub is deleted as SUB and returns as Sub.
    const MemoryRegistry registry = Apply("Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_CURRENT_USER\\K\\sub]\r\n"
                                          "[HKEY_CURRENT_USER\\K\\Other]\r\n"
                                          "[HKEY_CURRENT_USER\\K]\r\n"
                                          "\"A\"=\"1\"\r\n"
                                          "\"b\"=\"2\"\r\n"
                                          "\"C\"=\"3\"\r\n"
                                          "\"B\"=-\r\n"
                                          "\"a\"=\"4\"\r\n"
                                          "\"B\"=\"5\"\r\n"
                                          "\"c\"=-\r\n"
                                          "\"c\"=-\r\n"
                                          "[-HKEY_CURRENT_USER\\K\\SUB]\r\n"
                                          "[HKEY_CURRENT_USER\\K\\Sub]\r\n");
    std::vector<std::pair<std::string, std::string>> values;
    for (const RegistryValue& value : registry.EnumerateValues(RegistryRoot::CurrentUser, "K")) {
        values.emplace_back(value.name, value.text);
    }
    EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{{"A", "4"}, {"B", "5"}}));
    EXPECT_EQ(Value(registry, RegistryRoot::CurrentUser, "k", "b").text, "5");
    EXPECT_FALSE(registry.ReadValue(RegistryRoot::CurrentUser, "K", "C"));
    EXPECT_EQ(registry.EnumerateSubkeys(RegistryRoot::CurrentUser, "K"), (std::vector<std::string>{"Other", "Sub"}));
}

TEST(RegFile, ReportsTheLineAndTheFaultAndGivesNoOperations)
{
    const std::string v5 = "Windows Registry Editor Version 5.00\r\n\r\n";
    const struct {
        // A case given as a plain literal ends at its first NUL. The UTF-16 case near the end
        // therefore holds three bytes, the mark and half a unit, which is what makes it stop in
        // the middle of a character.
        std::string script;
        // 0 stands for a fault of the text as a whole, which is then described without a line
        // number.
        int line;
        std::string message;
    } cases[] = {
        {"", 0,
         "filen är tom: ett registerskript börjar med \"Windows Registry Editor Version 5.00\" eller \"REGEDIT4\""},
        {"REGEDIT5\r\n", 1, "inte ett registerskript: första raden ska vara \"REGEDIT4\" eller"},
        {v5 + "\"a\"=\"b\"\r\n", 3, "ett värde före den första nyckeln"},
        {v5 + "[HKEY_CURRENT_USER\\A\r\n", 3, "en nyckelrad ska sluta med \"]\""},
        {v5 + "[HKEY_NOWHERE\\A]\r\n", 3, "okänd rotnyckel \"HKEY_NOWHERE\""},
        {v5 + "[-HKEY_CURRENT_USER]\r\n", 3, "en rotnyckel kan inte tas bort"},
        // A lone CR inside a line of an LF-ended script: nothing could be written back under it.
        {"REGEDIT4\n[HKU\\\r]\n", 2, "ett nyckelnamn kan inte innehålla en radbrytning"},
        {"REGEDIT4\n[HKU\\A]\n\"a\rb\"=\"c\"\n", 3, "ett värdenamn kan inte innehålla en radbrytning"},
        {v5 + "[-HKEY_CURRENT_USER\\A]\r\n\"a\"=\"b\"\r\n", 4, "ett värde under en borttagen nyckel"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"b\r\n", 4, "en sträng utan avslutande citattecken"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"C:\\RDS\"\r\n", 4, "okänd escapesekvens \"\\R\" i en sträng"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"b\" x\r\n", 4, "oväntad text efter det avslutande citattecknet"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\" \"b\"\r\n", 4, "\"=\" väntades efter värdenamnet"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=text\r\n", 4, "okända värdedata: en sträng inom citattecken"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=dword:123456789\r\n", 4, "ett dword-värde ska ha 1 till 8 hexsiffror"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=dword:\r\n", 4, "ett dword-värde ska ha 1 till 8 hexsiffror"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=hex:01,1g\r\n", 4, "\"1g\" är ingen byte i hex"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=hex:01,,02\r\n", 4, "två kommatecken i rad i hexdata"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=hex(2:41,00\r\n", 4, "\"hex(type):\" väntades"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=hex(123456789):00\r\n", 4,
         "typen i hex(type): ska ha 1 till 8 hexsiffror"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=hex(2):41,00,42\r\n", 4,
         "textdata med ett udda antal byte (UTF-16 väntades)"},
        {v5 + "[HKEY_CURRENT_USER\\A]\r\nstray text\r\n", 4, "varken en nyckel, ett värde eller en kommentar"},
        // A script cut in the middle of continued hex data: the line the value starts on.
        {v5 + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=hex:01,02,\\\r\n  03,04,\\\r\n", 4,
         "hexdata slutar med ett kommatecken"},
        {v5 + "[HKEY_CURRENT_USER" +
             [] {
                 std::string deep;
                 // One level more than the message allows: 513 names below the root.
                 for (int i = 0; i < 513; ++i) {
                     deep += "\\k";
                 }
                 return deep;
             }() +
             "]\r\n",
         3, "en nyckel i fler nivåer än 512"},
        {"\xFF\xFEW\0i\0n\0", 0, "UTF-16-texten slutar mitt i ett tecken"},
        {"\xFE\xFF\0W", 0, "UTF-16-text i big-endian-ordning stöds inte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const RegParseResult parsed = ParseRegScript(c.script);
        ASSERT_TRUE(parsed.error.has_value());
        EXPECT_EQ(parsed.error->line, c.line);
        // The expected text may be just a part of the message, as some messages go on after it.
        EXPECT_NE(parsed.error->message.find(c.message), std::string::npos) << parsed.error->message;
        // Also holds where good lines come before the fault, so a caller cannot apply half a
        // script by mistake.
        EXPECT_TRUE(parsed.script.operations.empty());
    }
    EXPECT_EQ(DescribeRegFileError({7, "what"}), "rad 7: what");
    EXPECT_EQ(DescribeRegFileError({0, "what"}), "what");
}

TEST(RegFile, ImportChangesNothingWhenTheScriptDoesNotParse)
{
    MemoryRegistry registry;
    registry.WriteString(RegistryRoot::CurrentUser, kAppKey, "Theme", "2");
    std::string error;
    EXPECT_FALSE(registry.ImportRegScript("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark]\r\n"
                                          "\"Theme\"=\"5\"\r\n\"Broken\"=hex:0\r\n\"Bad\"=\"\r\n",
                                          &error));
    EXPECT_EQ(error, "rad 5: en sträng utan avslutande citattecken. Inget importerades.");
    EXPECT_EQ(Value(registry, RegistryRoot::CurrentUser, kAppKey, "Theme").text, "2");
}

TEST(RegFile, AFailedImportSaysWhatWasImportedAndWhatWasLeft)
{
    using enum RegistryRoot;
    // With nothing imported, the keys left alone are not listed. Otherwise the last two names of a
    // list are joined by "och", and the closing words follow the number of keys: "som den var" for
    // one, "som de var" for more.
    const struct {
        std::vector<RegistryRoot> imported;
        std::vector<RegistryRoot> left;
        std::string text;
    } cases[] = {
        {{}, {CurrentUser}, "skälet. Inget importerades."},
        {{CurrentUser}, {}, "skälet. Endast HKEY_CURRENT_USER importerades."},
        {{CurrentUser},
         {LocalMachine},
         "skälet. Endast HKEY_CURRENT_USER importerades; HKEY_LOCAL_MACHINE lämnades som den var."},
        {{ClassesRoot, CurrentUser, Users},
         {LocalMachine, CurrentConfig},
         "skälet. Endast HKEY_CLASSES_ROOT, HKEY_CURRENT_USER och HKEY_USERS importerades; HKEY_LOCAL_MACHINE och "
         "HKEY_CURRENT_CONFIG lämnades som de var."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeImportFailure("skälet", c.imported, c.left), c.text);
    }
}

// Damaged scripts in their thousands: whatever parses must write out as a script that reads
// back to the same tree.
TEST(RegFile, DamagedScriptsEitherFailOrRoundTrip)
{
    const std::string utf16 = ReadFileBytes(TestFixture("registry/export-v5-utf16.reg"));
    const std::string sources[] = {
        ReadFileBytes(TestFixture("registry/export-regedit4.reg")),
        Utf16LeBytesToUtf8(std::string_view(utf16).substr(2)),
        WriteRegScript(TreeWithEveryKindOfValue()),
    };
    constexpr std::string_view kTricky = "\\\",\n\r[]@=-:()\0\xC3\xFF;";
    // The fixed seed makes a failure repeatable with the same standard library. The distributions
    // are left to the library, so another one may make other edits from the same numbers.
    std::mt19937 random(20261217);
    int parsed = 0;
    for (const std::string& source : sources) {
        for (int round = 0; round < 1500; ++round) {
            std::string bytes = source;
            const int edits = std::uniform_int_distribution<>(1, 4)(random);
            // Erasing can empty the text, and size() - 1 would then wrap around to a huge index.
            for (int e = 0; e < edits && !bytes.empty(); ++e) {
                const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random);
                const char c = kTricky[std::uniform_int_distribution<std::size_t>(0, kTricky.size() - 1)(random)];
                switch (std::uniform_int_distribution<>(0, 2)(random)) {
                case 0: bytes[at] = c; break;
                case 1: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                // Takes out 1 to 8 bytes, or fewer near the end, where erase stops by itself.
                default: bytes.erase(at, std::uniform_int_distribution<std::size_t>(1, 8)(random)); break;
                }
            }
            const RegParseResult first = ParseRegScript(bytes);
            // Refusing a damaged script is a correct answer; what follows concerns the scripts
            // that still parse.
            if (first.error) {
                continue;
            }
            ++parsed;
            MemoryRegistry tree;
            ApplyRegScript(first.script, tree);
            const std::string written = WriteRegScript(tree);
            const RegParseResult second = ParseRegScript(written);
            // Whatever the writer makes of a readable tree must itself be readable, however odd
            // the names and data that came out of the damage.
            ASSERT_FALSE(second.error) << DescribeRegFileError(*second.error) << "\n" << written;
            MemoryRegistry again;
            ApplyRegScript(second.script, again);
            ASSERT_EQ(WriteRegScript(again), written);
        }
    }
    // Keeps the test from passing without testing anything: of the 3 * 1500 scripts, more than 100
    // must have gone through the round trip.
    EXPECT_GT(parsed, 100) << "the edits should leave many scripts readable";
}

TEST(RegFile, ReadFileRefusesFoldersAndMissingFiles)
{
    testing::TempDir dir;
    std::string error;
    EXPECT_FALSE(ReadRegFileBytes(dir.Path(), &error));
    EXPECT_EQ(error, "det är en mapp");
    EXPECT_FALSE(ReadRegFileBytes(dir.Path() / "missing.reg", &error));
    EXPECT_EQ(error, "filen finns inte");
    const auto path = dir.WriteFile("x.reg", "REGEDIT4\r\n");
    // The bytes come back as they are in the file, line end included.
    EXPECT_EQ(ReadRegFileBytes(path, &error), "REGEDIT4\r\n");
}

}  // namespace
}  // namespace fyllark::platform
