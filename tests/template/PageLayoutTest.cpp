/*
 * Checks how the [Tabs] and [Sheet] sections of a definition file become a page layout. A test
 * writes the file with Write and then runs one of two readers on it: ReadRowsPerPage, which
 * returns a row count, or ReadSheetSection, which fills the shared TemplateDefinition and returns
 * a status with an item count. The two treat some entries differently, such as a repeated ENDROW
 * or a second "=", and the tests pin down both behaviours. Problems come out as dialogs, recorded
 * and compared whole and in order. Definition, flag and recorded messages live on between reads
 * within a test, so loops clear or preset the ones they check.
 */
#include "template/PageLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IniFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace fyllark::templates {
namespace {

using platform::Message;
using platform::MessageButtons;
using platform::MessageIcon;
using testing::RecordingLauncher;
using testing::ScriptedDialogs;
using testing::TempDir;
using testing::WriteIniFile;
using Lines = std::vector<std::string>;

// Takes both strings by value so that callers can pass temporaries, which are then moved into the
// message.
Message Info(std::string text, std::string title = "Fel")
{
    return Message{std::move(text), MessageIcon::Information, MessageButtons::Ok, std::move(title)};
}

// The offending line follows the text after a bare carriage return and stands in double quotes,
// exactly as written in the file: the text, \r, then "ENDROW=x".
Message EntryMessage(const std::string& text, const std::string& entry, std::string title = "Fel")
{
    return Info(text + "\r\"" + entry + "\"", std::move(title));
}

// The first three texts are expected from both readers. The column text comes from
// ReadSheetSection alone, since ReadRowsPerPage passes over a bad COLUMNS entry in silence.
const std::string kBadStartRow = "Startrad för ifyllnad av sida är felaktigt angiven i ini-filen.";
const std::string kBadEndRow = "Radantal per sida är felaktigt angiven i ini-filen.";
const std::string kBadInfinite = "Dynamisk sidlängd felaktigt angiven i ini-filen.";
const std::string kBadColumns = "Kolumnnamn för dataifyllnad är felaktigt angiven i ini-filen.";

// Each of these two names counts as one item in SheetSectionResult::itemCount.
const Lines kTabs{"[Tabs]", "Common=Head", "Template=Page"};
// Six items, which together with the two tab names make the eight that a Ready result has to
// reach. Tests that remove or repeat an entry rely on this sum.
const Lines kFullSheet{"[Sheet]",    "SHEETNO=H2", "NEXTSHEET=H4",           "LOCATION=C5",
                       "STARTROW=8", "ENDROW=40",  "COLUMNS=A,B,C,D,E,F,!,G"};

// Returns a new list and leaves both inputs alone, so the shared constants can be combined again
// in the next case. The order matters: lines of b land in the last section that a opened.
Lines Join(const Lines& a, const Lines& b)
{
    Lines all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

// GoogleTest builds a new fixture for each test, so the directory, messages and definition start
// out empty; only cases looped inside one test share them.
class PageLayoutTest : public ::testing::Test {
protected:
    // Writes to the same name each time, so a later call replaces the earlier file. Expected
    // messages that contain iniPath must be built after this call.
    void Write(const Lines& lines) { definition.iniPath = WriteIniFile(dir, "Mall.ini", lines); }
    // templateInvalid is both input and output: tests set it beforehand to the opposite of what
    // they expect, to see that the reader really changes it.
    SheetSectionResult ReadSheet() { return ReadSheetSection(definition, templateInvalid, dialogs, launcher); }

    TempDir dir;
    ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    TemplateDefinition definition;
    bool templateInvalid = false;
};

// A page has end - start + 1 rows, so rows 8 to 40 give 33. With INFINITE=1 the number 65000
// replaces the end row, which gives 64993 from row 8. The result is -1 when no usable start or end
// row was found, and 0 when the end row lies above the start row.
TEST_F(PageLayoutTest, RowsPerPage)
{
    struct Case {
        Lines sheet;
        std::int32_t rows;
        bool dynamic;
        std::vector<Message> messages;
    };
    // INFINITE=0 still marks the length as dynamic but keeps the ordinary count of 33; it is the
    // valid entry, not its value, that sets the flag. The other bad entries in the "acht" case,
    // COLUMNS=? and SHEETNO=!, give no message here because this reader does not look at them.
    const std::vector<Case> cases{
        {{"STARTROW=8", "ENDROW=40"}, 33, false, {}},
        // No row to fill: said already when the template is chosen.
        {{"ENDROW=7", "STARTROW=8"},
         0,
         false,
         {Info("Ini-filen PATH\rhar slutraden ENDROW=7 ovanför startraden STARTROW=8, så en sida får inga rader.")}},
        {{"ENDROW=7", "STARTROW=8", "INFINITE=1"}, 65000 - 8 + 1, true, {}},
        {{"STARTROW=8"}, -1, false, {}},
        {{"STARTROW=0", "ENDROW=40"}, -1, false, {}},
        {{"STARTROW=8", "ENDROW=40", "INFINITE=1"}, 65000 - 8 + 1, true, {}},
        {{"STARTROW=8", "ENDROW=40", "INFINITE=0"}, 33, true, {}},
        {{"STARTROW=8", "ENDROW=30", "ENDROW=40"}, 23, false, {}},  // the first valid end row counts
        {{"STARTROW=8", "ENDROW=x", "ENDROW=40"}, 33, false, {EntryMessage(kBadEndRow, "ENDROW=x")}},
        {{"STARTROW=8=9", "ENDROW=40"}, 33, false, {}},  // the value ends at a second "="
        {{"startrow = 8 ", "EndRow=40"}, 33, false, {}},
        {{"STARTROW=acht", "ENDROW=40", "INFINITE=ja", "COLUMNS=?", "SHEETNO=!"},
         -1,
         false,
         {EntryMessage(kBadStartRow, "STARTROW=acht"), EntryMessage(kBadInfinite, "INFINITE=ja")}},
        {{"STARTROW=8", "ENDROW=99999"}, -1, false, {EntryMessage(kBadEndRow, "ENDROW=99999")}},
    };
    for (const Case& c : cases) {
        // The dialogs keep recording across cases, so without this each case would also see the
        // messages of those before it.
        dialogs.messages.clear();
        // Has to be reset by hand, because ReadRowsPerPage sets this flag but does not clear it.
        definition.dynamicLength = false;
        Write(Join({"[Sheet]"}, c.sheet));
        EXPECT_EQ(ReadRowsPerPage(definition, dialogs), c.rows) << c.sheet.front();
        EXPECT_EQ(definition.dynamicLength, c.dynamic) << c.sheet.front();
        std::vector<Message> messages = c.messages;
        // The path is known only after Write has run, so the table holds the word PATH and it is
        // replaced here, in a copy, because the case itself is const.
        for (Message& message : messages) {
            if (const auto at = message.text.find("PATH"); at != std::string::npos) {
                message.text.replace(at, 4, definition.iniPath);
            }
        }
        EXPECT_EQ(dialogs.messages, messages) << c.sheet.front();
    }
}

// Differs from ReadSheetSection, which resets the flag at the start of a read. A caller that uses
// ReadRowsPerPage alone keeps whatever value was there before.
TEST_F(PageLayoutTest, RowsPerPageNeverClearsDynamicLength)
{
    Write(Join({"[Sheet]"}, {"STARTROW=8", "ENDROW=40"}));
    definition.dynamicLength = true;
    EXPECT_EQ(ReadRowsPerPage(definition, dialogs), 33);
    EXPECT_TRUE(definition.dynamicLength);
}

// The header [Sheet] is in the file, but a section without entries counts as missing.
// ReadRowsPerPage then returns 0, not the -1 it gives for a section that lacks a usable row.
TEST_F(PageLayoutTest, MissingSheetSectionIsReportedByBothReaders)
{
    Write(Join(kTabs, {"[Sheet]"}));
    // Built after Write, since it quotes the path. Each reader shows its own copy, so two equal
    // messages are expected, and the editor is not opened for this problem.
    const Message expected =
        Info("Ini-filen " + definition.iniPath + "\rsaknar sektionen [Sheet].", "Kan ej använda Excel-filen");
    EXPECT_EQ(ReadRowsPerPage(definition, dialogs), 0);
    EXPECT_EQ(ReadSheet().status, SheetSectionStatus::SectionMissing);
    EXPECT_EQ(dialogs.messages, (std::vector<Message>{expected, expected}));
    EXPECT_TRUE(launcher.editedFiles.empty());

    // No definition file at all: the path in the message is empty.
    dialogs.messages.clear();
    definition.iniPath.clear();
    EXPECT_EQ(ReadSheet().status, SheetSectionStatus::SectionMissing);
    EXPECT_EQ(dialogs.messages,
              std::vector<Message>{Info("Ini-filen \rsaknar sektionen [Sheet].", "Kan ej använda Excel-filen")});
}

// The flag and the dynamic length are preset to true, so the test also proves that a good read
// clears both.
TEST_F(PageLayoutTest, CompleteDefinitionIsReady)
{
    Write(Join(kTabs, kFullSheet));
    templateInvalid = true;
    definition.dynamicLength = true;
    const SheetSectionResult result = ReadSheet();
    EXPECT_EQ(result.status, SheetSectionStatus::Ready);
    EXPECT_EQ(result.itemCount, 8);
    EXPECT_FALSE(templateInvalid);
    EXPECT_FALSE(definition.dynamicLength);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(definition.commonTab, "Head");
    EXPECT_EQ(definition.templateTab, "Page");
    // CellAddress holds the row first and then the column: H2 becomes {2, 8}, and C5 below becomes
    // {5, 3}.
    EXPECT_EQ(definition.sheetNoCell, (CellAddress{2, 8}));
    EXPECT_EQ(definition.nextSheetCell, (CellAddress{4, 8}));
    EXPECT_EQ(definition.locationCell, (CellAddress{5, 3}));
    EXPECT_EQ(definition.startRow, 8);
    EXPECT_EQ(definition.endRow, 40);
    // A "!" takes a place in the list without using up a sheet column: the seventh entry is
    // SkipColumn, and G after it is still column 7.
    EXPECT_EQ(definition.columnMap, (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, SkipColumn, 7}));
}

// Readiness is decided by the number of items, not by which ones they are. With seven of eight the
// template is refused and the definition file is opened for editing.
TEST_F(PageLayoutTest, MissingItemRefusesAndOpensTheEditor)
{
    Lines sheet = kFullSheet;
    // Takes out exactly one entry, which leaves five in [Sheet] and two in [Tabs].
    std::erase(sheet, "LOCATION=C5");
    Write(Join(kTabs, sheet));
    definition.locationCell = {9, 9};  // from an earlier template
    const SheetSectionResult result = ReadSheet();
    EXPECT_EQ(result.status, SheetSectionStatus::TooFewItems);
    EXPECT_EQ(result.itemCount, 7);
    EXPECT_TRUE(templateInvalid);
    EXPECT_EQ(dialogs.messages,
              std::vector<Message>{Info("Redigera ini-filen " + definition.iniPath + " och försök senare.")});
    EXPECT_EQ(launcher.editedFiles, std::vector<std::string>{definition.iniPath});
    EXPECT_TRUE(launcher.started.empty());

    // The same with SHEETNO written twice reaches eight items; the location is not kept from before.
    dialogs.messages.clear();
    // The later of two SHEETNO entries wins, so H2 gives way to H3, row 3 and column 8, while both
    // add to the count.
    sheet.push_back("SHEETNO=H3");
    Write(Join(kTabs, sheet));
    EXPECT_EQ(ReadSheet().status, SheetSectionStatus::Ready);
    EXPECT_FALSE(templateInvalid);
    EXPECT_EQ(definition.sheetNoCell, (CellAddress{3, 8}));
    EXPECT_EQ(definition.locationCell, CellAddress{});
    // Still the one edit from the first read; the second read opened nothing.
    EXPECT_EQ(launcher.editedFiles.size(), 1u);
}

// Every case has all eight items, so the count passes and the row check decides. An end row above
// the start row is refused only for fixed pages, but a start row below 1 is refused for dynamic
// ones too. Start and end on row 8 make a page of one row, which is enough.
TEST_F(PageLayoutTest, PagesWithoutRowsAreRefused)
{
    struct Case {
        Lines rows;
        SheetSectionStatus status;
        std::string problem;  // after the file's name and a line break
    };
    const std::vector<Case> cases{
        {{"STARTROW=8", "ENDROW=7"},
         SheetSectionStatus::NoPageRows,
         "har slutraden ENDROW=7 ovanför startraden STARTROW=8, så en sida får inga rader."},
        {{"STARTROW=0", "ENDROW=40"},
         SheetSectionStatus::NoPageRows,
         "har startraden STARTROW=0, men ett blads första rad är rad 1."},
        {{"STARTROW=-3", "ENDROW=40", "INFINITE=1"},
         SheetSectionStatus::NoPageRows,
         "har startraden STARTROW=-3, men ett blads första rad är rad 1."},
        {{"STARTROW=8", "ENDROW=8"}, SheetSectionStatus::Ready, ""},
        // A long sheet has no last row.
        {{"STARTROW=8", "ENDROW=7", "INFINITE=0"}, SheetSectionStatus::Ready, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.front() + " " + c.rows[1]);
        dialogs.messages.clear();
        Write(Join(Join(kTabs, {"[Sheet]", "SHEETNO=H2", "NEXTSHEET=H4", "LOCATION=C5", "COLUMNS=A"}), c.rows));
        // Starts as the opposite of the expected outcome, so a reader that leaves the flag alone
        // fails in each case.
        templateInvalid = c.status == SheetSectionStatus::Ready;
        const SheetSectionResult result = ReadSheet();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(templateInvalid, c.status != SheetSectionStatus::Ready);
        if (c.problem.empty()) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            EXPECT_EQ(dialogs.messages,
                      std::vector<Message>{Info("Ini-filen " + definition.iniPath + "\r" + c.problem)});
        }
        // A page without rows is only reported; unlike a missing item, it does not open the
        // editor.
        EXPECT_TRUE(launcher.editedFiles.empty());
    }
}

