/*
 * Drives the main form from its outside sources to its boxes: KRETSDOK.INI names the current
 * report, the registry and configuration files name template and report directories, and stored
 * settings say what was used last. A refresh fills the directory boxes, the chosen directory is
 * searched for a workbook named after the report, and that workbook's definition sets the header
 * fields, the page marks and which commands are enabled. The fixture puts those sources in memory
 * or in a temporary folder. Tests set them up first, then refresh or change a box, and read boxes,
 * log lines, messages and the count of preview loads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/MemoryRegistry.h"
#include "platform/Paths.h"
#include "platform/WinePrefix.h"
#include "shell/CommandIds.h"
#include "shell/MainForm.h"
#include "shell/MainFormFixture.h"
#include "shell/RecordingWindowHost.h"
#include "shell/SettingKeys.h"
#include "shell/StartLog.h"
#include "support/FakeClock.h"

namespace fyllark::testing {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;
using shell::SelectionBox;
using Texts = std::vector<std::string>;

// The bytes run blue, green, red from the top: 0xC0FFFF has full red and green with less blue,
// which is yellow, and 0xC0C0FF has full red alone. The template box takes the first on a match
// and the second without one.
constexpr preview::Colorref kLightYellow = 0xC0FFFF;
constexpr preview::Colorref kLightRed = 0xC0C0FF;

// The form with a start log in debug mode, KRETSDOK's keys in the in-memory registry and its
// folders in the temporary folder. Paths are written as local paths: the plain mapping only turns
// "\" into the local separator.
class SourcesTest : public MainFormTest {
protected:
    // The base class already has a form, but the start log has to be among the services a form is
    // built from, so this one replaces it. Registry, dialogs and progress stay those of the base
    // class, and tests can go on using them directly.
    SourcesTest() : log(true, clock, dir.Path() / "log", dir.Path() / "log")
    {
        fs::create_directories(dir.Path() / "log");
        shell::MainFormServices services{
            registry, environment, dialogs, launcher, progress, [] { return std::string(kToday); }, excel, window};
        services.startLog = &log;
        form = std::make_unique<shell::MainForm>(services);
    }

    // A file or folder of the temporary folder, with local separators throughout, as the form
    // builds paths.
    std::string Path(std::string_view relative) const
    {
        return platform::PathToUtf8((dir.Path() / platform::PathFromUtf8(relative)).make_preferred());
    }
    // A folder of the temporary folder, with the local separator after it.
    std::string Folder(std::string_view relative) const
    {
        // Creating a folder that already exists is no error, so a test may call this again for the
        // same name, as the loop over the open dialog's folders does.
        fs::create_directories(dir.Path() / relative);
        return Path(relative) + kSeparator;
    }

    // The separator is a wide character on Windows, hence the cast before it goes into a narrow
    // string.
    static inline const std::string kSeparator{static_cast<char>(fs::path::preferred_separator)};

    void Machine(std::string_view key, std::string_view name, std::string_view value)
    {
        registry.WriteString(RegistryRoot::LocalMachine, key, name, value);
    }

    // The messages of the start log, without date and time.
    Texts LogLines() const
    {
        Texts lines;
        const std::string bytes = ReadFileBytes(dir.Path() / "log" / "Start.log");
        std::size_t start = 0;
        while (start < bytes.size()) {
            // The last line may lack its CR LF. Then end is npos, the substr below runs to the end
            // of the file and the loop stops.
            const std::size_t end = bytes.find("\r\n", start);
            const std::string line = bytes.substr(start, end - start);
            // The text after the first tab is the message. In a line without a tab, find gives
            // npos, and npos + 1 wraps to 0, so the line is kept whole.
            lines.push_back(line.substr(line.find('\t') + 1));
            start = end == std::string::npos ? bytes.size() : end + 2;
        }
        return lines;
    }

    bool Logged(std::string_view text) const
    {
        const Texts lines = LogLines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // A template directory holding the named workbooks (and FBLTAY's and KABEL's definitions
    // when their workbooks are there).
    std::string TemplateDir(std::string_view relative, const Texts& workbooks)
    {
        const std::string folder = Folder(relative);
        for (const std::string& name : workbooks) {
            // The content is no real workbook; the tests built on this folder go by the file name.
            dir.WriteFile(std::string(relative) + "/" + name, "workbook");
        }
        // The definition is copied for an exact "FBLTAY.xlsx" or "KABEL.xlsx" in the list, not for
        // "FBLTAY.xls" or a backup name. copy_file throws when the target exists, so build such a
        // folder once per test.
        for (const char* stem : {"FBLTAY", "KABEL"}) {
            if (std::find(workbooks.begin(), workbooks.end(), std::string(stem) + ".xlsx") != workbooks.end()) {
                fs::copy_file(SharedFixture(std::string(stem) + ".ini"),
                              dir.Path() / relative / (std::string(stem) + ".ini"));
            }
        }
        return folder;
    }

    // A load calls "show" once, before it gives the range, so counting those entries counts loads.
    // A selection that is merely cleared shows no progress and is not counted.
    int PreviewLoads() const
    {
        return static_cast<int>(std::count(progress.calls.begin(), progress.calls.end(), "show"));
    }

    // The clock has to stay above the log: members are initialised in the order of declaration,
    // and the log's constructor is given the clock.
    FakeClock clock;
    shell::StartLog log;
};

// --- The current report -------------------------------------------------------------------------

TEST_F(SourcesTest, CurrentReportGivesTheIdentityAndTheSheetNumbers)
{
    environment.values["windir"] = Folder("windows");
    // The identity's key is in lower case here and in upper case in other tests; both are found.
    dir.WriteFile("windows/KRETSDOK.INI", "[CURREPORT]\r\nreport_id=FBLTAY\r\nREPORT_FIRST=12\r\n");
    form->ReadCurrentReport();
    EXPECT_EQ(form->ReportId(), "FBLTAY");
    // The first sheet is offered as written and then with one more leading zero at a time, up to
    // six digits: "12" gives five entries, the last "000012". The first entry is the one shown.
    EXPECT_EQ(form->cboSheetNo().entries, (Texts{"12", "012", "0012", "00012", "000012"}));
    EXPECT_EQ(form->cboSheetNo().text, "12");

    // A second read without the identity keeps it; without a first sheet the empty one leads.
    dir.WriteFile("windows/KRETSDOK.INI", "[CURREPORT]\r\nOTHER=1\r\n");
    form->ReadCurrentReport();
    EXPECT_EQ(form->ReportId(), "FBLTAY");
    // An empty number is padded by the same rule, from no digit to six zeros, which makes seven
    // entries.
    EXPECT_EQ(form->cboSheetNo().entries, (Texts{"", "0", "00", "000", "0000", "00000", "000000"}));
    EXPECT_EQ(form->cboSheetNo().text, "");

    dir.WriteFile("windows/KRETSDOK.INI", "[CURREPORT]\r\nREPORT_FIRST=1234567\r\n");
    // Seven digits are already beyond the six that the padding goes up to, so no entry is made,
    // and the text of the previous read is emptied too.
    form->ReadCurrentReport();
    EXPECT_TRUE(form->cboSheetNo().entries.empty());
    EXPECT_EQ(form->cboSheetNo().text, "");

    fs::remove(dir.Path() / "windows" / "KRETSDOK.INI");
    // Without the file the identity stays as it was. The lack is noted in the log and not shown to
    // the user.
    form->ReadCurrentReport();
    EXPECT_EQ(form->ReportId(), "FBLTAY");
    EXPECT_EQ(LogLines(), (Texts{"KRETSDOK.INI successfully processed.", "KRETSDOK.INI successfully processed.",
                                 "KRETSDOK.INI successfully processed.", "KRETSDOK.INI not found"}));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SourcesTest, WithoutDebugModeNothingIsLogged)
{
    // This log writes to the same folder as the fixture's log, which is in debug mode. The test
    // must therefore leave the fixture's form alone, or Start.log would appear for another reason.
    const shell::StartLog quiet(false, clock, dir.Path() / "log", dir.Path() / "log");
    shell::MainFormServices services{registry, environment, dialogs, launcher, progress, {}, excel, window};
    services.startLog = &quiet;
    shell::MainForm plain(services);
    plain.ReadCurrentReport();
    plain.RefreshFiles();
    EXPECT_FALSE(fs::exists(dir.Path() / "log" / "Start.log"));
}

// --- Template directories ------------------------------------------------------------------------

TEST_F(SourcesTest, TemplateDirectoriesComeFromTheRegistryTheUsersAndTheLastProject)
{
    // "RDS" in two subkeys in two letter cases is listed once; "rds" is not KRETSDOK's name.
    Machine("Software\\KRETSDOK\\A", "RDS", Path("Mallar") + "\\");
    Machine("Software\\KRETSDOK\\B", "RDS", Path("MALLAR") + "\\");
    Machine("Software\\KRETSDOK\\C", "rds", Path("lower"));
    Machine("Software\\KRETSDOK\\D", "RDS", Path("missing"));

    // Two user directories and a trailing ";": the second is written without its final
    // separator, so its file lies beside it.
    const std::string userA = Folder("users/a");
    // Two definitions in one file give one directory, and it is the later: "first" does not turn
    // up in the list.
    dir.WriteFile("users/a/kretsdok.cfg", "RDS_DEF(\"first\")\r\nRDS_DEF(\"" + Path("second") + "\")\r\n");
    Folder("users/b");
    // The file's text ends in two backslashes, yet the entry below has one separator. The
    // directory from "users/a" is written with none and gets one, so both end alike.
    dir.WriteFile("users/bkretsdok.cfg", "RDS_DEF(\"" + Path("beside") + "\\\\\")\r\n");
    Machine("Software\\KRETSDOK", "USER", userA + ";" + Path("users/b") + ";");

    // The project's name lacks ".PDS": its own file, upper-cased, is read; the variable is
    // written in mixed case.
    Folder("proj");
    dir.WriteFile("proj/Projekt", "X=1\r\nRDS_DEF(\"%SystemDrive%/projmallar\")\r\n");
    Folder("projmallar");
    // The variable is stored in capitals and used as "%SystemDrive%", so the lookup must not
    // depend on letter case.
    environment.values["SYSTEMDRIVE"] = platform::PathToUtf8(dir.Path());
    registry.WriteString(RegistryRoot::CurrentUser, "Software\\kretsdok\\general", "KDKB_LASTPROJ_IC",
                         Path("proj") + "\\Projekt");

    form->RefreshFiles();
    // The order is registry, user files, last project. Being listed does not depend on being
    // there: "missing" was never created. Entries from the registry and the project keep their
    // ending as written, so "missing" and "projmallar" have no separator, and a comparison with
    // these texts has to allow for both forms.
    EXPECT_EQ(form->cboRdsDir().entries,
              (Texts{Path("Mallar") + kSeparator, Path("missing"), Path("second") + kSeparator,
                     Path("beside") + kSeparator, Path("projmallar")}));
    const Texts lines = LogLines();
    // The fifth line names a bare "kretsdok.cfg": the ";" at the end of USER leaves an empty third
    // directory, and the file name is appended to nothing.
    const Texts expectedStart{"RefreshFiles:Fetching RDS-dirs from registry",
                              "Fetching USER-dirs from registry",
                              "Fetching RDS-dir from " + userA + "kretsdok.cfg",
                              "Fetching RDS-dir from " + Path("users/b") + "kretsdok.cfg",
                              "Fetching RDS-dir from kretsdok.cfg",
                              "Fetching last used RDS-dir",
                              "Refreshing RDS",
                              "Fetching KRDKID-dirs from registry",
                              "Fetching last used KRDKID-dir"};
    EXPECT_EQ(lines, expectedStart);
    // Nothing was used before, so the last directory is selected.
    EXPECT_EQ(form->cboRdsDir().text, Path("projmallar"));
}

TEST_F(SourcesTest, TheLastUsedDirectoryIsRestoredOnlyWhileItExists)
{
    const std::string mallar = TemplateDir("mallar", {"FBLTAY.xlsx"});
    const std::string other = TemplateDir("other", {"KABEL.xlsx"});
    Machine("Software\\KRETSDOK", "RDS", mallar);
    form->SetReportId("FBLTAY");

    // This directory is not named in the registry, so it can reach the box through the setting
    // alone.
    Setting(shell::settings::kLastRdsDir, other);
    form->RefreshFiles();
    EXPECT_EQ(form->cboRdsDir().text, other);
    EXPECT_EQ(form->cboRdsFile().entries, Texts{"KABEL.xlsx"});

    // A directory shown when the refresh starts stays, though it is not in the list.
    form->SetBoxText(SelectionBox::RdsDir, mallar);
    // Written after the box is set, so that the stored directory and the shown one differ when the
    // refresh starts. Both exist, and the shown one wins.
    Setting(shell::settings::kLastRdsDir, other);
    form->RefreshFiles();
    EXPECT_EQ(form->cboRdsDir().entries, Texts{mallar});
    EXPECT_EQ(form->cboRdsDir().text, mallar);

    // A stale one: the list stays, nothing is shown and the template box is left as it was.
    Setting(shell::settings::kLastRdsDir, Path("gone"));
    // The stored directory is checked even while another is shown: "mallar" was in the box and
    // exists, but the box still ends up empty. The template box keeps the workbook from the
    // refresh before.
    form->RefreshFiles();
    EXPECT_EQ(form->cboRdsDir().entries, Texts{mallar});
    EXPECT_EQ(form->cboRdsDir().text, "");
    EXPECT_EQ(form->cboRdsFile().entries, Texts{"FBLTAY.xlsx"});
    EXPECT_EQ(form->cboRdsFile().text, "FBLTAY.xlsx");
}

#ifndef _WIN32
TEST_F(SourcesTest, WindowsPathsOfAWinePrefixLeadIntoItsDrive)
{
    const fs::path prefix = dir.Path() / "prefix";
    fs::create_directories(prefix / "dosdevices");
    // The link target is relative to "dosdevices", so it leads to the "drive_c" beside it. It may
    // be made before that folder exists.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    fs::create_directories(prefix / "drive_c" / "KRETSDOK" / "Mallar");
    dir.WriteFile("prefix/drive_c/KRETSDOK/Mallar/FBLTAY.xlsx", "workbook");
    dir.WriteFile("prefix/drive_c/KRETSDOK/Export/krdk_report.txt", "Rapport\r\n");
    dir.WriteFile("prefix/drive_c/windows/KRETSDOK.INI", "[CURREPORT]\r\nREPORT_ID=FBLTAY\r\n");
    const platform::WinePrefixPaths paths(prefix);
    const platform::MemoryRegistry prefixRegistry;  // the prefix's own environment: none
    const platform::WinePrefixEnvironment wineEnvironment(environment, prefixRegistry, paths);
    // The registry's spelling differs in case from the folders on disk. The form has to find the
    // real ones and show their spelling: "C:\kretsdok\mallar\" becomes "KRETSDOK/Mallar/" below
    // "drive_c".
    Machine("Software\\KRETSDOK", "RDS", "C:\\kretsdok\\mallar\\");
    Machine("Software\\KRETSDOK", "KRDKID", "C:\\KRETSDOK\\EXPORT");
    shell::MainFormServices services{registry, wineEnvironment, dialogs, launcher, progress, {}, excel, window};
    services.cadPaths = &paths;
    shell::MainForm wine(services);
    // The test is about paths, so the report that the refresh selects need not be loaded.
    wine.SetSuppressPreview(true);
    // No test value is set for "windir" here; the INI file is found in the prefix's own "windows"
    // folder.
    wine.ReadCurrentReport();
    wine.RefreshFiles();
    const std::string drive = platform::PathToUtf8(prefix / "drive_c");
    EXPECT_EQ(wine.ReportId(), "FBLTAY");
    EXPECT_EQ(wine.cboRdsDir().entries, Texts{drive + "/KRETSDOK/Mallar/"});
    EXPECT_EQ(wine.cboRdsFile().text, "FBLTAY.xlsx");
    EXPECT_EQ(wine.FileXls().directory, drive + "/KRETSDOK/Mallar/");
    EXPECT_EQ(wine.cboKrdkDump().entries, Texts{drive + "/KRETSDOK/Export/krdk_report.txt"});
}
#endif

// --- Report files --------------------------------------------------------------------------------

TEST_F(SourcesTest, ReportFilesComeFromTheExportDirectoriesAndTheTemporaryFolder)
{
    dir.WriteFile("exp1/krdk_report.txt", "a\r\n");
    dir.WriteFile("exp2/krdk_report.txt", "b\r\n");
    Folder("empty");
    Machine("Software\\KRETSDOK\\One", "KRDKID", Path("exp1"));
    Machine("Software\\KRETSDOK\\Three", "KRDKID", Path("empty"));
    Machine("Software\\KRETSDOK\\Two", "KRDKID", Path("exp2") + "\\");
    form->RefreshFiles();
    // A directory counts when it holds a "krdk_report.txt", so "empty" adds nothing. The entries
    // follow the subkeys One, Three, Two, and the ending with or without a separator makes no
    // difference to the path.
    EXPECT_EQ(form->cboKrdkDump().entries, (Texts{Path("exp1/krdk_report.txt"), Path("exp2/krdk_report.txt")}));
    // Nothing used before: the last one, and it is stored at once.
    EXPECT_EQ(form->cboKrdkDump().text, Path("exp2/krdk_report.txt"));
    EXPECT_EQ(form->Settings().ReadSetting(shell::settings::kLastKrdkDmp, "-"), Path("exp2/krdk_report.txt"));

    // The temporary folder's report is listed after those from the registry. Being last would also
    // make it the choice if nothing had been used before, so the next setting names "exp1" to show
    // that the stored file takes precedence.
    environment.values["TEMP"] = platform::PathToUtf8(dir.Path());
    dir.WriteFile("KRETSDOK/KRETSDOK ic/krdk_report.txt", "c\r\n");
    Setting(shell::settings::kLastKrdkDmp, Path("exp1/krdk_report.txt"));
    form->RefreshFiles();
    EXPECT_EQ(form->cboKrdkDump().entries.back(), Path("KRETSDOK/KRETSDOK ic/krdk_report.txt"));
    EXPECT_EQ(form->cboKrdkDump().text, Path("exp1/krdk_report.txt"));

    Setting(shell::settings::kLastKrdkDmp, Path("exp1/gone.txt"));
    form->RefreshFiles();
    // As with directories, a stored file that has gone leaves the list filled but selects nothing,
    // rather than falling back on the last entry.
    EXPECT_EQ(form->cboKrdkDump().entries.size(), 3u);
    EXPECT_EQ(form->cboKrdkDump().text, "");
}

// --- Template selection --------------------------------------------------------------------------

TEST_F(SourcesTest, TheWorkbookNamedAfterTheReportIsSelected)
{
    const std::string mallar =
        TemplateDir("mallar", {"FBLTAY.xls", "FBLTAY.xlsx", "Old.FBLTAY.xls", "fbltay-old.xlsm"});
    // The identity is in lower case and the workbooks are in capitals, so the match must ignore
    // case. It must also cover the whole stem: "fbltay-old" and "Old.FBLTAY" both contain the name
    // and are not chosen.
    form->SetReportId("fbltay");
    form->SetBoxText(SelectionBox::RdsDir, mallar);
    // Sorting ignores case: "-" comes before ".", which puts "fbltay-old.xlsm" first. By plain
    // byte order the capital "F" would have put it after both FBLTAY workbooks.
    EXPECT_EQ(form->FileXls().entries, (Texts{"fbltay-old.xlsm", "FBLTAY.xls", "FBLTAY.xlsx", "Old.FBLTAY.xls"}));
    EXPECT_EQ(form->FileIni().entries, Texts{"FBLTAY.ini"});
    EXPECT_EQ(form->cboRdsFile().entries, form->FileXls().entries);
    EXPECT_EQ(form->cboRdsFile().text, "FBLTAY.xlsx");
    EXPECT_EQ(form->cboRdsFile().background, kLightYellow);
    EXPECT_FALSE(form->lblErr().visible);
    EXPECT_EQ(form->Definition().iniPath, Path("mallar/FBLTAY.ini"));
    // Picked by hand, the directory shows the matched template's fields at once.
    EXPECT_EQ(form->HeaderSlots()[0].caption, "Projekt");
    // The template defines seven fields, so slot 6 is the last in use and slot 7 stays out of use.
    EXPECT_TRUE(form->HeaderSlots()[6].enabled);
    EXPECT_FALSE(form->HeaderSlots()[7].enabled);
}

TEST_F(SourcesTest, AFailedMatchIsShownInRedWithTheReportsIdentity)
{
    const std::string mallar = TemplateDir("mallar", {"KABEL.xlsx"});
    const std::string none = TemplateDir("none", {});
    form->SetReportId("FBLTAY");
    form->SetBoxText(SelectionBox::RdsDir, mallar);
    EXPECT_EQ(form->cboRdsFile().entries, Texts{"KABEL.xlsx"});
    EXPECT_EQ(form->cboRdsFile().text, "");
    EXPECT_EQ(form->cboRdsFile().background, kLightRed);
    // The list is still filled, so the user can pick a workbook by hand in spite of the failed
    // match.
    EXPECT_TRUE(form->lblErr().visible);
    EXPECT_EQ(form->lblErr().caption, "Ingen mall matchar senaste rapport. (FBLTAY)");

    // Without workbooks the box empties and turns red; the message is left as it is.
    form->SetReportId("OTHER");
    form->SetBoxText(SelectionBox::RdsDir, none);
    EXPECT_TRUE(form->cboRdsFile().entries.empty());
    EXPECT_EQ(form->cboRdsFile().background, kLightRed);
    // The identity is "OTHER" by now, but no match was tried in a folder without workbooks, and so
    // the old text still names FBLTAY.
    EXPECT_EQ(form->lblErr().caption, "Ingen mall matchar senaste rapport. (FBLTAY)");

    // An empty identity matches a workbook named ".xls" only; otherwise the message ends in "()".
    form->SetReportId("");
    form->SetBoxText(SelectionBox::RdsDir, mallar);
    EXPECT_EQ(form->lblErr().caption, "Ingen mall matchar senaste rapport. ()");
    dir.WriteFile("mallar/.xls", "");
    // The text is the same as before, but setting it searches the directory again, and that is how
    // the new file is found. An empty identity and ".xls" make up its whole name.
    form->SetBoxText(SelectionBox::RdsDir, mallar);
    EXPECT_EQ(form->cboRdsFile().text, ".xls");
    EXPECT_FALSE(form->lblErr().visible);
}

TEST_F(SourcesTest, NoMatchClearsThePreviousTemplatesCaptionsAndMarks)
{
    const std::string mallar = TemplateDir("mallar", {"KABEL.xlsx"});
    const std::string none = TemplateDir("none", {});
    fs::copy_file(SharedFixture("export_small.txt"), dir.Path() / "krdk_report.txt");
    // The report is loaded first because captions and marks need columns and rows to show on.
    form->SetBoxText(SelectionBox::KrdkDump, Path("krdk_report.txt"));
    const preview::PreviewTable& table = form->fgPreView();
    // The two rounds reach "no template" by different ways: in "mallar" there are workbooks and
    // none fits, in "none" there is nothing to compare. Each round first matches KABEL again, so
    // that there is something to clear.
    for (const std::string& next : {mallar, none}) {
        SCOPED_TRACE(next);
        form->SetReportId("KABEL");
        form->SetBoxText(SelectionBox::RdsDir, mallar);
        ASSERT_EQ(form->cboRdsFile().text, "KABEL.xlsx");
        // These two checks make sure that column 5 really has a caption and a mark. Without them
        // the checks for their absence could pass on a table that never had any.
        ASSERT_EQ(table.Text(0, 5), "! ");
        ASSERT_EQ(table.Background(2, 5), preview::MarkedColumnColor);
        // The next report has no template here, or the next directory none at all.
        form->SetReportId("FBLTAY");
        form->SetBoxText(SelectionBox::RdsDir, next);
        ASSERT_EQ(form->cboRdsFile().text, "");
        for (int col = 0; col < table.ColCount(); ++col) {
            EXPECT_EQ(table.Text(0, col), "") << col;
        }
        EXPECT_NE(table.Background(2, 5), preview::MarkedColumnColor);
    }
}

TEST_F(SourcesTest, TypingADirectoryLeavesTheTemplateBoxUntilItExists)
{
    const std::string mallar = TemplateDir("mallar", {"FBLTAY.xlsx"});
    const std::string other = TemplateDir("other", {"KABEL.xlsx"});
    form->SetReportId("KABEL");
    form->SetBoxText(SelectionBox::RdsDir, other);
    ASSERT_EQ(form->cboRdsFile().text, "KABEL.xlsx");
    std::string typed;
    // The path is entered one character at a time, as an edit box would report it. Some
    // beginnings, such as the root and the temporary folder, are directories themselves and may
    // change the list, so the comparison covers just those that are not.
    for (const char c : mallar) {
        typed += c;
        const Texts before = form->cboRdsFile().entries;
        form->SetBoxText(SelectionBox::RdsDir, typed);
        std::error_code ec;
        if (!fs::is_directory(typed, ec)) {
            ASSERT_EQ(form->cboRdsFile().entries, before) << typed;
        }
    }
    // The full path is searched and its workbook listed, but the identity is still KABEL, so the
    // box is red.
    EXPECT_EQ(form->cboRdsFile().entries, Texts{"FBLTAY.xlsx"});
    EXPECT_EQ(form->cboRdsFile().background, kLightRed);
}

TEST_F(SourcesTest, SingleSheetFollowsTheTemplatesPageLength)
{
    const std::string mallar = TemplateDir("mallar", {"FBLTAY.xlsx", "KABEL.xlsx"});
    fs::copy_file(SharedFixture("export_small.txt"), dir.Path() / "krdk_report.txt");
    form->SetBoxText(SelectionBox::KrdkDump, Path("krdk_report.txt"));
    form->SetBoxText(SelectionBox::RdsDir, mallar);
    form->SetBoxText(SelectionBox::RdsFile, "KABEL.xlsx");
    // A page length that follows the data rules out the single sheet command; the fixed length of
    // the FBLTAY template allows it again.
    EXPECT_TRUE(form->Definition().dynamicLength);
    EXPECT_FALSE(form->Command(shell::commands::kSingleSheet).enabled);
    form->SetBoxText(SelectionBox::RdsFile, "FBLTAY.xlsx");
    EXPECT_FALSE(form->Definition().dynamicLength);
    EXPECT_TRUE(form->Command(shell::commands::kSingleSheet).enabled);
}

// --- What the user typed ---------------------------------------------------------------------------

// The header slots as the view shows them: "caption=text" for a slot in use, "-" for one out of
// use that shows nothing.
Texts ShownFields(const shell::MainForm& form)
{
    Texts shown;
    for (const templates::HeaderSlot& slot : form.HeaderSlots()) {
        // A slot out of use that still holds a caption or text is spelled out, so leftovers of an
        // earlier template make a comparison fail instead of passing for an empty slot.
        shown.push_back(slot.enabled                                ? slot.caption + "=" + slot.text
                        : slot.caption.empty() && slot.text.empty() ? "-"
                                                                    : "out of use: " + slot.caption + slot.text);
    }
    // Unused slots at the end are dropped, so an empty result means that no field is in use. A "-"
    // between used slots stays and keeps the positions right.
    while (!shown.empty() && shown.back() == "-") {
        shown.pop_back();
    }
    return shown;
}

TEST_F(SourcesTest, TypedHeaderTextsAreKeptByLabelAcrossTemplateChanges)
{
    const std::string mallar = TemplateDir("mallar", {"FBLTAY.xlsx", "KABEL.xlsx"});
    const std::string empty = TemplateDir("tom", {});
    const std::string today(kToday);
    form->SetReportId("FBLTAY");
    form->SetBoxText(SelectionBox::RdsDir, mallar);
    ASSERT_EQ(ShownFields(*form),
              (Texts{"Projekt=Ställverk Norra", "Anläggning=Kraftstation Älvsby", "Ritningsnummer=E-1012-301",
                     "Konstruktör=ÅÖB", "Granskad=", "Datum=" + today, "Rev=A"}));
    // Three kinds of edit are covered: a default replaced, an empty field filled and a default
    // emptied.
    form->SetFieldText(0, "Typat");
    form->SetFieldText(4, "GR");
    form->SetFieldText(6, "");  // emptied: the default does not come back either
    const Texts typed{"Projekt=Typat",
                      "Anläggning=Kraftstation Älvsby",
                      "Ritningsnummer=E-1012-301",
                      "Konstruktör=ÅÖB",
                      "Granskad=GR",
                      "Datum=" + today,
                      "Rev="};
    ASSERT_EQ(ShownFields(*form), typed);

    // The steps build on each other, and each starts from the state the last one left. Texts have
    // to survive both a stretch without any fields and a template that lacks their label:
    // "Granskad=GR" is not in KABEL but returns with FBLTAY.
    const struct {
        const char* step;
        std::function<void()> change;
        Texts shown;
    } steps[] = {
        // Arrow keys or a pick in the directory box: one change each.
        {"a directory without templates", [&] { form->SetBoxText(SelectionBox::RdsDir, empty); }, {}},
        {"back to the first", [&] { form->SetBoxText(SelectionBox::RdsDir, mallar); }, typed},
        {"typed character by character",
         [&] {
             std::string text;
             // On the way to the full path the box holds directories that do not exist or have no
             // template. These partial texts must not wipe what was typed.
             for (const char c : mallar) {
                 text += c;
                 form->SetBoxText(SelectionBox::RdsDir, text);
             }
         },
         typed},
        {"the other template, sharing three labels",
         [&] { form->SetBoxText(SelectionBox::RdsFile, "KABEL.xlsx"); },
         {"Projekt=Typat", "Datum=" + today, "Rev="}},
        {"the first template again", [&] { form->SetBoxText(SelectionBox::RdsFile, "FBLTAY.xlsx"); }, typed},
        {"the same template again", [&] { form->SetBoxText(SelectionBox::RdsFile, "FBLTAY.xlsx"); }, typed},
        {"its definition read again", [&] { form->LoadTemplateDefinition(); }, typed},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(ShownFields(*form), step.shown) << step.step;
    }

    // Typed in the other template, kept for the first one's field of that label.
    form->SetBoxText(SelectionBox::RdsFile, "KABEL.xlsx");
    // Field 1 of KABEL is "Datum", and a "." there turns into today's date when the focus leaves
    // it. In FBLTAY the same label is slot 5. If the "." itself had been kept, that slot would
    // show it in place of the date.
    form->SetFieldText(1, ".");
    form->FieldFocusLost(1);
    form->SetBoxText(SelectionBox::RdsFile, "FBLTAY.xlsx");
    EXPECT_EQ(form->HeaderSlots()[5].text, today);
    EXPECT_EQ(form->HeaderSlots()[0].text, "Typat");
}

TEST_F(SourcesTest, GeneratingIsOffWhileTheHeaderFieldsAreWithdrawn)
{
    const std::string mallar = TemplateDir("mallar", {"FBLTAY.xlsx", "KABEL.xlsx"});
    const std::string other = TemplateDir("andra", {"KABEL.xlsx"});
    const std::string empty = TemplateDir("tom", {});
    form->SetReportId("FBLTAY");
    form->SetBoxText(SelectionBox::RdsDir, mallar);
    // In the report view a template change keeps it off until the header view is shown.
    EXPECT_FALSE(form->Command(shell::commands::kGenerateWorkbook).enabled);
    // Showing the header view is what first turns the command on. The steps below then start from
    // an enabled command, so an expected "false" means that the step turned it off or left it off.
    form->ExecuteCommand(shell::commands::kShowFieldsView);
    ASSERT_TRUE(form->Command(shell::commands::kGenerateWorkbook).enabled);

    // Showing the header view enables the command when there are fields. Switching away and back
    // while there are none must not enable it, so this is run in both states.
    auto views = [&] {
        form->ExecuteCommand(shell::commands::kShowReportView);
        form->ExecuteCommand(shell::commands::kShowFieldsView);
    };
    // The order matters: the switch of views and the missing directory come while the fields are
    // already gone, and neither may bring the command back. Later "andra" holds a workbook that
    // does not fit the report, and picking it by hand is enough to restore both fields and
    // command.
    const struct {
        const char* step;
        std::function<void()> change;
        bool generate;
    } steps[] = {
        {"a directory without templates", [&] { form->SetBoxText(SelectionBox::RdsDir, empty); }, false},
        {"the views switched", views, false},
        {"a directory that does not exist", [&] { form->SetBoxText(SelectionBox::RdsDir, mallar + "x"); }, false},
        {"a directory with the matching template", [&] { form->SetBoxText(SelectionBox::RdsDir, mallar); }, true},
        {"another template picked", [&] { form->SetBoxText(SelectionBox::RdsFile, "KABEL.xlsx"); }, true},
        {"the same picked again", [&] { form->SetBoxText(SelectionBox::RdsFile, "KABEL.xlsx"); }, true},
        {"a directory without a match", [&] { form->SetBoxText(SelectionBox::RdsDir, other); }, false},
        {"a template picked there", [&] { form->SetBoxText(SelectionBox::RdsFile, "KABEL.xlsx"); }, true},
        {"the views switched again", views, true},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(form->Command(shell::commands::kGenerateWorkbook).enabled, step.generate) << step.step;
        // Off exactly while no field is there to fill.
        EXPECT_EQ(ShownFields(*form).empty(), !step.generate) << step.step;
    }
}

// --- Choosing a report file ----------------------------------------------------------------------

TEST_F(SourcesTest, ChoosingAReportFile)
{
    // The ending is in capitals, so the check for ".txt" has to ignore case.
    const fs::path report = dir.Path() / "exp" / "RAPPORT.TXT";
    fs::create_directories(report.parent_path());
    fs::copy_file(SharedFixture("export_small.txt"), report);
    // No report is selected yet, so the stored folder decides where the first dialog starts.
    Setting(shell::settings::kDumpPath, Folder("start"));

    dialogs.ChooseFile(platform::PathToUtf8(report));
    form->ChooseTextFile();
    ASSERT_EQ(dialogs.openFileRequests.size(), 1u);
    EXPECT_EQ(dialogs.openFileRequests[0],
              (platform::OpenFileRequest{"Välj textfil", "(Textfil *.txt)|*.txt", Folder("start"), "", 0x89802}));
    EXPECT_EQ(form->cboKrdkDump().text, platform::PathToUtf8(report));
    // The choice is stored twice: the folder, with its separator, for the next dialog, and the
    // whole path for the next refresh.
    EXPECT_EQ(form->Settings().ReadSetting(shell::settings::kDumpPath, "-"), Path("exp") + kSeparator);
    EXPECT_EQ(form->Settings().ReadSetting(shell::settings::kLastKrdkDmp, "-"), platform::PathToUtf8(report));
    EXPECT_EQ(PreviewLoads(), 1);
    EXPECT_GT(form->fgPreView().RowCount(), 1);

    // Another ending changes nothing.
    dialogs.ChooseFile(Path("exp/report.csv"));
    // The dialog's answer is checked again after the filter, since a user can type another name
    // there. The selected report stays as it was.
    form->ChooseTextFile();
    EXPECT_EQ(form->cboKrdkDump().text, platform::PathToUtf8(report));

    // Closed without a choice: see CancellingTheFileDialogKeepsThePreviewAsItWas.
    dialogs.ChooseFile(std::nullopt);
    form->ChooseTextFile();
    EXPECT_EQ(form->cboKrdkDump().text, platform::PathToUtf8(report));
    // The dialog now starts in "exp", the folder of the report chosen above, and no longer in
    // "start".
    EXPECT_EQ(dialogs.openFileRequests.back().initialDirectory, Path("exp") + kSeparator);
}

// One problem, one message: a template without its definition is named once for each thing the
// user does, however often the steps of that action read the definition.
TEST_F(SourcesTest, ATemplateWithoutItsDefinitionIsReportedOncePerAction)
{
    const std::string mallar = Folder("mallar");
    dir.WriteFile("mallar/FBLTAY.xlsx", "workbook");
    // A definition is in the folder, but for another workbook. It must not stand in for the
    // missing one of FBLTAY.
    dir.WriteFile("mallar/KABEL.ini", "[Common]\r\nA=A1\r\n");
    Machine("Software\\KRETSDOK", "RDS", mallar);
    fs::create_directories(dir.Path() / "exp");
    fs::copy_file(SharedFixture("export_small.txt"), dir.Path() / "exp" / "krdk_report.txt");
    Machine("Software\\KRETSDOK", "KRDKID", Path("exp"));
    environment.values["windir"] = Folder("windows");
    dir.WriteFile("windows/KRETSDOK.INI", "[CURREPORT]\r\nREPORT_ID=FBLTAY\r\n");
    RecordingWindowHost host;
    form->AttachWindow(host, log, dir.Path() / "Init.reg");
    const platform::Message expected{"Excel-rapportmallen saknar nödvändig tillhörande INI-fil\r" + mallar +
                                         "FBLTAY.xlsx",
                                     platform::MessageIcon::Information, platform::MessageButtons::Ok, "Fel"};

    const struct {
        const char* action;
        std::function<void()> run;
        bool readsDefinition;
    } actions[] = {
        {"start", [&] { form->Load(); }, true},
        {"refresh", [&] { form->ExecuteCommand(shell::commands::kRefreshReport); }, true},
        {"directory picked", [&] { form->SetBoxText(SelectionBox::RdsDir, mallar); }, true},
        {"template picked", [&] { form->SetBoxText(SelectionBox::RdsFile, "FBLTAY.xlsx"); }, true},
        // The preview's page marks need the definition, but its lack has been told.
        {"report picked", [&] { form->SetBoxText(SelectionBox::KrdkDump, Path("exp/krdk_report.txt")); }, false},
    };
    for (const auto& a : actions) {
        // Cleared for each action, so a message left from the one before cannot hide a second or a
        // missing one.
        dialogs.messages.clear();
        a.run();
        // Comparing the whole list checks the number as well as the text: a definition read twice
        // in one action would show here as two equal entries.
        EXPECT_EQ(dialogs.Texts(), a.readsDefinition ? Texts{expected.text} : Texts{}) << a.action;
        if (!dialogs.messages.empty()) {
            EXPECT_EQ(dialogs.messages.front(), expected) << a.action;
        }
    }
    EXPECT_EQ(form->cboRdsFile().text, "FBLTAY.xlsx");
    EXPECT_GT(form->fgPreView().RowCount(), 1);
}

// The open dialog starts beside the current report, else in the stored folder, and never in the
// program's own folder: with neither it leaves the folder to the dialog.
TEST_F(SourcesTest, TheOpenDialogStartsInTheCurrentReportsFolder)
{
    const struct {
        const char* report;  // the current report, "" for none
        const char* stored;  // "DumpPath", "" for none
        const char* expected;
    } cases[] = {
        {"exp/krdk_report.txt", "start", "exp"}, {"", "start", "start"}, {"gone/krdk_report.txt", "start", "start"},
        {"exp/krdk_report.txt", "", "exp"},      {"", "", ""},           {"", "gone", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.report) + " / " + c.stored);
        // The folder "gone" is never made. A report or a stored folder there therefore has to be
        // passed over: "gone" with "start" gives "start", and "gone" alone gives no folder.
        Folder("exp");
        Folder("start");
        SetBoxQuietly(SelectionBox::KrdkDump, *c.report != '\0' ? Path(c.report) : "");
        Setting(shell::settings::kDumpPath, *c.stored != '\0' ? Path(c.stored) + kSeparator : "");
        // Cancelling is enough, since the request is recorded when the dialog opens. It also keeps
        // the report and the stored folder as the case set them.
        dialogs.ChooseFile(std::nullopt);
        form->ChooseTextFile();
        ASSERT_FALSE(dialogs.openFileRequests.empty());
        EXPECT_EQ(dialogs.openFileRequests.back().initialDirectory,
                  *c.expected != '\0' ? Path(c.expected) + kSeparator : "");
    }
}

// --- Refresh -------------------------------------------------------------------------------------

TEST_F(SourcesTest, ARefreshLoadsThePreviewOnceWithTheNewReport)
{
    const std::string mallar = TemplateDir("mallar", {"FBLTAY.xlsx", "KABEL.xlsx"});
    Machine("Software\\KRETSDOK", "RDS", mallar);
    fs::create_directories(dir.Path() / "exp");
    fs::copy_file(SharedFixture("export_small.txt"), dir.Path() / "exp" / "krdk_report.txt");
    Machine("Software\\KRETSDOK", "KRDKID", Path("exp"));
    environment.values["windir"] = Folder("windows");
    dir.WriteFile("windows/KRETSDOK.INI", "[CURREPORT]\r\nREPORT_ID=KABEL\r\nREPORT_FIRST=3\r\n");

    // The refresh changes the directory, the template and the report file, and each of these alone
    // could call for a preview. One load must cover them, made after the identity is known.
    form->RefreshReport();
    EXPECT_EQ(PreviewLoads(), 1);
    EXPECT_EQ(form->ReportId(), "KABEL");
    EXPECT_EQ(form->cboRdsFile().text, "KABEL.xlsx");
    EXPECT_EQ(form->cboKrdkDump().text, Path("exp/krdk_report.txt"));
    EXPECT_EQ(form->cboSheetNo().text, "3");
    // Were previews still suppressed after the refresh, later changes of the report box would
    // leave the table as it is.
    EXPECT_FALSE(form->SuppressPreview());
    EXPECT_GT(form->fgPreView().RowCount(), 1);

    // The next report names the other template: matched in the same single load.
    dir.WriteFile("windows/KRETSDOK.INI", "[CURREPORT]\r\nREPORT_ID=FBLTAY\r\n");
    // The report's path is the same as before, yet the file has to be loaded again, since its
    // content may be new.
    form->RefreshReport();
    EXPECT_EQ(PreviewLoads(), 2);
    EXPECT_EQ(form->cboRdsFile().text, "FBLTAY.xlsx");
    EXPECT_TRUE(form->Command(shell::commands::kSingleSheet).enabled);
    EXPECT_TRUE(dialogs.messages.empty());
}

// A registry that fails: each collection's failure is shown, and the refresh goes on.
class FailingRegistry final : public platform::MemoryRegistry {
public:
    // Only enumeration below the local machine fails. Values of the current user are still read,
    // so stored settings go on working while the directory searches break.
    std::vector<platform::RegistryValue> EnumerateValues(RegistryRoot root, std::string_view keyPath) const override
    {
        if (root == RegistryRoot::LocalMachine) {
            throw std::runtime_error("the registry broke");
        }
        return MemoryRegistry::EnumerateValues(root, keyPath);
    }
};

TEST_F(SourcesTest, AFailingStepIsShownAndTheRefreshGoesOn)
{
    FailingRegistry failing;
    shell::MainFormServices services{failing, environment, dialogs, launcher, progress, {}, excel, window};
    shell::MainForm broken(services);
    environment.values["TEMP"] = platform::PathToUtf8(dir.Path());
    dir.WriteFile("KRETSDOK/KRETSDOK ic/krdk_report.txt", "c\r\n");
    broken.RefreshFiles();
    // One message for each search of the registry: template directories, user directories and
    // report directories. A failure that ended the refresh would leave one message, and one that
    // was swallowed would leave none.
    ASSERT_EQ(dialogs.messages.size(), 3u);
    for (const platform::Message& message : dialogs.messages) {
        EXPECT_EQ(message,
                  (platform::Message{"51 - Internt fel: the registry broke", platform::MessageIcon::Exclamation,
                                     platform::MessageButtons::Ok, "Fel"}));
    }
    // The temporary folder does not depend on the registry, so its report is found and selected
    // after the last failure.
    EXPECT_EQ(broken.cboKrdkDump().text, Path("KRETSDOK/KRETSDOK ic/krdk_report.txt"));
}

// A registry with something to tell of itself, as a damaged file of a Wine prefix has.
class TellingRegistry final : public platform::MemoryRegistry {
public:
    std::vector<std::string> Notices() const override { return notices; }
    std::vector<std::string> notices;
};

TEST_F(SourcesTest, WhatTheRegistryTellsOfItselfIsShownOnce)
{
    TellingRegistry telling;
    telling.notices = {"Wines registerfil /p/system.reg är skadad (filen är tom); KRETSDOK:s värden i den läses som "
                       "tomma."};
    shell::MainFormServices services{telling, environment, dialogs, launcher, progress, {}, excel, window};
    // This local form hides the fixture's form of the same name. It is the one that reads the
    // telling registry, while both share the dialogs that the test checks.
    shell::MainForm form(services);
    form.RefreshFiles();
    // The same notice is still there at the second refresh, and the count of 1 shows that it is
    // not repeated.
    form.RefreshFiles();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], (platform::Message{telling.notices[0], platform::MessageIcon::Exclamation,
                                                      platform::MessageButtons::Ok, "Fel"}));
    telling.notices.emplace_back("Wines registerfil /p/user.reg kan inte läsas (det är en mapp); ...");
    // A new notice is shown although one was told before, so the form remembers which texts it has
    // shown and not just that it has shown some.
    form.RefreshFiles();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, telling.notices[1]);
}

#ifndef _WIN32
TEST_F(SourcesTest, OnlyRegularFilesAreReportFiles)
{
    dir.WriteFile("real/krdk_report.txt", "a\r\n");
    fs::create_directories(dir.Path() / "pipe");
    // The pipe has the right name in a listed directory, so nothing but its kind can keep it out.
    ASSERT_EQ(::mkfifo((dir.Path() / "pipe" / "krdk_report.txt").c_str(), 0600), 0);
    fs::create_directories(dir.Path() / "link");
    fs::create_symlink(dir.Path() / "real" / "krdk_report.txt", dir.Path() / "link" / "krdk_report.txt");
    Machine("Software\\KRETSDOK\\A", "KRDKID", Path("real"));
    Machine("Software\\KRETSDOK\\B", "KRDKID", Path("link"));
    Machine("Software\\KRETSDOK\\C", "KRDKID", Path("pipe"));
    form->RefreshFiles();
    // A link to a regular file counts as one and is listed by its own path, not by that of its
    // target.
    EXPECT_EQ(form->cboKrdkDump().entries, (Texts{Path("real/krdk_report.txt"), Path("link/krdk_report.txt")}));
    // Named by the settings, a pipe is not selected either: reading it would wait for ever.
    Setting(shell::settings::kLastKrdkDmp, Path("pipe/krdk_report.txt"));
    form->RefreshFiles();
    EXPECT_EQ(form->cboKrdkDump().text, "");
}
#endif

TEST_F(SourcesTest, CopiesAndBackupsOfAWorkbookAreNoTemplates)
{
    // Both FBLTAY names start like the matching workbook but end in ".orig" and ".xlsx~". A test
    // for ".xlsx" anywhere in the name, or a pattern without a fixed end, would let them in and
    // select one.
    const std::string mallar = TemplateDir("mallar", {"FBLTAY.xlsx.orig", "FBLTAY.xlsx~", "KABEL.xlsx"});
    form->SetReportId("FBLTAY");
    form->SetBoxText(SelectionBox::RdsDir, mallar);
    EXPECT_EQ(form->FileXls().entries, Texts{"KABEL.xlsx"});
    EXPECT_EQ(form->cboRdsFile().entries, Texts{"KABEL.xlsx"});
    // KABEL does not fit the report, so the failed match is shown exactly as if the copies were
    // not there.
    EXPECT_EQ(form->cboRdsFile().text, "");
    EXPECT_TRUE(form->lblErr().visible);
}

}  // namespace
}  // namespace fyllark::testing
