// The binary formats go through LibreOffice. These tests put a stand-in soffice in its place, which
// logs its arguments and behaves as told, so they need no LibreOffice; the real conversion is an e2e test.

#include <gtest/gtest.h>

#include <fstream>

#include "generate/LibreOfficeConverter.h"
#include "generate/WorkbookExcelApp.h"
#include "platform/Paths.h"
#include "support/FakeEnvironment.h"
#include "support/TempDir.h"

namespace fyllark::generate {
namespace {

using testing::ReadFileBytes;
using testing::SharedFixture;
using testing::TempDir;

#ifndef _WIN32  // the stand-in soffice is a shell script

// One element per line. A log that can't be opened gives an empty list rather than an error, so a
// caller must check for empty before using front() or back().
std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class BinaryFormatTest : public ::testing::Test {
protected:
    // A soffice that logs its arguments, then runs `behaviour` with $out set to the file it should write.
    std::filesystem::path FakeSoffice(const std::string& behaviour)
    {
        // The log is emptied at each start, so it shows the latest run only. The second loop
        // remembers the previous argument to pick up the values after --outdir and --convert-to.
        // "${conv%%:*}" cuts from the first colon: "xlsx:Calc MS Excel 2007 XML" gives
        // "$outdir/workbook.xlsx". Paths are put in single quotes, so they must not contain one
        // themselves.
        const std::string script = "#!/bin/sh\n"
                                   "log='" +
                                   logPath.string() +
                                   "'\n"
                                   ": > \"$log\"\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n"
                                   "prev=; outdir=; conv=\n"
                                   "for a in \"$@\"; do\n"
                                   "  case \"$prev\" in --outdir) outdir=$a;; --convert-to) conv=$a;; esac\n"
                                   "  prev=$a\n"
                                   "done\n"
                                   "out=\"$outdir/workbook.${conv%%:*}\"\n" +
                                   behaviour + "\n";
        const auto path = dir.WriteFile("bin/soffice", script);
        // A written file is not executable by itself; add keeps the permissions it already has.
        std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        return path;
    }

    std::shared_ptr<WorkbookExcelApp> App(const std::filesystem::path& soffice,
                                          std::chrono::milliseconds timeout = kConversionTimeout)
    {
        WorkbookExcelAppOptions options;
        options.libreOffice.program = soffice;
        options.libreOffice.timeout = timeout;
        options.libreOffice.cacheFolder = cacheFolder;
        return WorkbookExcelApp::Create(options, env);
    }

    // The options of an application that finds soffice itself, with the test's own cache.
    WorkbookExcelAppOptions OwnCache() const
    {
        // The program is left unset, so where soffice is looked for depends on the environment
        // given to Create.
        WorkbookExcelAppOptions options;
        options.libreOffice.cacheFolder = cacheFolder;
        return options;
    }

    std::string ArgumentAfter(const std::vector<std::string>& arguments, std::string_view option)
    {
        const auto it = std::find(arguments.begin(), arguments.end(), option);
        // An option that is missing and one that comes last both give an empty string, so there is
        // no read past the end.
        return it == arguments.end() || it + 1 == arguments.end() ? std::string() : *(it + 1);
    }

    // Must stay declared before logPath and cacheFolder: members are initialised in declaration
    // order, and both are built from dir.Path().
    TempDir dir;
    testing::FakeEnvironment env;
    const std::filesystem::path logPath = dir.Path() / "soffice.log";
    const std::filesystem::path cacheFolder = dir.Path() / "cache";
};

TEST_F(BinaryFormatTest, AnXlsTemplateIsConvertedWithAnArgumentListAndItsOwnProfile)
{
    const auto soffice = FakeSoffice("cp '" + SharedFixture("FBLTAY.xlsx").string() + "' \"$out\"");
    // A name a command line would break on.
    const auto xls = dir.Path() / "mall 'ny'; $(x) & \"y\".xls";
    std::filesystem::copy_file(SharedFixture("FBLTAY.xls"), xls);
    auto xl = App(soffice);

    auto book = xl->Workbooks().Open(xls, true);
    ASSERT_TRUE(book) << book.GetError().description;
    EXPECT_EQ(xl->Sheets(2).Name().Value(), "Page");
    // The workbook keeps the name of the user's file, not that of the converted copy it was read
    // from.
    EXPECT_EQ(book->FullName().Value(), xls);

    const auto arguments = ReadLines(logPath);
    ASSERT_FALSE(arguments.empty());
    const std::string profile = arguments.front();
    // rfind from position 0 tests for a prefix. It is an ASSERT because the substr below subtracts
    // 8 from the length, which would wrap around on a shorter string.
    ASSERT_EQ(profile.rfind("-env:UserInstallation=file:///", 0), 0U) << profile;
    EXPECT_EQ(profile.substr(profile.size() - 8), "/profile");
    for (const char* option : {"--headless", "--norestore", "--nolockcheck"}) {
        EXPECT_NE(std::find(arguments.begin(), arguments.end(), option), arguments.end()) << option;
    }
    EXPECT_EQ(ArgumentAfter(arguments, "--convert-to"), "xlsx:Calc MS Excel 2007 XML");
    // The user's file is converted from a private copy under a plain name.
    const std::filesystem::path input = arguments.back();
    EXPECT_EQ(input.filename(), "workbook.xls");
    // The input and the output folder lie side by side in one working folder: two levels up from
    // the input file is one level up from --outdir.
    EXPECT_EQ(input.parent_path().parent_path(),
              std::filesystem::path(ArgumentAfter(arguments, "--outdir")).parent_path());
    EXPECT_NE(input.parent_path().parent_path(), dir.Path());

    // The working folder goes with the workbook.
    ASSERT_TRUE(book->Close(false));
    EXPECT_FALSE(std::filesystem::exists(input.parent_path().parent_path()));
}

TEST_F(BinaryFormatTest, SavingAsXlsConvertsBackAndReplacesTheTarget)
{
    // The branch follows the format asked for, so one script can serve conversions in both
    // directions.
    const auto soffice = FakeSoffice("case \"$out\" in\n"
                                     "  *.xlsx) cp '" +
                                     SharedFixture("FBLTAY.xlsx").string() +
                                     "' \"$out\";;\n"
                                     "  *.xls) cp '" +
                                     SharedFixture("FBLTAY.xls").string() +
                                     "' \"$out\";;\n"
                                     "esac");
    auto xl = App(soffice);
    auto book = xl->Workbooks().Open(SharedFixture("FBLTAY.xlsx"), true);
    ASSERT_TRUE(book);
    // The target exists beforehand with other bytes, so the comparison below shows that it was
    // replaced.
    const auto target = dir.WriteFile("Rapport.xls", "old contents");

    ASSERT_TRUE(book->SaveAs(target));
    EXPECT_EQ(ArgumentAfter(ReadLines(logPath), "--convert-to"), "xls:MS Excel 97");
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(SharedFixture("FBLTAY.xls")));
    EXPECT_EQ(book->FullName().Value(), target);

