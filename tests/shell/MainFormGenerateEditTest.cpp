#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "shell/LaunchMessages.h"
#include "shell/MainFormGenerateFixture.h"

namespace fyllark::testing {
namespace {

using Strings = std::vector<std::string>;

class EditToolsTest : public GenerateTest {
protected:
    // Selects a template file of that name in the template folder, with its definition beside it.
    void SelectTemplate(const std::string& name, const std::string& ini)
    {
        const auto folder = dir.Path() / "mallar";
        dir.WriteFile("mallar/" + name, "workbook");
        if (!ini.empty()) {
            dir.WriteFile("mallar/" + ini, "[Common]\r\nProjekt=C3\r\n");
        }
        form->SetBoxText(shell::SelectionBox::RdsDir, folder.string());
        form->SetBoxText(shell::SelectionBox::RdsFile, name);
    }

    // Chooses a box's entry and forgets what its change handling said (the definition's own
    // messages), so that only what the editing commands show is left to check.
    void Choose(shell::SelectionBox box, const std::string& text)
    {
        form->SetBoxText(box, text);
        dialogs.messages.clear();
    }
};

TEST_F(EditToolsTest, TemplateAndDefinitionOpenInTheirPrograms)
{
    SelectTemplate("Kabel.ny.xlsx", "Kabel.ny.ini");
    form->EditTemplateWorkbook();
    form->EditTemplateIni();
    EXPECT_EQ(launcher.openedDocuments, (Strings{(dir.Path() / "mallar" / "Kabel.ny.xlsx").string()}));
    EXPECT_EQ(launcher.editedFiles, (Strings{(dir.Path() / "mallar" / "Kabel.ny.ini").string()}));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(EditToolsTest, NothingSelectedOrMissingFiles)
{
    // No template: the message, for both template commands.
    form->EditTemplateWorkbook();
    form->EditTemplateIni();
    EXPECT_EQ(dialogs.messages,
              (std::vector<platform::Message>(2, {"Ingen Excelmall vald.", platform::MessageIcon::Exclamation,
                                                  platform::MessageButtons::Ok, "Fel"})));
    // A template without definition, a missing workbook, no report: nothing at all.
    dialogs.messages.clear();
    SelectTemplate("Mall.xlsx", "");
    dialogs.messages.clear();
    form->EditTemplateIni();
    Choose(shell::SelectionBox::RdsFile, "Borta.xlsx");
    form->EditTemplateWorkbook();
    form->EditReportText();
    Choose(shell::SelectionBox::KrdkDump, (dir.Path() / "borta.txt").string());
    form->EditReportText();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(launcher.openedDocuments.empty());
    EXPECT_TRUE(launcher.editedFiles.empty());
    EXPECT_TRUE(launcher.started.empty());
}

TEST_F(EditToolsTest, ReportOpensInCalcSplitAtTabsWithTextColumns)
{
    const fs::path soffice = dir.WriteFile("bin/soffice", "#!/bin/sh\n");
    fs::permissions(soffice, fs::perms::owner_all);
    dir.WriteFile("bin/libvclplug_gtk3lo.so", "");
    environment.values["PATH"] = (dir.Path() / "bin").string();
    struct Case {
        std::string bytes;
        std::string charset;
    };
    const Case cases[] = {
        {"%A\r\n\t00123\t1/2\r\n", "76"}, {"%\xC4lvsby\r\n\t00123\t1/2\r\n", "1"},  // Windows-1252
    };
    for (const Case& c : cases) {
        launcher.started.clear();
        const fs::path report = dir.WriteFile("krdk_report.txt", c.bytes);
        form->SetBoxText(shell::SelectionBox::KrdkDump, report.string());
        form->EditReportText();
        std::string formats;
        for (int column = 1; column <= 20; ++column) {
            formats += (column > 1 ? "/" : "") + std::to_string(column) + "/2";
        }
        ASSERT_EQ(launcher.started.size(), 1U);
        EXPECT_EQ(fs::path(launcher.started[0].program), soffice);  // as paths: the search joins with "\\" on Windows
        EXPECT_EQ(launcher.started[0].arguments,
                  (Strings{"--calc", "--infilter=Text - txt - csv (StarCalc):9,," + c.charset + ",1," + formats,
                           report.string()}));
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(EditToolsTest, ReportWithoutLibreOfficeSaysSo)
{
    environment.values["PATH"] = (dir.Path() / "tom").string();
    form->SetBoxText(shell::SelectionBox::KrdkDump, dir.WriteFile("r.txt", "%A\r\n").string());
    form->EditReportText();
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_NE(dialogs.messages[0].text.find("LibreOffice"), std::string::npos);
    EXPECT_TRUE(launcher.started.empty());
}

// The package without a window has no window system plug-in: its Calc would sit unseen on the
// report's lock file.
TEST_F(EditToolsTest, ReportNeedsCalcWithAWindow)
{
    const fs::path soffice = dir.WriteFile("lo/program/soffice", "#!/bin/sh\n");
    fs::permissions(soffice, fs::perms::owner_all);
    dir.WriteFile("lo/program/libmergedlo.so", "");
    // Found through a link on the search path, as Debian installs it; where no link can be made
    // (Wine), in its own folder.
    fs::create_directories(dir.Path() / "bin");
    std::error_code ec;
    fs::create_symlink(soffice, dir.Path() / "bin" / "soffice", ec);
    environment.values["PATH"] = (ec ? soffice.parent_path() : dir.Path() / "bin").string();
    const fs::path report = dir.WriteFile("rapporter/krdk_report.txt", "%A\r\n");
    form->SetBoxText(shell::SelectionBox::KrdkDump, report.string());
    form->EditReportText();
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_EQ(dialogs.messages, (std::vector<platform::Message>{
                                    {"LibreOffice Calc med fönster behövs för att redigera " + report.string() +
                                         ", men bara LibreOffice utan fönster (paketet "
                                         "libreoffice-calc-nogui) är installerat.\rInstallera paketet "
                                         "libreoffice-calc.",
                                     platform::MessageIcon::Stop, platform::MessageButtons::Ok, "Fel"}}));

    // With the window's plug-in beside it, Calc starts; one that fails takes its lock file along,
    // and leaves one that was there before.
    dir.WriteFile("lo/program/libvclplug_genlo.so", "");
    const fs::path lock = report.parent_path() / ".~lock.krdk_report.txt#";
    launcher.succeed = false;
    launcher.failure = platform::LaunchResult::Fail(platform::LaunchStatus::Failed, 1);
    launcher.onStart = [&] { dir.WriteFile("rapporter/.~lock.krdk_report.txt#", "lock"); };
    form->EditReportText();
    EXPECT_EQ(launcher.started.size(), 1U);
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_EQ(dialogs.Texts().back(), "Programmet som skulle öppna " + report.string() + " avslutades med felkod 1.");
    dir.WriteFile("rapporter/.~lock.krdk_report.txt#", "another Calc's");
    form->EditReportText();
    EXPECT_TRUE(fs::exists(lock)) << "a lock file that was there before";
    fs::remove(lock);
    launcher.succeed = true;
    form->EditReportText();
    EXPECT_TRUE(fs::exists(lock)) << "Calc's own, while it runs";
}

// A file no program is registered for: the message names it and offers its folder.
TEST_F(EditToolsTest, NoProgramForTheFileOffersItsFolder)
{
    SelectTemplate("Mall.xlsx", "Mall.ini");
    const std::string folder = (dir.Path() / "mallar").string();
    const std::string workbook = (dir.Path() / "mallar" / "Mall.xlsx").string();
    launcher.succeed = false;
    launcher.failure = platform::LaunchResult::Fail(platform::LaunchStatus::NoHandler);
    dialogs.Answer(platform::MessageAnswer::No);
    form->EditTemplateWorkbook();
    EXPECT_EQ(dialogs.messages, (std::vector<platform::Message>{
                                    {"Ingen registrerad app kan öppna " + workbook + "." +
                                         std::string(shell::launchtext::kSpreadsheetHint) +
                                         "\r\rVill du öppna mappen " + folder + " i stället?",
                                     platform::MessageIcon::Question, platform::MessageButtons::YesNo, "Fel"}}));
    EXPECT_EQ(launcher.openedDocuments, (Strings{workbook}));

    // Yes opens the folder; when that fails too, that is said without a further offer.
    dialogs.messages.clear();
    dialogs.Answer(platform::MessageAnswer::Yes);
    form->EditTemplateWorkbook();
    EXPECT_EQ(launcher.openedDocuments, (Strings{workbook, workbook, folder}));
    EXPECT_EQ(dialogs.Texts().back(), "Ingen registrerad app kan öppna " + folder + ".");

    // No opener at all: named, and no folder offered.
    dialogs.messages.clear();
    launcher.failure = platform::LaunchResult::Fail(platform::LaunchStatus::NoOpener);
    form->EditTemplateIni();
    EXPECT_EQ(dialogs.Texts(),
              (Strings{"Ingen registrerad app kan öppna " + (dir.Path() / "mallar" / "Mall.ini").string() +
                       ".\rProgrammet xdg-open saknas. Installera paketet xdg-utils."}));
}

TEST_F(EditToolsTest, ProgramThatCannotStartIsReported)
{
    SelectTemplate("Mall.xlsx", "Mall.ini");
    launcher.succeed = false;
    form->EditTemplateWorkbook();
    form->EditTemplateIni();
    EXPECT_EQ(dialogs.Texts(), (Strings{"Kunde inte öppna " + (dir.Path() / "mallar" / "Mall.xlsx").string() + ".",
                                        "Kunde inte öppna " + (dir.Path() / "mallar" / "Mall.ini").string() + "."}));
}

TEST_F(GenerateTest, ProgressStatusAndTheResultOpened)
{
    UseGenerationTemplate(2);
    LoadReport(ReportText(Join(Group("A", 3), Group("B", 1))));
    progress.calls.clear();
    Generate(Out("R.xlsx"));
    EXPECT_EQ(progress.calls, (Strings{"range 0..3", "show", "hide"}));
    EXPECT_EQ(progress.lastValue, 3);
    EXPECT_EQ(form->GenerationStatus(), "Klart: 3 sidor skrivna till " + Out("R.xlsx").string());
    EXPECT_EQ(launcher.openedDocuments, (Strings{Out("R.xlsx").string()}));

    // A result that does not open: the message says the document was made, and why it is not shown.
    launcher.openedDocuments.clear();
    launcher.succeed = false;
    launcher.failure = platform::LaunchResult::Fail(platform::LaunchStatus::Failed, 4);
    LoadReport(ReportText(Group("A", 1)));
    Generate(Out("R.xlsx"));
    EXPECT_EQ(launcher.openedDocuments, (Strings{Out("R.xlsx").string()}));
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back(),
              (platform::Message{"Dokumentet skapades men kunde inte öppnas:\rProgrammet som skulle öppna " +
                                     Out("R.xlsx").string() + " avslutades med felkod 4.",
                                 platform::MessageIcon::Information, platform::MessageButtons::Ok, "Fel"}));
    launcher.succeed = true;

    // Not opened when told not to (the command line without --open).
    launcher.openedDocuments.clear();
    form->SetOpenResult(false);
    LoadReport(ReportText(Group("A", 1)));
    Generate(Out("R.xlsx"));
    EXPECT_EQ(form->GenerationStatus(), "Klart: 1 sida skriven till " + Out("R.xlsx").string());
    EXPECT_TRUE(launcher.openedDocuments.empty());
}

}  // namespace
}  // namespace fyllark::testing
