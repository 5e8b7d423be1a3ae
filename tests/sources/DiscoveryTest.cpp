/*
 * Covers the places a template directory can be found: registry values below a key, a
 * configuration file, and the configuration belonging to a project. The registry part walks a tree
 * and collects distinct texts, and the file parts look for a marker and clean up the path behind
 * it. Line and project parsing resemble each other but follow different rules on line ends and
 * repeated markers, so each has its own table. Paths are handled as UTF-8 and counted in whole
 * characters, which is why many cases contain Swedish letters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MemoryRegistry.h"
#include "sources/Discovery.h"
#include "support/FakeEnvironment.h"
#include "support/TempDir.h"

namespace fyllark::sources {
namespace {

using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;
using Texts = std::vector<std::string>;

constexpr RegistryRoot kMachine = RegistryRoot::LocalMachine;

RegistryValue Value(std::string name, std::string text, RegistryType type = RegistryType::String)
{
    RegistryValue value;
    value.name = std::move(name);
    value.type = type;
    // Keeps the raw type in step with the typed one; the tests use 1 for plain strings and 2 for
    // expand strings.
    value.rawType = type == RegistryType::ExpandString ? 2 : 1;
    value.text = std::move(text);
    return value;
}

TEST(CollectRegistryValues, WalksDepthFirstWithAKeysValuesBeforeItsSubkeys)
{
    platform::MemoryRegistry registry;
    // Stored deepest first and B before A, so the expected order can only come from the walk and
    // not from the order of insertion. The last value lies outside the start key and must not
    // appear.
    registry.SetValue(kMachine, "Software\\KRETSDOK\\B\\Deep", Value("RDS", "C:\\deep"));
    registry.SetValue(kMachine, "Software\\KRETSDOK\\B", Value("RDS", "C:\\b"));
    registry.SetValue(kMachine, "Software\\KRETSDOK\\A", Value("RDS", "C:\\a"));
    registry.SetValue(kMachine, "Software\\KRETSDOK", Value("RDS", "C:\\top"));
    registry.SetValue(kMachine, "Software\\Other", Value("RDS", "C:\\outside"));
    EXPECT_EQ(CollectRegistryValues(registry, kMachine, "Software\\KRETSDOK\\", "RDS"),
              (Texts{"C:\\top", "C:\\a", "C:\\b", "C:\\deep"}));
}

TEST(CollectRegistryValues, NameIsCaseSensitiveAndDataIsKeptOnceInItsFirstSpelling)
{
    // Subkeys are visited in name order: K1, K2, ...
    platform::MemoryRegistry registry;
    // K1 and K2 differ in case alone, so the data is one entry, spelled as in K1. K3 and K5 fail
    // on the case of the value's name, and the empty text in K4 is dropped.
    registry.SetValue(kMachine, "Software\\KRETSDOK\\K1", Value("RDS", "C:\\Mallar\\"));
    registry.SetValue(kMachine, "Software\\KRETSDOK\\K2", Value("RDS", "c:\\mallar\\"));
    registry.SetValue(kMachine, "Software\\KRETSDOK\\K3", Value("rds", "C:\\lower"));
    registry.SetValue(kMachine, "Software\\KRETSDOK\\K4", Value("RDS", ""));
    registry.SetValue(kMachine, "Software\\KRETSDOK\\K5", Value("Rds", "C:\\mixed"));
    // Stored as typed: an expand string is collected unexpanded; numbers are not texts.
    registry.SetValue(kMachine, "Software\\KRETSDOK\\K6", Value("RDS", "%X%\\m", RegistryType::ExpandString));
    RegistryValue number;
    number.name = "RDS";
    number.type = RegistryType::Dword;
    number.rawType = 4;
    number.number = 7;
    registry.SetValue(kMachine, "Software\\KRETSDOK\\K7", number);
    EXPECT_EQ(CollectRegistryValues(registry, kMachine, "Software\\KRETSDOK\\", "RDS"),
              (Texts{"C:\\Mallar\\", "%X%\\m"}));
}

TEST(CollectRegistryValues, LongDataIsReadWhole)
{
    platform::MemoryRegistry registry;
    // 3003 characters, to show that no fixed buffer length cuts the text short.
    const std::string longPath = "C:\\" + std::string(3000, 'x');
    registry.SetValue(kMachine, "Software\\KRETSDOK", Value("RDS", longPath));
    registry.SetValue(kMachine, "Software\\KRETSDOK", Value("USER", "C:\\u\\"));
    registry.SetValue(kMachine, "Software\\KRETSDOK\\Sub", Value("RDS", "C:\\sub"));
    EXPECT_EQ(CollectRegistryValues(registry, kMachine, "Software\\KRETSDOK\\", "RDS"), (Texts{longPath, "C:\\sub"}));
    // A missing start key gives an empty list and not an error.
    EXPECT_TRUE(CollectRegistryValues(registry, kMachine, "Software\\Missing\\", "RDS").empty());
}

TEST(SplitUserDirectories, KeepsEmptyParts)
{
    // The trailing separator yields a last, empty part, so callers have to be ready for empty
    // directories.
    EXPECT_EQ(SplitUserDirectories("C:\\a\\;C:\\b\\;"), (Texts{"C:\\a\\", "C:\\b\\", ""}));
    EXPECT_EQ(SplitUserDirectories("C:\\a\\"), (Texts{"C:\\a\\"}));
    EXPECT_EQ(SplitUserDirectories(";"), (Texts{"", ""}));
}

struct LineCase {
    const char* name;
    std::string line;
    std::string directory;
};

class RdsDefLine : public ::testing::TestWithParam<LineCase> {};

// The path begins one character after the marker, whatever that character is. Quotes, the closing
// parenthesis and outer blanks are then dropped and doubled backslashes halved. The marker itself
// is case-sensitive.
TEST_P(RdsDefLine, GivesThePlainPath)
{
    EXPECT_EQ(RdsDefFromLine(GetParam().line), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RdsDefLine,
    ::testing::Values(LineCase{"Usual", R"(RDS_DEF("C:\\KRETSDOK\\Mallar\\"))", "C:\\KRETSDOK\\Mallar\\"},
                      LineCase{"BlankSeparatorAndSpaces", R"(  RDS_DEF "C:\\M"  ) )", "C:\\M"},
                      LineCase{"OnlyTheFirstMarkerCounts", R"(RDS_DEF(RDS_DEF))", "RDS_DEF"},
                      LineCase{"MarkerAtTheEnd", "RDS_DEF", ""}, LineCase{"NoMarker", R"(rds_def("C:\\M"))", ""},
                      // Doubled backslashes pair from the left: four make two, three make two.
                      LineCase{"OddRunOfBackslashes", R"(RDS_DEF("\\\server"))", "\\\\server"},
                      LineCase{"SeparatorIsOneCharacter", "RDS_DEFÅC:\\M", "C:\\M"},
                      LineCase{"LettersKeptWhole", "RDS_DEF=C:\\Mallar\\Å", "C:\\Mallar\\Å"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRdsDef, TheLastMarkerLineWinsAndAMissingFileNamesNothing)
{
    testing::TempDir dir;
    // Each path backslash is written four times: C++ halves them once, and the two left in the
    // file are halved again by the parser. The last line ends in a bare line feed, which is
    // accepted here.
    const auto two =
        dir.WriteFile("two.cfg", "X=1\r\nRDS_DEF(\"C:\\\\First\\\\\")\r\nY=2\r\nRDS_DEF(\"D:\\\\Second\")\n");
    const auto none = dir.WriteFile("none.cfg", "USER_NAME(\"kd\")\r\nrds_def(\"C:\\\\x\")\r\n");
    // The byte E5 is å in the single-byte encoding of the file, and the result must be the same
    // letter in UTF-8.
    const auto latin = dir.WriteFile("latin.cfg", "RDS_DEF(\"C:\\\\M\xE5llar\")\r\n");
    EXPECT_EQ(ReadRdsDef(two.string()).directory, "D:\\Second");
    EXPECT_EQ(ReadRdsDef(none.string()).directory, "");
    EXPECT_EQ(ReadRdsDef(latin.string()).directory, "C:\\Mållar");
    const ConfigRead missing = ReadRdsDef((dir.Path() / "missing.cfg").string());
    EXPECT_EQ(missing.directory, "");
    // A missing file is an ordinary outcome, told apart from a failed read by this flag.
    EXPECT_FALSE(missing.failure);
}

struct ProjectCase {
    const char* name;
    std::string text;
    std::string directory;
};

class ProjectRdsDef : public ::testing::TestWithParam<ProjectCase> {};

// The text between the separator and the CR LF loses its last character, normally the closing
// parenthesis. "(X)" leaves "X)" after the separator and so gives "X", while "()" leaves a single
// character, too few to cut from, and gives nothing. Unlike ReadRdsDef, the first marker wins and
// a bare line feed does not end the line.
TEST_P(ProjectRdsDef, NeedsALineBreakAfterThePath)
{
    EXPECT_EQ(ProjectRdsDefFromText(GetParam().text), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProjectRdsDef,
    ::testing::Values(ProjectCase{"Usual", "A=1\r\nRDS_DEF(\"%SYSTEMDRIVE%\\\\Proj\\\\Mallar\\\\\")\r\nB=2\r\n",
                                  "%SYSTEMDRIVE%\\Proj\\Mallar\\"},
                      ProjectCase{"OnTheLastLineWithoutBreak", "A=1\r\nRDS_DEF(\"C:\\\\M\")", ""},
                      ProjectCase{"BareLineFeedIsNoBreak", "RDS_DEF(\"C:\\\\M\")\nB=2\n", ""},
                      ProjectCase{"FewerThanTwoCharacters", "RDS_DEF()\r\n", ""},
                      ProjectCase{"TwoCharactersLeaveOne", "RDS_DEF(X)\r\n", "X"},
                      // The last character is cut whole, and a letter is one character however long.
                      ProjectCase{"LastLetterCutWhole", "RDS_DEF=C:\\\\Mallar\\\\Å\r\n", "C:\\Mallar\\"},
                      ProjectCase{"ParenthesisAfterALetter", "RDS_DEF(C:\\\\Å)\r\n", "C:\\Å"},
                      ProjectCase{"OneLetterIsTooFew", "RDS_DEF(Å\r\n", ""},
                      ProjectCase{"SeparatorLetter", "RDS_DEFÖC:\\\\M)\r\n", "C:\\M"},
                      ProjectCase{"FirstMarkerOnly", "RDS_DEF(\"C:\\\\One\")\r\nRDS_DEF(\"C:\\\\Two\")\r\n", "C:\\One"},
                      ProjectCase{"NoMarker", "PROJECT(\"x\")\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExpandProjectVariables, ReplacesTheFirstOfEachRegardlessOfCase)
{
    testing::FakeEnvironment env;
    env.values["SYSTEMDRIVE"] = "C:";
    env.values["KRETSDOK_USER"] = "kd";
    EXPECT_EQ(ExpandProjectVariables("%SystemDrive%\\%kretsdok_user%\\M", env), "C:\\kd\\M");
    // Only the first %SYSTEMDRIVE% is replaced, and %TEMP% is not among the variables handled, so
    // both the second one and it stay as text.
    EXPECT_EQ(ExpandProjectVariables("%SYSTEMDRIVE%\\%SYSTEMDRIVE%\\%TEMP%", env), "C:\\%SYSTEMDRIVE%\\%TEMP%");
    env.values.clear();
    // An unset variable is replaced by nothing, which leaves a path starting at the root of the
    // drive.
    EXPECT_EQ(ExpandProjectVariables("%SYSTEMDRIVE%\\M", env), "\\M");
}

TEST(ProjectPaths, ConfigurationIsTheUpperCasedPathWithCfgForPds)
{
    // Upper-casing has to cover letters outside ASCII, ä to Ä here.
    EXPECT_EQ(ProjectConfigPath("C:\\Proj\\Anläggning.pds"), "C:\\PROJ\\ANLÄGGNING.CFG");
    // Each ".pds" is replaced, not just the extension at the end; another extension is upper-cased
    // and kept.
    EXPECT_EQ(ProjectConfigPath("C:\\Proj\\a.pds.pds"), "C:\\PROJ\\A.CFG.CFG");
    EXPECT_EQ(ProjectConfigPath("C:\\Proj\\a.prj"), "C:\\PROJ\\A.PRJ");
    // The directory keeps its case and its final backslash, so a file name can be appended
    // directly. A bare file name has no directory and gives an empty text.
    EXPECT_EQ(ProjectDirectory("C:\\Proj\\a.pds"), "C:\\Proj\\");
    EXPECT_EQ(ProjectDirectory("a.pds"), "");
}

}  // namespace
}  // namespace fyllark::sources
