#include "generate/PageFilling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "generate/EditingTools.h"
#include "generate/ErrorTrap.h"
#include "generate/ExcelError.h"
#include "generate/FileChecks.h"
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

// A partial file of the run's own made pending, with these bytes in it.
void MakePending(generate::GenerationState& state, const fs::path& final, const std::string& bytes)
{
    auto claim = generate::ClaimPartialFile(final, state.startedAt);
    ASSERT_TRUE(claim) << claim.GetError().description;
    std::ofstream(claim->Path(), std::ios::binary) << bytes;
    state.pending.final = final;
    state.pending.claim.emplace(std::move(claim).Value());
}

std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path().filename());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PendingFile, ReplacesTheFinalFileOnlyWhenCommittedAndNeverLeavesHalfAFile)
{
    TempDir dir;
    const fs::path final = dir.WriteFile("R.xlsx", "earlier");
    generate::GenerationState state;
    MakePending(state, final, "new");
    const fs::path partial = state.pending.Partial();
    EXPECT_TRUE(generate::IsPartialOf(partial, final)) << partial;
    EXPECT_EQ(partial.extension(), ".xlsx");

    // Discarded: the earlier file stays, the partial one (and its lock) goes.
    generate::DiscardPending(state);
    EXPECT_FALSE(state.pending.IsSet());
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<fs::path>{"R.xlsx"}));
    EXPECT_EQ(ReadFileBytes(final), "earlier");

    // Committed over a file that was made read-only meanwhile: refused as a file in use, nothing moved.
    MakePending(state, final, "new");
    fs::permissions(final, fs::perms::owner_read);
    EXPECT_EQ(generate::CommitPending(state).Number(), generate::kErrPermissionDenied);
    EXPECT_EQ(ReadFileBytes(final), "earlier");

    fs::permissions(final, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(generate::CommitPending(state).IsOk());
    EXPECT_EQ(ReadFileBytes(final), "new");
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<fs::path>{"R.xlsx"}));
    EXPECT_EQ(state.written, (std::vector<fs::path>{final}));
}

// Two runs to one output at the same time: each writes and publishes its own document, whatever the
// order in which they save and finish.
TEST(PendingFile, RunsToTheSameOutputNeverPublishEachOthersDocument)
{
    TempDir dir;
    const fs::path final = dir.Path() / "R.xlsx";
    generate::GenerationState first;
    generate::GenerationState second;
    MakePending(first, final, "first");
    MakePending(second, final, "second");
    EXPECT_NE(first.pending.Partial(), second.pending.Partial());

    // The first run to be done publishes its own bytes, and the other's partial file is untouched.
    ASSERT_TRUE(generate::CommitPending(second).IsOk());
    EXPECT_EQ(ReadFileBytes(final), "second");
    EXPECT_EQ(ReadFileBytes(first.pending.Partial()), "first");
    ASSERT_TRUE(generate::CommitPending(first).IsOk());
    EXPECT_EQ(ReadFileBytes(final), "first");

    // A new run's clean-up leaves a live run's partial file, however old, alone.
    generate::GenerationState live;
    MakePending(live, final, "live");
    generate::GenerationState later;
    later.startedAt = std::chrono::system_clock::now() + std::chrono::hours(1);
    MakePending(later, final, "later");
    EXPECT_EQ(ReadFileBytes(live.pending.Partial()), "live");
    generate::DiscardPending(live);
    generate::DiscardPending(later);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<fs::path>{"R.xlsx"}));
}

TEST(ReportEncoding, DecidedOverTheWholeFileAcrossReadBlocks)
{
    TempDir dir;
    const std::string block(std::size_t{1} << 20, 'a');
    struct Case {
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"%\xC3\x84lvsby\r\n", true},
        {"%\xC4lvsby\r\n", false},
        // A two-byte letter split by the block boundary is still one letter.
        {block.substr(1) + "\xC3\x84" + "b", true},
        // Windows-1252 only far into the file.
        {block + block + "\xC4", false},
        // A sequence cut off by the end of the file.
        {"abc\xE2\x82", false},
        {"", true},
    };
    for (const Case& c : cases) {
        const fs::path file = dir.WriteFile("r.txt", c.bytes);
        EXPECT_EQ(generate::ReadsAsUtf8(file.string()), c.utf8) << c.bytes.size();
    }
    EXPECT_FALSE(generate::ReadsAsUtf8((dir.Path() / "borta.txt").string()));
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

// The single partial name of earlier versions, and the temporary files made beside it, are removed
// once they are older than the run; a folder of that name, or another output's file, never.
TEST(PendingFile, WhatEarlierVersionsLeftUnderTheSharedPartialNameGoes)
{
    TempDir dir;
    const fs::path final = dir.Path() / "R.xlsx";
    const std::vector<std::string> left{".R.fyllark-delvis.xlsx", ".R.fyllark-delvis.xlsx.tmp-1f2e-9a8b7c6d-1"};
    const std::vector<std::string> kept{".S.fyllark-delvis.xlsx", ".R.fyllark-delvis.xlsxx", "R.xlsx"};
    for (const std::string& name : left) {
        dir.WriteFile(name, "left");
    }
    for (const std::string& name : kept) {
        dir.WriteFile(name, "kept");
    }
    fs::create_directories(dir.Path() / ".R.fyllark-delvis.xlsx.tmp-folder" / "inside");
    const auto now = std::chrono::system_clock::now();

    // Younger than the run: another run may be writing it.
    EXPECT_TRUE(generate::ClaimPartialFile(final, now - std::chrono::hours(1)));
    EXPECT_TRUE(fs::exists(dir.Path() / left[0]));

    EXPECT_TRUE(generate::ClaimPartialFile(final, now + std::chrono::hours(1)));
    for (const std::string& name : left) {
        EXPECT_FALSE(fs::exists(dir.Path() / name)) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(fs::exists(dir.Path() / name)) << name;
    }
    EXPECT_TRUE(fs::is_directory(dir.Path() / ".R.fyllark-delvis.xlsx.tmp-folder" / "inside"));
}

// The engine short of memory, on opening or on saving, is said in the user's words, as a generation
// that ran out of memory anywhere else is.
TEST(ErrorTrap, AnEngineShortOfMemoryIsSaidInTheUsersWords)
{
    const workbook::Error engine{workbook::ErrorKind::OutOfMemory, "There is not enough memory for this workbook."};
    for (const ExcelError& error :
         {generate::OpenError(engine, "/m/Mall.xlsx"), generate::SaveError(engine, "/ut/R.xlsx")}) {
        EXPECT_EQ(error.number, generate::kErrOutOfMemory);
        ScriptedDialogs dialogs;
        generate::ErrorTrap trap(dialogs, {});
        EXPECT_FALSE(trap(ExcelStatus(error)));
        EXPECT_EQ(dialogs.messages, (std::vector<platform::Message>{generate::OutOfMemoryMessage()}));
    }
    EXPECT_TRUE(generate::OutOfMemoryMessage().text.starts_with("Inte tillräckligt med minne"));
}

}  // namespace
}  // namespace fyllark::testing
