/*
 * Runs the program's "registry" command and checks that imported scripts are stored and shown with
 * their types, and that a failed import changes nothing. The fixture points FYLLARK_REGISTRY_DIR
 * at a temporary folder before each test, and the programs started by Run inherit it. Hive gives
 * the path of one root key's file in that folder, so a test can compare its bytes before and after
 * a command. An import has to succeed first wherever a test reads a hive for such a comparison.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "e2e/CliRunner.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace fyllark {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestFixture;

// The hives of the program under test go to a folder of the test's own.
class RegistryCli : public ::testing::Test {
protected:
#ifdef _WIN32
    // The wide call is used because a path's native characters are wide on Windows.
    void SetUp() override
    {
        ASSERT_EQ(::_wputenv_s(L"FYLLARK_REGISTRY_DIR", m_hives.Path().c_str()), 0);
    }
    // On Windows an empty value removes the variable.
    void TearDown() override
    {
        ::_wputenv_s(L"FYLLARK_REGISTRY_DIR", L"");
    }
#else
    // A fatal failure here keeps the test body from running, so no import can go to a folder other
    // than the test's own.
    void SetUp() override
    {
        ASSERT_EQ(::setenv("FYLLARK_REGISTRY_DIR", m_hives.Path().c_str(), 1), 0);
    }
    // Later tests in this process must not find the path of a folder that belonged to this one.
    void TearDown() override
    {
        ::unsetenv("FYLLARK_REGISTRY_DIR");
    }
#endif

    // Checks only that the program ran to its end; the exit code is left to the caller, as several
    // tests expect one other than 0. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    static platform::ProcessResult Run(std::vector<std::string> arguments)
    {
        platform::ProcessResult result = testing::RunCli("registry", std::move(arguments));
        EXPECT_EQ(result.outcome, platform::ProcessOutcome::Exited) << result.error;
        return result;
    }

    // Takes the root key's full name, as the file is called: "HKEY_CURRENT_USER" gives
    // HKEY_CURRENT_USER.reg.
    std::filesystem::path Hive(const char* root) const
    {
        return m_hives.Path() / (std::string(root) + ".reg");
    }

    // New for each test, since GoogleTest builds a fixture object per test, so no test sees the
    // entries of another.
    TempDir m_hives;
};

TEST_F(RegistryCli, ImportedEntriesShowWithTheirTypes)
{
    // Both scripts are imported before anything is shown, so the listings below tell what the
    // hives hold after one import on top of another.
    auto result = Run({"import", TestFixture("registry/export-v5-utf16.reg").string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    result = Run({"import", TestFixture("registry/export-regedit4.reg").string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;

    // The short root name is accepted, and the listing prints the full one.
    result = Run({"show", "HKCU\\Software\\KVIB\\Fyllark"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark\n"
                             "    LastRdsDir    REG_SZ    C:\\KRETSDOK\\Mallar\\Ställverk\n"
                             "    Citat    REG_SZ    Säg \"hej\"\n"
                             "    Theme    REG_DWORD    0x3 (3)\n"
                             "    Sökväg    REG_EXPAND_SZ    %USERPROFILE%\\Dokument\\Kretsdok\\Ställverk åäö\n");

    result = Run({"show", "HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK"});
    EXPECT_EQ(result.exitCode, 0);
    // Numbers are shown in hex and decimal: 0x2A is 42, and 0x200000001 is 2 * 2^32 + 1 =
    // 8589934593, which would come out as 1 if cut to 32 bits. The parts of the multi-string are
    // joined by a written \0. The subkey has no values but is still listed, after a blank line.
    EXPECT_EQ(result.output, "HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK\n"
                             "    RDS    REG_SZ    C:\\KRETSDOK\\RDS\\Rapportmallar\n"
                             "    KRDKID    REG_DWORD    0x2A (42)\n"
                             "    Temp    REG_EXPAND_SZ    %TEMP%\\Överföring\n"
                             "    Listor    REG_MULTI_SZ    Första\\0Andra\n"
                             "    Blob    REG_BINARY    DEADBEEF\n"
                             "    Stor    REG_QWORD    0x200000001 (8589934593)\n"
                             "\n"
                             "HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK\\Användare\n");
}

TEST_F(RegistryCli, AScriptWithAnErrorChangesNothing)
{
    // Gives the hive some content, so that "unchanged" below means more than "still absent".
    ASSERT_EQ(Run({"import", TestFixture("registry/export-regedit4.reg").string()}).exitCode, 0);
    const std::string before = ReadFileBytes(Hive("HKEY_LOCAL_MACHINE"));
    TempDir dir;
    // The fault is in the fifth line, after a valid value in the fourth. An import that stored
    // values as it read them would already have changed "RDS".
    const auto script = dir.WriteFile("bad.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK]\r\n"
                                                 "\"RDS\"=\"D:\\\\\"\r\n\"KRDKID\"=dword:zz\r\n");
    const auto result = Run({"import", script.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("rad 5: ett dword-värde ska ha 1 till 8 hexsiffror. Inget importerades.\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(ReadFileBytes(Hive("HKEY_LOCAL_MACHINE")), before);
    // A script that cannot be read has the same exit code and the same closing words as one with
    // an error in it.
    const auto missing = Run({"import", (dir.Path() / "missing.reg").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find(": kan inte läsa " + (dir.Path() / "missing.reg").string() +
                                  ": filen finns inte. Inget importerades.\n"),
              std::string::npos)
        << missing.output;
}

#ifndef _WIN32

// A disk that fills while the second of two hives is written: the program under test inherits a
// limit on the size of the files it writes.
TEST_F(RegistryCli, AnImportThatFillsTheDiskImportsNothingAndSaysSo)
{
    ASSERT_EQ(Run({"import", TestFixture("registry/export-v5-utf16.reg").string()}).exitCode, 0);
    const std::string user = ReadFileBytes(Hive("HKEY_CURRENT_USER"));
    const std::string machine = ReadFileBytes(Hive("HKEY_LOCAL_MACHINE"));
    TempDir dir;
    // The 200000 characters for the machine hive are more than the 100000 bytes allowed below,
    // while the user hive gets one short value and fits.
    const auto script = dir.WriteFile("big.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                                 "[HKEY_CURRENT_USER\\Software\\KVIB\\Fyllark]\r\n\"Ny\"=\"1\"\r\n"
                                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRETSDOK]\r\n\"Stor\"=\"" +
                                                     std::string(200000, 'x') + "\"\r\n");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    // Only the soft limit is lowered. A process may raise that again up to the hard limit, which
    // lets the test put the old value back.
    limit.rlim_cur = 100000;
    // SIGXFSZ ends a process by default. When it is ignored, the write returns an error instead,
    // whose system text is the "File too large" expected below.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);  // inherited: the write fails instead
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The limit holds for this process too, so it is lifted right after the run and before the
    // checks, which may write output of their own.
    const auto result = Run({"import", script.string()});
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("File too large. Inget importerades.\n"), std::string::npos) << result.output;
    // This hive's change would have fitted, yet it must be as before: an import counts for all its
    // hives or for none.
    EXPECT_EQ(ReadFileBytes(Hive("HKEY_CURRENT_USER")), user);
    EXPECT_EQ(ReadFileBytes(Hive("HKEY_LOCAL_MACHINE")), machine);
    const auto shown = Run({"show", "HKCU\\Software\\KVIB\\Fyllark"});
    EXPECT_EQ(shown.output.find("Ny"), std::string::npos) << shown.output;
}

#endif  // _WIN32

TEST_F(RegistryCli, ExitCodesAndHelp)
{
    // An unknown root key is a usage error (2), while a well-formed key that is not there gives 1.
    // The last field is a part of the output, not the whole.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{}, 2, "import or show"},
        {{"export"}, 2, "unknown action \"export\""},
        {{"import"}, 2, "needs the script"},
        {{"import", "a.reg", "b.reg"}, 2, "one script"},
        {{"show"}, 2, "needs a key"},
        {{"show", "HKEY_NOWHERE\\Software"}, 2, "does not start with a root key"},
        {{"show", "HKCU\\Software\\No\\Such\\Key"}, 1, "no such key: HKCU\\Software\\No\\Such\\Key"},
        {{"--help"}, 0, "Usage: fyllark-cli registry import FILE.reg"},
        {{"import", "--help"}, 0, "the folder of hive files named by FYLLARK_REGISTRY_DIR"},
        {{"show", "--help"}, 0, "Exit codes: 0 shown, 1 no such key, 2 usage error."},
    };
    for (const auto& c : cases) {
        const auto result = Run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    }
    // The folder is this test's own and starts without hives, so a file here would come from one
    // of the commands above.
    EXPECT_FALSE(std::filesystem::exists(Hive("HKEY_CURRENT_USER"))) << "nothing above writes";
}

}  // namespace
}  // namespace fyllark
