/*
 * Pins down how INI files are read, both as whole sections and as single keys. Most cases share
 * one sample file that packs in the awkward forms: stray spaces, comments, repeated keys, an empty
 * section and a section name that occurs twice. The rest write their own files to test line
 * endings, encodings and size limits. Reading reports no errors: a missing file, section or key
 * comes back empty, so callers cannot tell these apart from a value that is really empty.
 */
#include "template/IniFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IniFixture.h"
#include "support/TempDir.h"

namespace fyllark::templates {
namespace {

using testing::TempDir;
using testing::WriteIniFile;
using Entries = std::vector<std::string>;

class IniFileTest : public ::testing::Test {
protected:
    // Must be declared before the path, because members are initialised in order of declaration
    // and the path's initialiser writes into this folder.
    TempDir dir;
    std::string path = WriteIniFile(dir, "Mall.ini",
                                    {
                                        "; written by hand",
                                        "[Sheet]",
                                        "  STARTROW =  5  ",
                                        "",
                                        "ENDROW=40",
                                        "; ENDROW=99",
                                        "no equals sign here",
                                        "ENDROW=41",
                                        "Empty=",
                                        "[Blad Ö]",
                                        "Läge=Älvsby",
                                        "[Tom]",
                                        "[SHEET]",
                                        "LATE=1",
                                        "[Tabs]",
                                        "Common = \"Head\"",
                                        "Template=Page",
                                    });
};

TEST_F(IniFileTest, SectionComesBackInFileOrderWithoutSpacesBlanksOrComments)
{
    // Spaces go from the ends and around the equals sign, so "  STARTROW =  5  " becomes
    // "STARTROW=5". A line without an equals sign is kept, and so are both ENDROW entries, leaving
    // the choice between duplicates to the caller. LATE is absent because the second section of
    // the same name is not merged in.
    EXPECT_EQ(ReadIniSection("sheet", path),
              (Entries{"STARTROW=5", "ENDROW=40", "no equals sign here", "ENDROW=41", "Empty="}));
    // Swedish letters fold in section names too, and the file's 8-bit text comes back as UTF-8.
    EXPECT_EQ(ReadIniSection("blad ö", path), (Entries{"Läge=Älvsby"}));
}

TEST_F(IniFileTest, EmptyAndMissingSectionsAndFilesReadEmpty)
{
    EXPECT_TRUE(ReadIniSection("Tom", path).empty());
    // Common exists in the file only as a key under [Tabs], and a key must not pass for a section.
    EXPECT_TRUE(ReadIniSection("Common", path).empty());
    EXPECT_TRUE(ReadIniSection("Sheet", (dir.Path() / "missing.ini").string()).empty());
    EXPECT_TRUE(ReadIniSection("Sheet", dir.Path().string()).empty());  // a folder is no file
    EXPECT_TRUE(ReadIniSection("Sheet", "").empty());
}

TEST_F(IniFileTest, KeyReads)
{
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Sheet", "startrow", "5"},   {"SHEET", "ENDROW", "40"},  // first of duplicate keys
        {"Sheet", "LATE", ""},                                    // a later section of the same name is not read
        {"Sheet", "Empty", ""},                                   // present but empty
        {"Sheet", "Missing", ""},                                 // missing key
        {"Blad ö", "LÄGE", "Älvsby"},                             // Swedish letters in key names
        {"Tabs", "Common", "Head"},                               // quotation marks around a value are dropped
        {"Nowhere", "Common", ""},
    };
    // Section and key are both matched without regard to case. Where a section read returns both
    // ENDROW entries, a key read settles on the first, 40.
    for (const Case& c : cases) {
        EXPECT_EQ(ReadIniKey(c.section, c.key, path), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_EQ(ReadIniKey("Sheet", "STARTROW", (dir.Path() / "missing.ini").string()), "");
}

TEST(IniFileLines, LoneCarriageReturnsAndUtf8FilesAreRead)
{
    TempDir dir;
    // No line feed occurs here, so a reader that split only on those would see the file as a
    // single line.
    const auto crOnly = dir.WriteFile("cr.ini", "[Tabs]\rCommon=Head\rTemplate=Page\r").string();
    EXPECT_EQ(ReadIniSection("Tabs", crOnly), (Entries{"Common=Head", "Template=Page"}));
    // The byte order mark has to be skipped, or the first line would not begin with the bracket
    // that opens a section. The text is already UTF-8 and must not be converted a second time.
    const auto utf8 = dir.WriteFile("utf8.ini", "\xEF\xBB\xBF[Common]\nKonstruktör=C6|ÅÖB\n").string();
    EXPECT_EQ(ReadIniSection("common", utf8), (Entries{"Konstruktör=C6|ÅÖB"}));
}

TEST(IniFileLimits, KeyValueIsCutToItsLimitInCharacters)
{
    TempDir dir;
    // Two-byte letters in UTF-8 but one character each: the cut counts characters.
    std::string value;
    // Makes 3,000 characters in 4,500 bytes, well past the limit by either count.
    for (int i = 0; i < 1500; ++i) {
        value += "åb";
    }
    const auto path = WriteIniFile(dir, "long.ini", {"[S]", "K=" + value});
    const std::string read = ReadIniKey("S", "K", path);
    std::string expected;
    // 1,023 pairs are 2,046 characters but 3,069 bytes, so a cut that counted bytes would stop far
    // earlier, after 682 pairs.
    for (int i = 0; i < 1023; ++i) {
        expected += "åb";
    }
    EXPECT_EQ(read, expected);  // 2,046 characters
}

TEST(IniFileLimits, SectionStopsBeforeTheEntryThatPassesTheLimit)
{
    TempDir dir;
    // 81 entries of 100 characters plus their separators use 8,181 characters; the 82nd entry
    // would end past 8,190 and must not come back cut.
    std::vector<std::string> lines{"[S]"};
    for (int i = 0; i < 90; ++i) {
        std::string key = "K" + std::to_string(100 + i);
        // The filler takes up whatever the key and equals sign leave of 100 characters: "K100=" is
        // 5, so 95 follow.
        lines.push_back(key + "=" + std::string(100 - key.size() - 1, 'x'));
    }
    // Each entry costs 101 with its separator. 81 entries make 8,181, and one more would reach
    // 8,282, past the limit of 8,190.
    const auto path = WriteIniFile(dir, "big.ini", lines);
    const Entries entries = ReadIniSection("S", path);
    ASSERT_EQ(entries.size(), 81u);
    // Index 81 is the 81st entry, as index 0 holds the section line. Comparing the full text shows
    // that it was not cut.
    EXPECT_EQ(entries.back(), lines[81]);

    // An entry that ends exactly at the limit still fits.
    std::vector<std::string> exact{"[S]", "A=" + std::string(8189 - 2, 'y'), "B=1"};
    // The first entry has 8,189 characters, and its separator brings it to exactly 8,190. That
    // leaves no room for "B=1", so one entry comes back.
    const Entries fits = ReadIniSection("S", WriteIniFile(dir, "exact.ini", exact));
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits.front().size(), 8189u);
}

TEST(IniFileLimits, OversizedFileReadsAsMissing)
{
    TempDir dir;
    std::string bytes = "[Tabs]\r\nCommon=Head\r\n";
    // The filler alone is as large as the limit, and the 21 bytes before it push the file over. It
    // forms one long comment line, so without the size check Common would still read as "Head".
    bytes += std::string(kIniMaxFileBytes, ';');
    const auto path = dir.WriteFile("huge.ini", bytes).string();
    EXPECT_TRUE(ReadIniSection("Tabs", path).empty());
    EXPECT_EQ(ReadIniKey("Tabs", "Common", path), "");
}

}  // namespace
}  // namespace fyllark::templates