// Both missing names go into one message, and the request to edit the file follows as a second
// one. The common notice keeps its closing \r even when it stands alone, so the expected text has
// to include it.
TEST_F(PageLayoutTest, MissingSheetNamesAreShownTogether)
{
    struct Case {
        Lines tabs;
        std::string notice;
        // The six sheet items plus the tab names that are present: 6 + 0, then 6 + 1 twice.
        int items;
    };
    const std::string common =
        "Namn på flik för gemensamma texter 'Common=' är ej angiven i ini-filens sektion '[Tabs]'.";
    const std::string page = "Namn på flik för sidmall 'Template=' är ej angiven i ini-filens sektion '[Tabs]'.";
    const std::vector<Case> cases{
        {{"[Tabs]"}, common + "\r" + page, 6},
        {{"[Tabs]", "Common=Head"}, page, 7},
        {{"[Tabs]", "Template=Page"}, common + "\r", 7},
    };
    for (const Case& c : cases) {
        dialogs.messages.clear();
        Write(Join(c.tabs, kFullSheet));
        const SheetSectionResult result = ReadSheet();
        EXPECT_EQ(result.itemCount, c.items);
        ASSERT_EQ(dialogs.messages.size(), 2u);
        EXPECT_EQ(dialogs.messages[0], Info(c.notice));
        EXPECT_EQ(dialogs.messages[1], Info("Redigera ini-filen " + definition.iniPath + " och försök senare."));
    }
}

