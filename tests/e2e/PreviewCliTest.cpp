/*
 * Runs the command line program's "preview" command on report exports and checks the table it
 * prints, its messages and its exit codes. Each test starts the program through RunPreview. For
 * the table checks TableLines keeps just the tab-separated rows of the output, and EndRows turns
 * those rows into the indexes where a page ends. Indexes count from 0 with the heading row as 0,
 * so expected positions shift if a kind of row is added to or left out of TableLines.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/CliRunner.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace fyllark {
namespace {

using testing::SharedFixture;
using testing::TempDir;

platform::ProcessResult RunPreview(std::vector<std::string> arguments)
{
    return testing::RunCli("preview", std::move(arguments));
}

// The table lines of the output, split into fields (messages on stderr are left out).
std::vector<std::vector<std::string>> TableLines(const std::string& output)
{
    // The tab belongs to each prefix: a message that merely begins with a word such as "data" is
    // not taken for a row.
    static const char* const kinds[] = {"heading\t", "location\t", "break\t", "data\t", "empty\t"};
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        bool isRow = false;
        for (const char* kind : kinds) {
            // Searching backwards from position 0 can match at the start alone, so this is a
            // prefix test.
            isRow = isRow || line.rfind(kind, 0) == 0;
        }
        if (!isRow) {
            continue;
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Empty fields are kept, so a field's index is its column: "data", two tabs and "x" give
        // "data", "" and "x".
        for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        // What follows the last tab is a field even when empty: "break" with four tabs gives five
        // fields.
        fields.push_back(line.substr(start));
        lines.push_back(std::move(fields));
    }
    return lines;
}

// Reading field 1 needs no size check for rows from TableLines, since a kept line has a tab after
// its kind and so at least two fields.
std::vector<int> EndRows(const std::vector<std::vector<std::string>>& lines)
{
    std::vector<int> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i][1] == "end") {
            rows.push_back(static_cast<int>(i));
        }
    }
    return rows;
}

TEST(PreviewCli, TheSmallExportWithEitherTemplate)
{
    struct Case {
        const char* workbook;
        std::vector<std::string> heading;
        std::vector<int> ends;
    };
    // Traced for the first case: heading at 0, location at 1, its 33 data rows at 2 to 34. The
    // next location is at 35 with data at 36 to 68 and 69 to 75. The third is at 76, and its 27
    // rows run to 103 with no end mark on the last.
    const Case cases[] = {
        // 33 rows a page: the first location fills one page, the second needs 33 + 7 rows.
        {"FBLTAY.xlsx", {"heading", "", "", "A ", "B ", "C ", "D ", "E ", "F ", "! ", "G "}, {34, 68, 75}},
        // A dynamic page length: pages end only before a location.
        {"KABEL.xlsx", {"heading", "", "", "A ", "B ", "C ", "D ", "! ", "! ", "! ", "E "}, {34, 75}},
    };
    for (const Case& c : cases) {
        const auto result = RunPreview(
            {"--report", SharedFixture("export_small.txt").string(), "--template", SharedFixture(c.workbook).string()});
        ASSERT_EQ(result.outcome, platform::ProcessOutcome::Exited) << result.error;
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const auto lines = TableLines(result.output);
        // One heading, three locations and 100 data rows. It stops the case here on a mismatch
        // because rows 0 to 2 are indexed below.
        ASSERT_EQ(lines.size(), 104u) << result.output;
        EXPECT_EQ(lines[0], c.heading);
        EXPECT_EQ(EndRows(lines), c.ends) << c.workbook;
        std::map<std::string, int> kinds;
        for (const auto& line : lines) {
            ++kinds[line[0]];
            // Kind, end mark and location text, then the eight columns of the template.
            EXPECT_EQ(line.size(), 11u);
        }
        // Comparing the whole map also shows that no "break" or "empty" rows occur, as they would
        // add keys.
        EXPECT_EQ(kinds, (std::map<std::string, int>{{"data", 100}, {"heading", 1}, {"location", 3}}));
        EXPECT_EQ(lines[1][2], "+A01 Värmecentral väster");
        EXPECT_EQ(lines[2], (std::vector<std::string>{"data", "", "", "-W1001", "FQQ 5G1,5", "-X9:2", "+C52-X3:7",
                                                      "0001", "58.4/2", "K564862", "Nödstopp kök"}));
    }
}

TEST(PreviewCli, OptionsActAsTheSettings)
{
    TempDir dir;
    // Line ends are CRLF. The location line has a tab and a backslash inside its text, to test how
    // these are printed.
    const auto report = dir.WriteFile("report.txt", "Titel\tx\r\n\ta\tX1/2\r\n\r\n%B\tC\\D\r\n\tb\r\n");
    struct Case {
        std::vector<std::string> options;
        std::vector<std::vector<std::string>> rows;
    };
    // The location's tab comes out as a backslash and "t" and its backslash doubled, so the text
    // stays one field. In the second case the "break" and "empty" rows both go, and "X1/2" loses
    // its "/2".
    const Case cases[] = {
        {{},
         {{"heading", "", "", "", ""},
          {"break", "", "", "", ""},
          {"data", "", "", "a", "X1/2"},
          {"empty", "", "", "", ""},
          {"location", "", "B\\tC\\\\D", "", ""},
          {"data", "", "", "b", ""}}},
        {{"--no-empty-rows", "--no-slash-two"},
         {{"heading", "", "", "", ""},
          {"data", "", "", "a", "X1"},
          {"location", "", "B\\tC\\\\D", "", ""},
          {"data", "", "", "b", ""}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--report", report.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto result = RunPreview(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(TableLines(result.output), c.rows) << result.output;
    }

    // Without page breaks no row ends a page.
    const auto result = RunPreview({"--report", SharedFixture("export_small.txt").string(), "--template",
                                    SharedFixture("FBLTAY.xlsx").string(), "--no-page-breaks"});
    EXPECT_EQ(result.exitCode, 0);
    // The same report and template give ends at 34, 68 and 75 when the option is left out.
    EXPECT_TRUE(EndRows(TableLines(result.output)).empty());
}

TEST(PreviewCli, FailuresAndUsage)
{
    TempDir dir;
    const std::string missing = (dir.Path() / "saknas.txt").string();
    auto result = RunPreview({"--report", missing});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("[information] Fel:\n    Hittar ej filen " + missing + "."), std::string::npos)
        << result.output;

    // A template without its definition file: the message, and still a usable preview.
    dir.WriteFile("Mall.xlsx", "x");
    const auto report = dir.WriteFile("report.txt", "%A\r\n\tx\r\n");
    result = RunPreview({"--report", report.string(), "--template", (dir.Path() / "Mall.xlsx").string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Excel-rapportmallen saknar nödvändig tillhörande INI-fil"), std::string::npos);

    // A template that does not exist fails the run, unlike the one above that exists but lacks its
    // INI file.
    result = RunPreview({"--report", report.string(), "--template", (dir.Path() / "Ingen.xlsx").string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;

    // Usage errors give 2, where a file that is not found gives 1. The argument counts 0, 1, 3 and
    // 2 differ, so the count in the failure message tells which case it was.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {"--report"}, {"--report", report.string(), "--wide"}, {"--template", "Mall.xlsx"}}) {
        EXPECT_EQ(RunPreview(arguments).exitCode, 2) << arguments.size();
    }
    result = RunPreview({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("--no-page-breaks"), std::string::npos);
}

}  // namespace
}  // namespace fyllark