    // Save writes the same format again.
    std::filesystem::remove(target);
    ASSERT_TRUE(book->Save());
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(SharedFixture("FBLTAY.xls")));
}

// The contents are Excel 97 while the extension says .xlsx, so choosing by the name alone would
// skip the conversion.
TEST_F(BinaryFormatTest, AnExcel97FileUnderAnOoxmlNameIsConvertedToo)
{
    const auto soffice = FakeSoffice("cp '" + SharedFixture("FBLTAY.xlsx").string() + "' \"$out\"");
    const auto renamed = dir.Path() / "Gammal.xlsx";
    std::filesystem::copy_file(SharedFixture("FBLTAY.xls"), renamed);
    auto xl = App(soffice);
    auto book = xl->Workbooks().Open(renamed, true);
    ASSERT_TRUE(book) << book.GetError().description;
    EXPECT_EQ(book->Sheets().Count().Value(), 2);
}

TEST_F(BinaryFormatTest, ConversionFailuresEndWithTheirOwnNumbers)
{
    struct Case {
        std::string behaviour;
        int number;
        std::string said;
    };
    // In order: an error exit whose printed text must reach the description, a success exit
    // without an output file, and a run past the time limit. "exec" lets sleep take over the
    // shell's process, so no separate child is left when that process is ended.
    const Case cases[] = {
        {"echo 'Error: source file could not be loaded'; exit 1", kErrInvalidFileFormat, "could not be loaded"},
        {"exit 0", kErrInvalidFileFormat, "kunde inte konvertera"},  // says nothing, writes nothing
        {"exec sleep 30", kErrCannotPerform, "blev inte klart"},
    };
    const auto xls = dir.Path() / "FBLTAY.xls";
    std::filesystem::copy_file(SharedFixture("FBLTAY.xls"), xls);
    for (const Case& c : cases) {
        // 500 ms is far below the 30 seconds of the sleeping case, which keeps the test short.
        auto xl = App(FakeSoffice(c.behaviour), std::chrono::milliseconds(500));
        const auto opened = xl->Workbooks().Open(xls, true);
        ASSERT_FALSE(opened) << c.behaviour;
        EXPECT_EQ(opened.Number(), c.number) << c.behaviour;
        EXPECT_NE(opened.GetError().description.find(c.said), std::string::npos) << opened.GetError().description;
        // A failed open must not leave a half-opened workbook in the collection.
        EXPECT_EQ(xl->Workbooks().Count().Value(), 0);
    }
}

