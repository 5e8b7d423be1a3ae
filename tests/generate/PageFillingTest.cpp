#include "generate/PageFilling.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "generate/EditingTools.h"
#include "generate/ErrorTrap.h"
#include "generate/ExcelError.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace fyllark::testing {
namespace {

namespace fs = std::filesystem;
using generate::ExcelError;
using generate::ExcelStatus;

TEST(SheetNumberText, PadsToTheStartNumbersWidthAndNeverCuts)
{
    struct Case {
        int number;
        int width;
        const char* text;
    };
    for (const Case& c : {Case{1, 3, "001"}, Case{12, 3, "012"}, Case{1000, 3, "1000"}, Case{12, 1, "12"},
                          Case{0, 2, "00"}, Case{32767, 6, "032767"}}) {
        EXPECT_EQ(generate::SheetNumberText(c.number, c.width), c.text) << c.number << " " << c.width;
    }
    EXPECT_EQ(generate::PageFileName("/ut/Rapport", "001", ".xls"), "/ut/Rapport-001.xls");
}

TEST(DefinitionPath, OnlyTheExtensionOfTheFileNameChanges)
{
    struct Case {
        const char* workbook;
        const char* definition;
    };
    for (const Case& c : {Case{"/m/Kabel.ny.xlsx", "/m/Kabel.ny.ini"}, Case{"/m/FBLTAY.xls", "/m/FBLTAY.ini"},
                          Case{"/m/mallar.2024/Mall", "/m/mallar.2024/Mall.ini"}, Case{"Mall.", "Mall.ini"}}) {
        EXPECT_EQ(generate::DefinitionPathFor(c.workbook), c.definition) << c.workbook;
    }
}

TEST(PendingFile, ReplacesTheFinalFileOnlyWhenCommittedAndNeverLeavesHalfAFile)
{
    TempDir dir;
    const fs::path final = dir.WriteFile("R.xlsx", "earlier");
    generate::GenerationState state;
    const fs::path partial = generate::PartialPath(final);
    EXPECT_EQ(partial.parent_path(), final.parent_path());
    EXPECT_EQ(partial.extension(), ".xlsx");
    dir.WriteFile(partial.filename().string(), "new");
    state.pending = {partial, final};

    // Discarded: the earlier file stays, the partial one goes.
    generate::DiscardPending(state);
    EXPECT_FALSE(state.pending.IsSet());
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(ReadFileBytes(final), "earlier");

    // Committed over a file that was made read-only meanwhile: refused as a file in use, nothing moved.
    dir.WriteFile(partial.filename().string(), "new");
    state.pending = {partial, final};
    fs::permissions(final, fs::perms::owner_read);
    EXPECT_EQ(generate::CommitPending(state).Number(), generate::kErrPermissionDenied);
    EXPECT_EQ(ReadFileBytes(final), "earlier");

    fs::permissions(final, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(generate::CommitPending(state).IsOk());
    EXPECT_EQ(ReadFileBytes(final), "new");
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(state.written, (std::vector<fs::path>{final}));
}

class RecordingWindow final : public platform::ProgramWindow {
public:
    bool ActivateProgramWindow(std::string_view title) override
    {
        titles.emplace_back(title);
        return true;
    }
    std::vector<std::string> titles;
};

TEST(ErrorTrap, SkipsRefusedOperationsAndStopsOnEveryOtherError)
{
    ScriptedDialogs dialogs;
    RecordingWindow window;
    int restored = 0;
    generate::ErrorTrap driver(dialogs, [&restored] { ++restored; });
    EXPECT_TRUE(driver(ExcelStatus()));
    EXPECT_TRUE(driver(ExcelStatus(ExcelError{generate::kErrOperationRefused, "refused"})));
    EXPECT_FALSE(driver.Tripped());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(restored, 0);

    EXPECT_FALSE(driver(ExcelStatus(ExcelError{9, "Indexet ligger utanför intervallet."})));
    EXPECT_TRUE(driver.Tripped());
    EXPECT_EQ(dialogs.messages.back(),
              (platform::Message{"9 - Indexet ligger utanför intervallet.", platform::MessageIcon::Stop,
                                 platform::MessageButtons::Ok, "Fel"}));
    EXPECT_EQ(restored, 1);

    // In page filling a file in use names the page file, once the window is in front.
    generate::ErrorTrap page(
        dialogs, [&restored] { ++restored; }, window, "/ut/X-2.xlsx");
    EXPECT_FALSE(page(ExcelStatus(ExcelError{generate::kErrPermissionDenied, "in use"})));
    EXPECT_EQ(window.titles, (std::vector<std::string>{"Fyllark"}));
    EXPECT_EQ(dialogs.messages.back().text, "Filen /ut/X-2.xlsx används och kan ej skrivas över.\rAnge annat filnamn.");
    EXPECT_EQ(restored, 2);
}

}  // namespace
}  // namespace fyllark::testing
