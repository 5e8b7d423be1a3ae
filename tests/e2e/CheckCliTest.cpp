/*
 * Runs the check command of fyllark-cli as a child process and compares its exit code and printed
 * report with what is expected for usable workbooks, broken definitions and wrong arguments. Each
 * test builds an argument list, passes it through RunCheck and searches the output for fragments,
 * so other lines of the report may change without failing a test. The tests of broken definitions
 * write small workbook and INI files into a temporary folder, while the rest use shared fixtures
 * or a path that does not exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/CliRunner.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "support/TempDir.h"

namespace fyllark {
namespace {

using testing::SharedFixture;
using testing::TempDir;

platform::ProcessResult RunCheck(std::vector<std::string> arguments)
{
    return testing::RunCli("check", std::move(arguments));
}

// Encodes each UTF-8 line as Windows-1252 and ends it with CRLF, the last one too: {"[Common]",
// "A=A1"} gives "[Common]\r\nA=A1\r\n".
std::string Cp1252Lines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += platform::Utf8ToCp1252(line) + "\r\n";
    }
    return bytes;
}

TEST(CheckCli, RealisticTemplatesAreUsable)
{
    struct Case {
        const char* workbook;
        const char* expected;
    };
    // A fragment of several lines matches only when those lines follow each other in this order.
    const Case cases[] = {
        {"FBLTAY.xlsx", "columnMap: A,B,C,D,E,F,!,G\ndynamicLength: no\n"},
        {"FBLTAY.xls", "sheetNoCell: H2\nnextSheetCell: H4\nlocationCell: C5\nstartRow: 8\nendRow: 40\n"},
        {"FBLTAY.xlsm", "  3: Konstruktör -> C6 \"ÅÖB\"\n"},
        {"KABEL.xlsx", "endRow: 9999\nrowsPerPage: 9994\ncolumnMap: A,B,C,D,!,!,!,E\ndynamicLength: yes\n"},
    };
    for (const Case& c : cases) {
        const auto result = RunCheck({"--template", SharedFixture(c.workbook).string()});
        // The exit code means something only if the process ended by itself, so another outcome
        // ends the test, while the checks below let the remaining cases run.
        ASSERT_EQ(result.outcome, platform::ProcessOutcome::Exited) << result.error;
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("messages: 0\nusable: yes\n"), std::string::npos) << result.output;
    }
}

TEST(CheckCli, IncompleteDefinitionFailsAndStartsNoEditor)
{
    TempDir dir;
    dir.WriteFile("Mall.xlsx", "not opened by check");
    // The stem and extension differ in case from Mall.xlsx, so the lookup has to ignore case, and
    // the messages must show the name as stored on disk. LOCATION is the [Sheet] key left out,
    // which is why itemCount is 7 here and 8 in PageWithoutRowsFails.
    const auto ini = dir.WriteFile(
        "mall.INI", Cp1252Lines({"[Common]", "Ritning=C5|E-1", "[Tabs]", "Common=Head", "Template=Page", "[Sheet]",
                                 "SHEETNO=H2", "NEXTSHEET=H4", "STARTROW=8", "ENDROW=40", "COLUMNS=A,B"}));
    // Covers the joined --template=WORKBOOK form; the other tests pass the value as a separate
    // argument.
    const auto result = RunCheck({"--template=" + (dir.Path() / "Mall.xlsx").string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(
        result.output.find("[information] Fel:\n    Redigera ini-filen " + ini.string() + " och försök senare.\n"),
        std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("would have opened " + ini.string() + " in the text editor"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("itemCount: 7\ntemplateInvalid: yes\n"), std::string::npos) << result.output;
}

TEST(CheckCli, PageWithoutRowsFails)
{
    TempDir dir;
    dir.WriteFile("Mall.xlsx", "not opened by check");
    // Every [Sheet] key is present here, so the row range alone makes the template invalid: from 8
    // to 5 gives 5 - 8 + 1 = -2 rows.
    const auto ini = dir.WriteFile("Mall.ini", Cp1252Lines({"[Common]", "Ritning=C5|E-1", "[Tabs]", "Common=Head",
                                                            "Template=Page", "[Sheet]", "SHEETNO=H2", "NEXTSHEET=H4",
                                                            "LOCATION=C5", "STARTROW=8", "ENDROW=5", "COLUMNS=A,B"}));
    const auto result = RunCheck({"--template", (dir.Path() / "Mall.xlsx").string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(
        result.output.find("[information] Fel:\n    Ini-filen " + ini.string() +
                           "\n    har slutraden ENDROW=5 ovanför startraden STARTROW=8, så en sida får inga rader.\n"),
        std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("sheetSection: no page rows\nitemCount: 8\ntemplateInvalid: yes\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("usable: no\n"), std::string::npos) << result.output;
}

TEST(CheckCli, TemplateWithoutDefinitionFails)
{
    TempDir dir;
    dir.WriteFile("Rapport.xlsx", "x");
    // A definition with another stem lies beside the workbook and must not be taken for its own.
    dir.WriteFile("Annan.ini", "[Common]\r\nA=A1\r\n");
    const auto result = RunCheck({"--template", (dir.Path() / "Rapport.xlsx").string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(
        result.output.find("[information] Fel:\n    Excel-rapportmallen saknar nödvändig tillhörande INI-fil\n    " +
                           (dir.Path() / "Rapport.xlsx").string() + "\n"),
        std::string::npos)
        << result.output;
    // No definition was found, so the message has no file name, and the blank before the line
    // break is part of the match.
    EXPECT_NE(result.output.find("[information] Kan ej använda Excel-filen:\n    Ini-filen \n    saknar sektionen "
                                 "[Sheet].\n"),
              std::string::npos)
        << result.output;
}

TEST(CheckCli, UsageAndMissingFiles)
{
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* expected;
    };
    // Arguments that cannot be used give 2, a file that is refused gives 1 and help gives 0. A
    // --template without a value is reported as unexpected, not as missing.
    const std::vector<Case> cases{
        {{}, 2, "--template WORKBOOK is required"},
        {{"--template"}, 2, "unexpected argument '--template'"},
        {{"--report", "x"}, 2, "unexpected argument '--report'"},
        {{"--help"}, 0, "Usage: fyllark-cli check --template WORKBOOK"},
        {{"--template", "/nonexistent/Mall.xlsx"}, 1, "no such file"},
        {{"--template", SharedFixture("FBLTAY.ini").string()}, 1, "not a template workbook"},
    };
    for (const Case& c : cases) {
        const auto result = RunCheck(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
    }
}

}  // namespace
}  // namespace fyllark