// Reading goes on after a bad line, so one pass yields a message for each of them in file order.
// UNKNOWN=5 is well formed and is skipped without a message. A second "=" makes the line an error
// here, although ReadRowsPerPage takes 8 from the same STARTROW=8=9.
TEST_F(PageLayoutTest, BadEntriesAreReportedInFileOrder)
{
    Write(Join(kTabs, {"[Sheet]", "STARTROW=8=9", "SHEETNO=H", "NEXTSHEET=A-3", "LOCATION=ABC5", "STARTROW=x",
                       "ENDROW=", "INFINITE=?", "COLUMNS=A,?,C", "UNKNOWN=5", "no equals"}));
    const SheetSectionResult result = ReadSheet();
    const std::string iniError = "Felaktig rad i ini-filen. =-tecken saknas eller är felaktigt använt.";
    const std::vector<Message> expected{
        EntryMessage(iniError, "STARTROW=8=9", "INI-fel"),
        EntryMessage("Cellposition för bladnummer är felaktigt angiven i ini-filen.", "SHEETNO=H"),
        EntryMessage("Cellposition för fortsättningsblad är felaktigt angiven i ini-filen.", "NEXTSHEET=A-3"),
        EntryMessage("Cellposition för placering är felaktigt angiven i ini-filen.", "LOCATION=ABC5"),
        EntryMessage(kBadStartRow, "STARTROW=x"),
        EntryMessage(kBadEndRow, "ENDROW="),
        EntryMessage(kBadInfinite, "INFINITE=?"),
        EntryMessage(kBadColumns, "COLUMNS=A,?,C"),
        EntryMessage(iniError, "no equals", "INI-fel"),
        Info("Redigera ini-filen " + definition.iniPath + " och försök senare."),
    };
    EXPECT_EQ(dialogs.messages, expected);
    EXPECT_EQ(result.itemCount, 3);  // the sheet names and the column list, cut before its bad item
    // The list A,?,C stops at "?", so only column 1 is kept, yet the shortened list still counts
    // as an item.
    EXPECT_EQ(definition.columnMap, std::vector<std::int16_t>{1});
    EXPECT_FALSE(definition.dynamicLength);
}