TEST_F(BinaryFormatTest, WithoutLibreOfficeOpeningSaysItIsNeeded)
{
    const auto xls = dir.Path() / "FBLTAY.xls";
    std::filesystem::copy_file(SharedFixture("FBLTAY.xls"), xls);

    std::vector<std::shared_ptr<WorkbookExcelApp>> apps;
    apps.push_back(App(dir.Path() / "no" / "soffice"));  // the setting names a missing program
    testing::FakeEnvironment noPath;
    noPath.values["PATH"] = (dir.Path() / "empty").string();
    apps.push_back(WorkbookExcelApp::Create(OwnCache(), noPath));  // nothing on the search path
    testing::FakeEnvironment override;
    // These folders may hold a real soffice; the missing file named by the variable must still
    // give the error instead of a fallback to them.
    override.values["PATH"] = "/usr/bin:/bin";
    override.values[kSofficeEnvironmentVariable] = (dir.Path() / "gone").string();
    apps.push_back(WorkbookExcelApp::Create(OwnCache(), override));  // the variable wins over the search path

    for (const auto& xl : apps) {
        const auto opened = xl->Workbooks().Open(xls, true);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.Number(), kErrComponentMissing);
        EXPECT_NE(opened.GetError().description.find("LibreOffice behövs för att öppna 'FBLTAY.xls'"),
                  std::string::npos)
            << opened.GetError().description;
    }
    // Saving as .xls needs it just as much; nothing is written.
    auto book = apps.front()->Workbooks().Open(SharedFixture("FBLTAY.xlsx"), true);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->SaveAs(dir.Path() / "Rapport.xls").Number(), kErrComponentMissing);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Rapport.xls"));
}

#endif

// Encoding works on UTF-8 bytes, so "ö" becomes two escapes, %C3%B6. The percent sign itself
// becomes %25, while slashes, the dot and the drive's colon stay. A Windows path also gets forward
// slashes and a third slash before the drive letter.
TEST(FileUrl, EncodesEverythingButPlainCharacters)
{
#ifdef _WIN32
    EXPECT_EQ(FileUrl(platform::PathFromUtf8("C:\\tmp\\a b\\ö#%?.x")), "file:///C:/tmp/a%20b/%C3%B6%23%25%3F.x");
#else
    EXPECT_EQ(FileUrl(platform::PathFromUtf8("/tmp/a b/ö#%?.x")), "file:///tmp/a%20b/%C3%B6%23%25%3F.x");
#endif
}

}  // namespace
}  // namespace fyllark::generate
