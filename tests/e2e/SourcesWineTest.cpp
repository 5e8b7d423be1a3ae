/*
 * Checks that the "sources" command takes folders, settings and reports from the Wine prefix named
 * by WINEPREFIX. SourcesWine has the installed Wine tools make a real prefix and skips its test
 * where one of them is missing; SourcesPrefixFiles writes the prefix's files by hand and needs no
 * Wine. Both clear the Windows variables of this process, so that such values can come from the
 * prefix alone, and both keep the program's own hives outside the prefix. The prefix has to be
 * complete, with Wine's server ended, before the program is started.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/CliRunner.h"
#include "e2e/SourcesEnvironment.h"
#include "platform/Environment.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace fyllark {
namespace {

namespace fs = std::filesystem;
using testing::Items;
using Lines = std::vector<std::string>;

#ifndef _WIN32

// KRETSDOK under Wine: a real prefix made by wineboot, KRETSDOK's keys written by Wine's own reg
// (so the registry files are in Wine's format, not ours), and its files in the prefix's drive.
class SourcesWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        const platform::ProcessEnvironment process;
        // A missing tool ends SetUp and skips the test body, but TearDown still runs, perhaps with
        // some of the tools already in m_tools.
        for (const char* tool : {"wine", "wineboot", "wineserver"}) {
            const auto found = platform::FindProgram(tool, process);
            if (!found) {
                GTEST_SKIP() << tool << " is not installed (Debian packages wine and wine64)";
            }
            m_tools[tool] = *found;
        }
        prefix = scratch.Path() / "prefix";
        // Set before the first Wine tool runs, since without it Wine would use the user's default
        // prefix.
        env.Set("WINEPREFIX", platform::PathToUtf8(prefix));
        env.Set("WINEDEBUG", "-all");
        // No Mono or Gecko installer, no window.
        env.Set("WINEDLLOVERRIDES", "mscoree,mshtml=");
        env.Unset("DISPLAY");
        env.Unset("WAYLAND_DISPLAY");
        // What the program should take from the prefix, not from this process.
        for (const char* name : {"windir", "TEMP", "SYSTEMDRIVE", "SystemDrive", "KRETSDOK_USER", "KVIB_DEBUG"}) {
            env.Unset(name);
        }
        env.Set("FYLLARK_REGISTRY_DIR", platform::PathToUtf8(scratch.Path() / "hives"));
        // Creates the prefix folder, which does not exist until now. Filling a new prefix is slow,
        // hence minutes instead of the usual 60 seconds.
        Run("wineboot", {"-i"}, std::chrono::minutes(4));
    }

    void TearDown() override
    {
        // After a skip the prefix path is still empty and so does not exist; the call is then left
        // out, and m_tools.at cannot throw for a missing wineserver.
        if (!m_tools.empty() && fs::exists(prefix)) {
            // Ends the server so that nothing of Wine still uses the prefix when its folder goes.
            // A failure is accepted, as there may be no server left to stop.
            Run("wineserver", {"-k"}, std::chrono::seconds(30), false);
        }
    }

    // Runs one of the tools found by SetUp; another name makes m_tools.at throw. With mustSucceed
    // false neither the outcome nor the exit code is looked at.
    void Run(const std::string& tool, std::vector<std::string> args,
             std::chrono::milliseconds timeout = std::chrono::seconds(60), bool mustSucceed = true)
    {
        platform::ProcessRequest request;
        request.program = m_tools.at(tool);
        request.arguments = std::move(args);
        request.timeout = timeout;
        const platform::ProcessResult result = platform::RunProcess(request);
        if (mustSucceed) {
            ASSERT_EQ(result.outcome, platform::ProcessOutcome::Exited) << tool << ": " << result.error;
            ASSERT_EQ(result.exitCode, 0) << tool << ": " << result.output;
        }
    }

    // A value written as a 32-bit program writes it (KRETSDOK is one).
    void RegAdd(const std::string& key, const std::string& name, const std::string& type, const std::string& data,
                bool machine = true)
    {
        // The last argument, /f, overwrites without asking; a question would leave the tool
        // waiting for an answer.
        std::vector<std::string> args{"reg", "add", key, "/v", name, "/t", type, "/d", data, "/f"};
        if (machine) {
            // Puts a key of HKLM\Software under Wow6432Node, which the test confirms in
            // system.reg. The test passes false for its HKCU key, which is written without the
            // switch.
            args.emplace_back("/reg:32");
        }
        Run("wine", std::move(args));
    }

    fs::path Drive(std::string_view relative) const { return prefix / "drive_c" / relative; }

    void Write(const fs::path& file, std::string_view bytes) const
    {
        fs::create_directories(file.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when Write returns.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // Copies the workbook together with its INI file of the same stem, the pair that makes up a
    // template.
    void Template(const fs::path& folder, const char* stem) const
    {
        fs::create_directories(folder);
        fs::copy_file(testing::SharedFixture(std::string(stem) + ".xlsx"), folder / (std::string(stem) + ".xlsx"));
        fs::copy_file(testing::SharedFixture(std::string(stem) + ".ini"), folder / (std::string(stem) + ".ini"));
    }

    testing::ScopedEnvironment env;
    testing::TempDir scratch;
    fs::path prefix;

private:
    std::map<std::string, fs::path> m_tools;
};

TEST_F(SourcesWine, TheProgramFindsKretsdoksTemplatesAndReportsThroughThePrefix)
{
    RegAdd("HKLM\\Software\\KRETSDOK", "KRDKID", "REG_SZ", "C:\\KRETSDOK\\Export\\");
    RegAdd("HKLM\\Software\\KRETSDOK\\Installation", "RDS", "REG_SZ", "C:\\KRETSDOK\\Mallar\\");
    RegAdd("HKLM\\Software\\KRETSDOK\\Installation", "USER", "REG_SZ", "C:\\KRETSDOK\\Users\\kd\\;");
    // Only the project file is named here. The templates come from the .CFG file beside it, which
    // has the same stem in another case.
    RegAdd("HKCU\\Software\\kretsdok\\general", "KDKB_LASTPROJ_IC", "REG_SZ", "C:\\Projekt\\Anlaggning.pds", false);
    // Wine writes its registry files when the server ends.
    Run("wineserver", {"-w"});
    // Makes sure of the setup before the program is judged: the keys must have been written to the
    // file, and in the 32-bit place. The backslashes are doubled in Wine's file and once more in
    // this literal.
    const std::string system = testing::ReadFileBytes(prefix / "system.reg");
    ASSERT_NE(system.find("[Software\\\\Wow6432Node\\\\KRETSDOK\\\\Installation]"), std::string::npos);

    Write(Drive("windows/KRETSDOK.INI"), "[CURREPORT]\r\nREPORT_ID=FBLTAY\r\nREPORT_FIRST=7\r\n");
    Template(Drive("KRETSDOK/Mallar"), "KABEL");
    // Names are written in another case than the folders have: Wine finds them all the same.
    Write(Drive("KRETSDOK/Users/kd/kretsdok.cfg"), "RDS_DEF(\"c:\\\\kretsdok\\\\ritning\\\\\")\r\n");
    Template(Drive("KRETSDOK/Ritning"), "FBLTAY");
    // SystemDrive is unset in this process, so the program can expand it only with what it knows
    // of the prefix.
    Write(Drive("Projekt/ANLAGGNING.CFG"), "RDS_DEF(\"%SystemDrive%\\\\KRETSDOK\\\\Projektmallar\\\\\")\r\n");
    Template(Drive("KRETSDOK/Projektmallar"), "FBLTAY");
    Write(Drive("KRETSDOK/Export/krdk_report.txt"), "Rapport\r\n");
    // KRETSDOK's temporary folder lies in the temporary folder of the prefix's user.
    fs::path temp;
    // The folder carries the name of the account Wine ran under, which the test cannot know, so it
    // takes the user folder other than Public that has a Temp folder.
    for (const fs::directory_entry& user : fs::directory_iterator(Drive("users"))) {
        if (user.path().filename() != "Public" && fs::is_directory(user.path() / "Temp")) {
            temp = user.path() / "Temp";
        }
    }
    ASSERT_FALSE(temp.empty());
    Write(temp / "KRETSDOK" / "KRETSDOK ic" / "krdk_report.txt", "Rapport\r\n");

    platform::ProcessRequest request;
    request.program = FYLLARK_CLI;
    request.arguments = {"sources"};
    const platform::ProcessResult result = platform::RunProcess(request);
    ASSERT_EQ(result.outcome, platform::ProcessOutcome::Exited);
    EXPECT_EQ(result.exitCode, 0) << result.output;

    const auto local = [](const fs::path& path) { return platform::PathToUtf8(path); };
    EXPECT_EQ(Items(result.output, "wine-prefix"), Lines{local(prefix)});
    EXPECT_EQ(Items(result.output, "report-id"), Lines{"FBLTAY"});
    EXPECT_EQ(Items(result.output, "selected-sheet-number"), Lines{"7"});
    // In order: the folder of the "RDS" value, the one from the user's kretsdok.cfg and the one
    // from the project's .CFG file. They are printed with the case the folders have on disk, so
    // "ritning" in the file becomes "Ritning".
    EXPECT_EQ(Items(result.output, "template-dir"),
              (Lines{local(Drive("KRETSDOK/Mallar")) + "/", local(Drive("KRETSDOK/Ritning")) + "/",
                     local(Drive("KRETSDOK/Projektmallar")) + "/"}));
    EXPECT_EQ(Items(result.output, "report-file"),
              (Lines{local(Drive("KRETSDOK/Export/krdk_report.txt")),
                     local(temp / "KRETSDOK" / "KRETSDOK ic" / "krdk_report.txt")}));
    // FBLTAY lies in both Ritning and Projektmallar; the one named by the project is selected.
    // Mallar holds KABEL alone.
    EXPECT_EQ(Items(result.output, "selected-template-dir"), Lines{local(Drive("KRETSDOK/Projektmallar")) + "/"});
    EXPECT_EQ(Items(result.output, "matched-template"), Lines{"FBLTAY.xlsx"});
    // Nothing of ours went into Wine's files.
    EXPECT_EQ(testing::ReadFileBytes(prefix / "user.reg").find("KVIB"), std::string::npos);
}

// A prefix written by hand, as the files of a damaged or unusual installation can be.
class SourcesPrefixFiles : public ::testing::Test {
protected:
    // Builds the least a test needs: a drive C, a user registry with nothing but its header, and
    // the environment. system.reg is left for each test to write, before it starts the program.
    SourcesPrefixFiles()
    {
        prefix = scratch.Path() / "prefix";
        fs::create_directories(prefix / "dosdevices");
        fs::create_directories(prefix / "drive_c" / "windows");
        // The link maps the drive letter to its folder. Its target is relative to dosdevices,
        // where the link lies, hence the step up.
        fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
        env.Set("WINEPREFIX", platform::PathToUtf8(prefix));
        env.Set("FYLLARK_REGISTRY_DIR", platform::PathToUtf8(scratch.Path() / "hives"));
        for (const char* name : {"windir", "TEMP", "SYSTEMDRIVE", "SystemDrive", "KRETSDOK_USER", "KVIB_DEBUG"}) {
            env.Unset(name);
        }
        Write("user.reg", "WINE REGISTRY Version 2\n#arch=win64\n");
    }

    // Replaces a file that is already there, so a test can put its own user.reg in place of the
    // constructor's.
    void Write(const fs::path& relative, std::string_view bytes) const
    {
        fs::create_directories((prefix / relative).parent_path());
        std::ofstream(prefix / relative, std::ios::binary) << bytes;
    }
    std::string Local(std::string_view relative) const { return platform::PathToUtf8(prefix / relative); }

    testing::ScopedEnvironment env;
    testing::TempDir scratch;
    fs::path prefix;
};

TEST_F(SourcesPrefixFiles, ADamagedRegistryFileIsToldOnceByNameAndTheRunFails)
{
    // The file breaks off inside a value, before the closing quote.
    Write("system.reg", "WINE REGISTRY Version 2\n[Software\\\\Wow6432Node\\\\KRETSDOK] 1\n\"RDS\"=\"C:\\\\Mal");
    const platform::ProcessResult result = testing::RunCli("sources", {});
    ASSERT_EQ(result.outcome, platform::ProcessOutcome::Exited);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const std::string notice = "Wines registerfil " + Local("system.reg") + " är skadad";
    const std::size_t at = result.output.find(notice);
    EXPECT_NE(at, std::string::npos) << result.output;
    // The search goes on just behind the first hit. If there was none, at + 1 wraps round to 0,
    // and the search again finds nothing.
    EXPECT_EQ(result.output.find(notice, at + 1), std::string::npos) << "told twice:\n" << result.output;
}

TEST_F(SourcesPrefixFiles, ThePrefixsEnvironmentNamesTheProjectsTemplates)
{
    // The name in the "RDS" value is written as two UTF-16 halves: D83D and DE00 make U+1F600,
    // which is F0 9F 98 80 in UTF-8, the folder name made below. The "KRDKID" path climbs two
    // levels from the root of C.
    Write("system.reg", "WINE REGISTRY Version 2\n#arch=win64\n\n"
                        "[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment] 1\n"
                        "\"KRETSDOK_USER\"=\"C:\\\\KD\"\n"
                        "\n[Software\\\\Wow6432Node\\\\KRETSDOK\\\\Mapp\\xd83d\\xde00] 1\n"
                        "\"RDS\"=\"C:\\\\Mapp\\xD83D\\xDE00\\\\\"\n"
                        "\"KRDKID\"=\"C:\\\\..\\\\..\\\\Export\"\n");
    // This KRETSDOK_USER differs from the machine's C:\KD, so the folder found shows which of the
    // two was used.
    Write("user.reg",
          "WINE REGISTRY Version 2\n#arch=win64\n\n[Environment] 1\n\"KRETSDOK_USER\"=\"C:\\\\users\\\\kd\"\n"
          "\n[Software\\\\kretsdok\\\\general] 1\n\"KDKB_LASTPROJ_IC\"=\"C:\\\\Proj\\\\a.pds\"\n");
    Write("drive_c/Proj/A.CFG", "RDS_DEF(\"%KRETSDOK_USER%\\\\Mallar\\\\\")\r\n");
    fs::create_directories(prefix / "drive_c" / "users" / "kd" / "Mallar");
    fs::create_directories(prefix / "drive_c" / "Mapp\xF0\x9F\x98\x80");
    Write("drive_c/Export/krdk_report.txt", "Rapport\r\n");
    const platform::ProcessResult result = testing::RunCli("sources", {});
    ASSERT_EQ(result.outcome, platform::ProcessOutcome::Exited);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The user's variable before the machine's; the folder with a character past U+FFFF is found.
    EXPECT_EQ(Items(result.output, "template-dir"),
              (Lines{Local("drive_c/Mapp\xF0\x9F\x98\x80/"), Local("drive_c/users/kd/Mallar/")}));
    // ".." stops at the drive's root.
    EXPECT_EQ(Items(result.output, "report-file"), Lines{Local("drive_c/Export/krdk_report.txt")});
}

#endif

}  // namespace
}  // namespace fyllark
