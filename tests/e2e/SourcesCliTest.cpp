/*
 * Runs the program's "sources" command against the bundled example and checks the named entries it
 * prints, which Items picks out of the output by name. A test calls UseExample first: it sets the
 * environment, imports the example's registry script and stores the folder that Sources then uses
 * as working directory. A test that deletes files passes the result of CopyOfExample to
 * UseExample, so the bundled example stays whole.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/CliRunner.h"
#include "e2e/SourcesEnvironment.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace fyllark {
namespace {

namespace fs = std::filesystem;
using testing::Items;
using Lines = std::vector<std::string>;

// The bundled example as the run command reaches it: a private registry folder with the
// example's .reg imported, its Windows and temporary folders, no Wine prefix.
class SourcesCli : public ::testing::Test {
protected:
    // The variables are set before the import because the import is a program of its own that
    // reads FYLLARK_REGISTRY_DIR; in the other order the entries would not land in the private
    // folder.
    void UseExample(const fs::path& example)
    {
        m_example = example;
        env.Set("FYLLARK_REGISTRY_DIR", platform::PathToUtf8(hives.Path()));
        env.Set("windir", platform::PathToUtf8(example / "windows"));
        env.Set("TEMP", platform::PathToUtf8(example / "temp"));
        // The example is not a Wine prefix. Naming it here keeps a prefix of the person running
        // the tests out of the result, and the first test expects no "wine-prefix" entry.
        env.Set("WINEPREFIX", platform::PathToUtf8(example));
        env.Unset("KVIB_DEBUG");
        const platform::ProcessResult import =
            testing::RunCli("registry", {"import", platform::PathToUtf8(example / "registry" / "kretsdok.reg")});
        ASSERT_EQ(import.exitCode, 0) << import.output;
    }

    // Needs UseExample to have run, since m_example is empty until then. The arguments follow the
    // command name "sources".
    platform::ProcessResult Sources(std::vector<std::string> args = {})
    {
        platform::ProcessRequest request;
        request.program = FYLLARK_CLI;
        request.arguments = {"sources"};
        request.arguments.insert(request.arguments.end(), args.begin(), args.end());
        request.workingDirectory = m_example;
        return platform::RunProcess(request);
    }

    // A copy of the example that a test may break.
    fs::path CopyOfExample()
    {
        const fs::path copy = scratch.Path() / "kretsdok";
        // Without the recursive option the contents of subfolders would not be copied.
        fs::copy(fs::path(FYLLARK_EXAMPLE_DIR), copy, fs::copy_options::recursive);
        return copy;
    }

    testing::ScopedEnvironment env;
    testing::TempDir hives;
    testing::TempDir scratch;
    fs::path m_example;
};

TEST_F(SourcesCli, TheBundledExampleOffersItsReportWithTheMatchedTemplate)
{
    UseExample(FYLLARK_EXAMPLE_DIR);
    const platform::ProcessResult result = Sources();
    ASSERT_EQ(result.outcome, platform::ProcessOutcome::Exited);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(Items(result.output, "report-id"), Lines{"FBLTAY"});
    // Sheet number 1 as it is, then padded with zeros to widths 2 to 6.
    EXPECT_EQ(Items(result.output, "sheet-number"), (Lines{"1", "01", "001", "0001", "00001", "000001"}));
    EXPECT_EQ(Items(result.output, "template-dir"), (Lines{"mallar/lista/", "mallar/ritning/"}));
    EXPECT_EQ(Items(result.output, "report-file"), Lines{"export/krdk_report.txt"});
    EXPECT_EQ(Items(result.output, "selected-template-dir"), Lines{"mallar/ritning/"});
    EXPECT_EQ(Items(result.output, "selected-report-file"), Lines{"export/krdk_report.txt"});
    EXPECT_EQ(Items(result.output, "matched-template"), Lines{"FBLTAY.xlsx"});
    EXPECT_TRUE(Items(result.output, "match-message").empty());
    EXPECT_TRUE(Items(result.output, "wine-prefix").empty());
}

TEST_F(SourcesCli, MissingFoldersAndAMissingSettingsFileGiveEmptyEntriesNotFailures)
{
    const fs::path example = CopyOfExample();
    UseExample(example);
    // Removed after the import, so the registry still names the folder that is now gone.
    fs::remove_all(example / "mallar" / "lista");
    fs::remove_all(example / "export");
    platform::ProcessResult result = Sources();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // A directory named by "RDS" is listed though it is gone; the export folder adds nothing.
    EXPECT_EQ(Items(result.output, "template-dir"), (Lines{"mallar/lista/", "mallar/ritning/"}));
    EXPECT_TRUE(Items(result.output, "report-file").empty());
    // One entry with an empty value, which is not the same as the "report-file" entries above, of
    // which there are none.
    EXPECT_EQ(Items(result.output, "selected-report-file"), Lines{""});
    EXPECT_EQ(Items(result.output, "matched-template"), Lines{"FBLTAY.xlsx"});

    // The folders removed above are still gone in this second run.
    fs::remove(example / "windows" / "KRETSDOK.INI");
    result = Sources();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(Items(result.output, "report-id"), Lines{""});
    // With no number to pad, the list is the empty text followed by one to six zeros.
    EXPECT_EQ(Items(result.output, "sheet-number"), (Lines{"", "0", "00", "000", "0000", "00000", "000000"}));
    // The parentheses are empty, as is the "report-id" entry.
    EXPECT_EQ(Items(result.output, "match-message"), Lines{"Ingen mall matchar senaste rapport. ()"});
    EXPECT_TRUE(Items(result.output, "matched-template").empty());
}

TEST_F(SourcesCli, HelpAndUsage)
{
    UseExample(FYLLARK_EXAMPLE_DIR);
    const platform::ProcessResult help = Sources({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("Usage: fyllark-cli sources"), std::string::npos);
    // An unknown option is a usage error (2), and the message quotes it.
    const platform::ProcessResult wrong = Sources({"--frobnicate"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.output.find("unexpected argument '--frobnicate'"), std::string::npos);
}

}  // namespace
}  // namespace fyllark