// INFINITE is not counted as an item, so the total stays at 8, whereas a repeated ENDROW raises it
// to 9. INFINITE=1 stores 9999 as the end row at the point where it is read, so the order of the
// entries matters.
TEST_F(PageLayoutTest, DynamicLengthAndRepeatedEndRows)
{
    struct Case {
        Lines extra;
        std::int16_t endRow;
        bool dynamic;
        int items;
    };
    const std::vector<Case> cases{
        {{"INFINITE=1"}, 9999, true, 8},
        {{"INFINITE=0"}, 40, true, 8},
        {{"INFINITE=1", "ENDROW=50"}, 50, true, 9},  // a later end row replaces it again
        {{"ENDROW=30"}, 30, false, 9},               // the last valid end row counts here
    };
    for (const Case& c : cases) {
        // The extra lines come last and so fall inside [Sheet], after ENDROW=40.
        Write(Join(Join(kTabs, kFullSheet), c.extra));
        const SheetSectionResult result = ReadSheet();
        EXPECT_EQ(definition.endRow, c.endRow) << c.extra.front();
        EXPECT_EQ(definition.dynamicLength, c.dynamic) << c.extra.front();
        EXPECT_EQ(result.itemCount, c.items) << c.extra.front();
    }
}

// Runs both readers on a shared definition file. From start row 6 the row count is 65000 - 6 + 1 =
// 64995, while the stored end row is 9999: the two readers use different limits for a dynamic
// page.
TEST_F(PageLayoutTest, RealisticDefinitions)
{
    definition.iniPath = testing::SharedFixture("KABEL.ini").string();
    EXPECT_EQ(ReadRowsPerPage(definition, dialogs), 65000 - 6 + 1);
    EXPECT_EQ(ReadSheet().status, SheetSectionStatus::Ready);
    EXPECT_EQ(definition.commonTab, "Kabellista");
    EXPECT_EQ(definition.endRow, 9999);
    EXPECT_TRUE(definition.dynamicLength);
    // Three skips in a row each keep their own place, and the sheet column after them is 5.
    EXPECT_EQ(definition.columnMap, (std::vector<std::int16_t>{1, 2, 3, 4, SkipColumn, SkipColumn, SkipColumn, 5}));
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace fyllark::templates
