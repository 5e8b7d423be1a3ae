/*
 * Drives the main form through its preview grid and checks where pages end, what the row actions
 * do to the rows, and how those actions are undone, redone and kept while templates are browsed. A
 * typical test sets a page length, loads a report built from short line lists, makes a row current
 * and then acts, because the actions work on the current row and not on a row passed to them. The
 * outcome is read back from the grid as compact text rows or as the row numbers of page ends. The
 * second fixture starts with two row actions already made, and records the expected tables for two
 * page lengths.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "preview/PreviewTable.h"
#include "shell/CommandIds.h"
#include "shell/MainFormFixture.h"
#include "shell/SettingKeys.h"

namespace fyllark::testing {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;
using Ends = std::vector<int>;
namespace commands = shell::commands;

// Ends every line with CR LF, the last one included, so a test can append another line to the
// finished text and still have a well-formed report.
std::string Report(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// A location followed by n data rows d1 .. dn.
std::vector<std::string> Group(const std::string& location, int n, int first = 1)
{
    std::vector<std::string> lines{"%" + location};
    // The number in first lets a later group go on counting: Group("L2", 1, 6) gives "%L2" and
    // "\td6", so a data row can be told from those of the group before it.
    for (int i = first; i < first + n; ++i) {
        // The leading tab leaves column 0 empty and puts the text in column 1; column 0 is where a
        // location's name stands.
        lines.push_back("\td" + std::to_string(i));
    }
    return lines;
}

// The first list is taken by value and extended, so the caller's list stays as it was and calls
// can be nested to chain several groups.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PaginationTest : public MainFormTest {
protected:
    // Every cell's text, background and picture, row by row, as the grid shows them (the standard
    // colour is the window's background, the blank picture none): what an undo must give back.
    std::vector<std::string> Cells() const
    {
        const preview::PreviewTable& table = form->fgPreView();
        std::vector<std::string> rows;
        // Starts at row 0, so a change to the heading row would show up in a comparison too.
        for (int row = 0; row < table.RowCount(); ++row) {
            std::string text;
            for (int col = 0; col < table.ColCount(); ++col) {
                // A cell whose mark has been wiped holds the window's background, while a freshly
                // loaded cell in column 0 holds the standard colour. Both are written as the same
                // number, or an exact undo would look like a difference.
                const preview::Colorref background = table.Background(row, col);
                const bool mark = table.Picture(row, col) == preview::CellPicture::PageBreak;
                text += std::string(table.Text(row, col)) + "/" +
                        std::to_string(background == preview::kStandardColor ? preview::WindowBackgroundColor
                                                                             : background) +
                        (mark ? "/mark|" : "|");
            }
            rows.push_back(text);
        }
        return rows;
    }

    // Gives the first match below the heading, or -1 when there is none. A data row has an empty
    // column 0 as well, so an empty location finds an unnamed location only if no data row stands
    // above it.
    int RowOf(std::string_view location) const
    {
        for (int row = 1; row < form->fgPreView().RowCount(); ++row) {
            if (form->fgPreView().Text(row, 0) == location) {
                return row;
            }
        }
        return -1;
    }
};

TEST_F(PaginationTest, PageEndsFallOnTheLastRowOfEveryPage)
{
    struct Case {
        std::vector<std::string> lines;
        Ends ends;
    };
    // With three rows a page, a location row does not count towards the length: for seven data
    // rows, L is row 1, d1 to d3 are rows 2 to 4, and the ends are 4 and 7. Row 8 is the last row
    // but its page is not full, so it gets no mark. A following location ends a page early, as row
    // 3 does in the second case.
    const Case cases[] = {
        {Group("L", 7), {4, 7}},
        {Join(Group("L1", 2), Group("L2", 1)), {3}},
        {Join(Group("L1", 3), Group("L2", 4)), {4, 8}},
    };
    UsePageTemplate(3);
    for (const Case& c : cases) {
        LoadReport(Report(c.lines));
        EXPECT_EQ(PageEnds(), c.ends) << c.lines.size();
    }
    // A mark paints the row and carries the picture in column 0.
    LoadReport(Report(Group("L", 7)));
    const preview::PreviewTable& table = form->fgPreView();
    EXPECT_EQ(table.Picture(4, 0), preview::CellPicture::PageBreak);
    EXPECT_EQ(table.Background(4, 0), preview::PageEndColor);
    EXPECT_EQ(table.Background(4, 1), preview::PageEndColor);
    EXPECT_EQ(table.Background(5, 0), preview::kStandardColor);
    EXPECT_EQ(table.Background(5, 1), preview::WindowBackgroundColor);
}

TEST_F(PaginationTest, DataRowsBeforeTheFirstLocationFillAWholePage)
{
    // With empty rows removed the unnamed location that opens a report goes too, so row 1 is a
    // data row; the generated document still puts rows 1 .. P on the first page.
    struct Case {
        int rowsPerPage;
        std::vector<std::string> lines;
        Ends ends;
    };
    // Without a location on top the count starts at row 1, so seven data rows end pages at 3 and
    // 6. In the second case L in row 3 cuts the first page at row 2, and its own four rows, 4 to
    // 7, fill a page at 6. With one row a page even the last row is marked, because its page is
    // full.
    const Case cases[] = {
        {3, {"\td1", "\td2", "\td3", "\td4", "\td5", "\td6", "\td7"}, {3, 6}},
        {3, Join({"\td1", "\td2"}, Group("L", 4)), {2, 6}},
        {1, {"\td1", "\td2", "\td3"}, {1, 2, 3}},
    };
    // Set before the reports are loaded, because the rows are dropped on loading; the assertion in
    // the loop makes sure that row 1 really is a data row.
    Setting(shell::settings::kIncludeEmptyRows, "0");
    for (const Case& c : cases) {
        UsePageTemplate(c.rowsPerPage);
        LoadReport(Report(c.lines));
        ASSERT_FALSE(preview::IsLocationRow(form->fgPreView(), 1));
        EXPECT_EQ(PageEnds(), c.ends) << c.rowsPerPage << " " << c.lines.size();
    }
}

TEST_F(PaginationTest, TheSettingOffWipesTheMarks)
{
    UsePageTemplate(3);
    LoadReport(Report(Group("L", 7)));
    ASSERT_EQ(PageEnds(), (Ends{4, 7}));
    Setting(shell::settings::kShowPageBreaks, "0");
    // Changing the setting does not repaint the grid here; the marks go when the page breaks are
    // shown again, which with the setting off means wiping them.
    form->ShowPageBreaks();
    EXPECT_TRUE(PageEnds().empty());
    const preview::PreviewTable& table = form->fgPreView();
    // Column 0 is left with the window's background itself and not the standard colour that an
    // unmarked row has after loading.
    EXPECT_EQ(table.Background(4, 0), preview::WindowBackgroundColor);
    EXPECT_EQ(table.Background(4, 1), preview::WindowBackgroundColor);
    EXPECT_NE(table.Picture(4, 0), preview::CellPicture::PageBreak);
}

TEST_F(PaginationTest, WithoutAUsablePageLengthMarksStay)
{
    // No [Sheet]: its message, and the marks of the last refresh stay.
    UsePageTemplate(3);
    LoadReport(Report(Group("L", 7)));
    UseTemplate({"[Common]", "Ritning=C5"});
    // Cleared after the template is changed, so that the single message counted below comes from
    // the refresh alone.
    dialogs.messages.clear();
    form->ShowPageBreaks();
    EXPECT_EQ(PageEnds(), (Ends{4, 7}));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const std::string iniPath = form->Definition().iniPath;
    EXPECT_EQ(dialogs.messages[0].text, "Ini-filen " + iniPath + "\rsaknar sektionen [Sheet].");
    EXPECT_EQ(dialogs.messages[0].title, "Kan ej använda Excel-filen");

    // No workbook: nothing at all, not even a message.
    UsePageTemplate(3);
    LoadReport(Report(Group("L", 7)));
    std::filesystem::remove(dir.Path() / "mallar" / "Mall.xlsx");
    // The setting is switched off as well, which would wipe the marks if the refresh got that far.
    // That they stay shows that the missing workbook ends the refresh first.
    Setting(shell::settings::kShowPageBreaks, "0");
    dialogs.messages.clear();
    form->ShowPageBreaks();
    EXPECT_EQ(PageEnds(), (Ends{4, 7}));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(PaginationTest, TwoLocationsInARowKeepTheirKind)
{
    UsePageTemplate(3);
    LoadReport(Report({"%Tom", "%Full", "\td1"}));
    // In this notation L is a location with its name, D a data row with columns 0 and 1, and a
    // star marks a page end; the heading is left out. "%Tom" has no data rows, so its own row ends
    // a page, and the mark must not make it count as anything but a location.
    EXPECT_EQ(Table(), (Rows{"L*|Tom", "L|Full", "D||d1"}));
    // Marked again after a refresh, and still a location row that can be deleted.
    form->ShowPageBreaks();
    EXPECT_EQ(Table(), (Rows{"L*|Tom", "L|Full", "D||d1"}));
    // Deleting "Tom" takes away only its own row, since the next row is already a named location.
    Select(1);
    form->PreviewDoubleClick();
    EXPECT_EQ(Table(), (Rows{"L|Full", "D||d1"}));
}

TEST_F(PaginationTest, AManualBreakRestartsThePage)
{
    UsePageTemplate(3);
    LoadReport(Report(Group("L", 7)));
    // Row 5 is d4, just below the page end at d3. The break goes in above it as an unnamed
    // location row, and counting starts again there: d4 to d6 fill a page, and d7 is left over.
    Select(5);
    form->PreviewDoubleClick();
    EXPECT_EQ(Table(), (Rows{"L|L", "D||d1", "D||d2", "D*||d3", "L|", "D||d4", "D||d5", "D*||d6", "D||d7"}));
    // The break row is selected: a second double-click takes it out again.
    EXPECT_EQ(form->fgPreView().CursorRow(), 5);
    form->PreviewDoubleClick();
    EXPECT_EQ(PageEnds(), (Ends{4, 7}));
    // The heading, the location and seven data rows: the break row is gone and nothing else went
    // with it.
    EXPECT_EQ(form->fgPreView().RowCount(), 9);
}

TEST_F(PaginationTest, DoubleClickChoosesByRowKind)
{
    struct Case {
        int row;
        Rows after;
    };
    // Four rows a page: d4 in row 5 fills a page, and d5 in row 6 ends one early because L2
    // follows. The rows that take a break are therefore 3 and 4, as row 2 lies directly below a
    // location.
    const Rows loaded{"L|L1", "D||d1", "D||d2", "D||d3", "D*||d4", "D*||d5", "L|L2", "D||d6"};
    const Case cases[] = {
        {0, loaded},                                                   // the heading
        {2, loaded},                                                   // directly below a location
        {5, loaded},                                                   // a page end
        {7, {"L|L1", "D||d1", "D||d2", "D||d3", "D*||d4", "D*||d5"}},  // named: deleted
        {3, {"L|L1", "D*||d1", "L|", "D||d2", "D||d3", "D||d4", "D*||d5", "L|L2", "D||d6"}},  // a break
    };
    UsePageTemplate(4);
    for (const Case& c : cases) {
        // Loaded afresh for every case, since the double-click of the case before may have changed
        // the rows.
        LoadReport(Report(Join(Group("L1", 5), Group("L2", 1, 6))));
        ASSERT_EQ(Table(), loaded);
        Select(c.row);
        form->PreviewDoubleClick();
        EXPECT_EQ(Table(), c.after) << c.row;
    }
}

TEST_F(PaginationTest, DeletingALocationStopsAtTheNextName)
{
    struct Case {
        std::vector<std::string> lines;
        int row;
        Rows after;
    };
    // No page template is set here, so the expected rows carry no stars and the cases show only
    // how far a deletion reaches. It starts at the selected location and runs down to the next row
    // with text in column 0, or to the end of the table.
    const Case cases[] = {
        // The last group goes to the end of the table.
        {Join(Group("L1", 1), Group("L2", 3)), 3, {"L|L1", "D||d1"}},
        // A following named location stops it, also as the last row.
        {Join(Group("L1", 2), Group("L2", 0)), 1, {"L|L2"}},
        {Join(Join(Group("L1", 2), Group("L2", 1)), Group("L3", 1)), 4, {"L|L1", "D||d1", "D||d2", "L|L3", "D||d1"}},
        // A data row with text in column 0 stops it too.
        {{"%L1", "\td1", "x\td2", "%L2"}, 1, {"D|x|d2", "L|L2"}},
    };
    for (const Case& c : cases) {
        LoadReport(Report(c.lines));
        Select(c.row);
        form->DeleteLocation();
        EXPECT_EQ(Table(), c.after) << c.row;
    }
}

TEST_F(PaginationTest, RowActionsIgnoreRowsOfAnotherKind)
{
    UsePageTemplate(3);
    LoadReport(Report(Group("L", 4)));
    const Rows loaded = Table();
    // Row 2 is a data row, row 1 a named location and row 0 the heading; each gets commands that
    // do not suit it, and the table must come through unchanged.
    Select(2);
    form->ExecuteCommand(commands::kDeleteLocation);
    form->ExecuteCommand(commands::kRemoveManualPageBreak);
    Select(1);
    form->ExecuteCommand(commands::kInsertManualPageBreak);
    Select(0);
    form->ExecuteCommand(commands::kDeleteLocation);
    EXPECT_EQ(Table(), loaded);

    Select(3);
    form->ExecuteCommand(commands::kInsertManualPageBreak);
    EXPECT_EQ(Table(), (Rows{"L|L", "D*||d1", "L|", "D||d2", "D||d3", "D*||d4"}));
    // No row is selected in between: inserting leaves the new break row current, so the removal
    // acts on that row.
    form->ExecuteCommand(commands::kRemoveManualPageBreak);
    EXPECT_EQ(Table(), loaded);
}

TEST_F(PaginationTest, TheContextMenuOffersWhatTheRowAllows)
{
    struct Case {
        int row;
        int y;
        std::vector<bool> enabled;
    };
    UsePageTemplate(3);
    LoadReport(Report({"%Plats 1", "\td1", "\td2", "\td3", "\td4", "%Plats 2", "\td5"}));
    Select(3);
    form->ExecuteCommand(commands::kInsertManualPageBreak);
    // The break before d2 leaves d1 alone on its page, and d2 to d4 fill the next one. Of the data
    // rows only d3 in row 5 can take another break: rows 2, 4 and 8 lie directly below a location
    // or a break, and row 6 is a page end.
    ASSERT_EQ(Table(), (Rows{"L|Plats 1", "D*||d1", "L|", "D||d2", "D||d3", "D*||d4", "L|Plats 2", "D||d5"}));
    // The first height past the heading. One less still counts as the heading, which the last case
    // uses: the menu opens there, but the three row actions are disabled even though row 1 is
    // current.
    const int below = form->fgPreView().RowHeight(0) + 1;
    const Case cases[] = {
        {1, below, {true, false, false}},      {2, below, {false, false, false}},
        {3, below, {false, false, true}},      {4, below, {false, false, false}},
        {5, below, {false, true, false}},      {6, below, {false, false, false}},
        {7, below, {true, false, false}},      {8, below, {false, false, false}},
        {1, below - 1, {false, false, false}},  // on the heading row
    };
    for (const Case& c : cases) {
        Select(c.row);
        form->PreviewMouseUp(shell::kRightButton, 0, 100, c.y);
        const shell::ContextMenuState& menu = form->ContextMenu();
        ASSERT_TRUE(menu.shown);
        EXPECT_EQ(menu.name, "Popup");
        ASSERT_EQ(menu.items.size(), 5u);
        // Column 0 of the current row goes into the caption whatever kind of row it is, so on a
        // break or an ordinary data row the caption ends after the space.
        const std::string location(form->fgPreView().Text(c.row, 0));
        EXPECT_EQ(menu.items[0],
                  (shell::ContextMenuItem{951, "&Radera placering " + location, c.enabled[0], false, {}}));
        EXPECT_EQ(menu.items[1],
                  (shell::ContextMenuItem{952, "&Infoga manuell sidbrytning här", c.enabled[1], false, {}}));
        EXPECT_EQ(menu.items[2],
                  (shell::ContextMenuItem{953, "Ta &bort manuell sidbrytning", c.enabled[2], false, {}}));
        // The break inserted above can be taken back; nothing was taken back to do again.
        EXPECT_EQ(menu.items[3], (shell::ContextMenuItem{954, "&Ångra", true, true, "Ctrl+Z"}));
        EXPECT_EQ(menu.items[4], (shell::ContextMenuItem{955, "&Gör om", false, false, "Ctrl+Y"}));
        form->DismissContextMenu();
    }
    // Only the right button, and only over a report row.
    Select(1);
    form->PreviewMouseUp(shell::kLeftButton, 0, 100, below);
    EXPECT_FALSE(form->ContextMenu().shown);
    Select(0);
    form->PreviewMouseUp(shell::kRightButton, 0, 100, below);
    EXPECT_FALSE(form->ContextMenu().shown);

    // The chosen item comes back as a command.
    Select(1);
    form->PreviewMouseUp(shell::kRightButton, 0, 100, below);
    // Running the command also closes the menu. The deletion goes past the break row, because an
    // unnamed location does not stop it, and ends at "Plats 2".
    form->ExecuteCommand(form->ContextMenu().items[0].id);
    EXPECT_FALSE(form->ContextMenu().shown);
    EXPECT_EQ(Table(), (Rows{"L|Plats 2", "D||d5"}));
}

TEST_F(PaginationTest, CaptionsAndColumnMarksComeFromTheTemplate)
{
    UsePageTemplate(30, "A, !,C");
    // A template alone is not enough to generate a workbook; the command is still disabled before
    // a report is loaded.
    EXPECT_FALSE(form->Command(commands::kGenerateWorkbook).enabled);
    LoadReport(Report({"%L", "\ta\tb\tc\td"}));
    const preview::PreviewTable& table = form->fgPreView();
    // The widest line decides the column count; the captions keep their spaces plus one.
    ASSERT_EQ(table.ColCount(), 5);
    EXPECT_EQ(table.Text(0, 1), "A ");
    EXPECT_EQ(table.Text(0, 2), " ! ");
    EXPECT_EQ(table.Text(0, 3), "C ");
    EXPECT_TRUE(table.HeadingBold(1));
    EXPECT_EQ(table.HeadingFontSize(3), 10);
    // The exclamation mark in the second caption marks column 2, and its data cells are coloured
    // accordingly.
    EXPECT_EQ(table.Background(2, 2), preview::MarkedColumnColor);
    EXPECT_EQ(table.Background(2, 1), preview::WindowBackgroundColor);
    EXPECT_EQ(table.Background(2, 4), preview::WindowBackgroundColor);
    // On a location row the row's own colour wins over that of the marked column.
    EXPECT_EQ(table.Background(1, 2), preview::LocationRowColor);
}

TEST_F(PaginationTest, HeaderSlotsFollowTheFocusRules)
{
    // The text after the bar is a field's starting value, and a lone full stop there stands for
    // today's date. Three fields are given, so the slot at index 3 stays disabled.
    UseTemplate({"[Common]", "Projekt=C3|Norra", "Datum=C4|.", "Rev=C5", "[Sheet]", "COLUMNS=A,B"});
    const templates::HeaderSlots& slots = form->HeaderSlots();
    EXPECT_EQ(slots[0].caption, "Projekt");
    EXPECT_EQ(slots[1].text, kToday);
    EXPECT_FALSE(slots[3].enabled);

    form->FieldFocusReceived(2);
    form->SetFieldText(2, ".");
    // Enter turns the typed full stop into today's date and moves on. Slot 2 is the last enabled
    // one, so the focus wraps round to slot 0 and selects its whole text, five characters for
    // "Norra".
    form->FieldKeyTyped(2, 13);
    EXPECT_EQ(slots[2].text, kToday);
    EXPECT_EQ(form->FocusedField(), 0);
    EXPECT_EQ(slots[0].selectionLength, std::string("Norra").size());
    // An ordinary character leaves the focus where it is.
    form->FieldKeyTyped(0, 'x');
    EXPECT_EQ(form->FocusedField(), 0);
    // The sheet number field takes a digit and turns down a minus sign.
    EXPECT_TRUE(form->SheetNoKeyTyped('7'));
    EXPECT_FALSE(form->SheetNoKeyTyped('-'));
}

// --- Undo and redo ------------------------------------------------------------------------------

TEST_F(PaginationTest, EachRowActionIsUndoneAndRedoneExactly)
{
    struct Case {
        const char* name;
        std::string row;  // the location named, or a data row's text in column 1
        int command;
    };
    // Page ends inside the deleted group and before it, which the deletion leaves as they were.
    const std::string report = Report(Join(Join({"\td0"}, Group("Plats 1", 5)), Group("Plats 2", 4, 6)));
    const Case cases[] = {
        {"a break inserted", "d2", commands::kInsertManualPageBreak},
        {"the opening break removed", "", commands::kRemoveManualPageBreak},
        {"a location deleted", "Plats 1", commands::kDeleteLocation},
        {"the last location deleted", "Plats 2", commands::kDeleteLocation},
    };
    UsePageTemplate(3);
    for (const Case& c : cases) {
        LoadReport(report);
        // The second case looks for an empty name, so the opening break must be row 1 for the
        // search to hit it and not a data row.
        ASSERT_TRUE(preview::IsUnnamedLocationRow(form->fgPreView(), 1));
        const std::vector<std::string> loaded = Cells();
        int row = RowOf(c.row);
        // Data rows are looked up by their text in column 1, since their column 0 is empty; the
        // names of locations do not begin with a small d and skip this loop.
        for (int r = 1; r < form->fgPreView().RowCount() && c.row.starts_with("d"); ++r) {
            if (form->fgPreView().Text(r, 1) == c.row) {
                row = r;
            }
        }
        ASSERT_GE(row, 1) << c.name;
        Select(row);
        form->ExecuteCommand(c.command);
        const std::vector<std::string> edited = Cells();
        // Guards against an action that did nothing, for which all the comparisons below would
        // pass.
        ASSERT_NE(edited, loaded) << c.name;
        // The second round undoes an edit that was itself redone, so it shows that a redo leaves
        // the history fit for another undo.
        for (int round = 0; round < 2; ++round) {
            form->ExecuteCommand(commands::kUndoPreviewEdit);
            EXPECT_EQ(Cells(), loaded) << c.name;
            // Undoing also makes the row current again that the action was carried out on.
            EXPECT_EQ(form->fgPreView().CursorRow(), row) << c.name;
            form->ExecuteCommand(commands::kUndoPreviewEdit);  // nothing more to take back
            EXPECT_EQ(Cells(), loaded) << c.name;
            form->ExecuteCommand(commands::kRedoPreviewEdit);
            EXPECT_EQ(Cells(), edited) << c.name;
            form->ExecuteCommand(commands::kRedoPreviewEdit);  // nothing more to do again
            EXPECT_EQ(Cells(), edited) << c.name;
        }
    }
}

TEST_F(PaginationTest, EditsAreUndoneInTurnUntilTheReportIsLoadedAgain)
{
    UsePageTemplate(3);
    LoadReport(Report(Join(Group("Plats 1", 5), Group("Plats 2", 4, 6))));
    // The table before any edit and after each one, four in all; the loops below walk through them
    // backwards and then forwards.
    std::vector<Rows> states{Table()};
    // A break by double-click, one by the key, then the first location deleted by the key.
    Select(3);
    form->PreviewDoubleClick();
    states.push_back(Table());
    // With the first break in row 3, row 5 is now d3, so this break leaves d2 alone between the
    // two.
    Select(5);
    form->PreviewInsertKey();
    states.push_back(Table());
    Select(1);
    form->PreviewDeleteKey();
    states.push_back(Table());
    ASSERT_EQ(Table(), (Rows{"L|Plats 2", "D||d6", "D||d7", "D*||d8", "D||d9"}));

    // Starts one step back from the newest state, which is the one on show; three undos then lead
    // to the loaded table.
    for (auto state = states.rbegin() + 1; state != states.rend(); ++state) {
        form->UndoPreviewEdit();
        EXPECT_EQ(Table(), *state);
    }
    EXPECT_FALSE(form->CanUndoPreviewEdit());
    for (auto state = states.begin() + 1; state != states.end(); ++state) {
        form->RedoPreviewEdit();
        EXPECT_EQ(Table(), *state);
    }

    // A new edit after an undo drops what could have been done again.
    form->UndoPreviewEdit();
    form->UndoPreviewEdit();
    ASSERT_TRUE(form->CanRedoPreviewEdit());
    // Two undos lead back to states[1], where row 5 is d3 again. The same insertion gives the same
    // table as before, yet the redo entries are gone.
    Select(5);
    form->PreviewInsertKey();
    EXPECT_EQ(Table(), states[2]);
    EXPECT_FALSE(form->CanRedoPreviewEdit());
    EXPECT_TRUE(form->CanUndoPreviewEdit());

    // Not in the header view, where the preview is out of sight.
    form->ShowFieldsView();
    const Rows shown = Table();
    form->ExecuteCommand(commands::kUndoPreviewEdit);
    EXPECT_EQ(Table(), shown);
    form->ShowReportView();

    // A reload, and a clean-up that changes the rows, end the history.
    form->PreviewKrdkDump();
    EXPECT_FALSE(form->CanUndoPreviewEdit());
    // The reload emptied the history, so a new edit is needed before the clean-up can be seen to
    // end it.
    Select(3);
    form->PreviewInsertKey();
    form->SetIncludeEmptyRows(false);
    EXPECT_FALSE(form->CanUndoPreviewEdit());
    // The undo command must then leave the cleaned rows alone, as the stored edits no longer fit
    // them.
    const Rows cleaned = Table();
    form->ExecuteCommand(commands::kUndoPreviewEdit);
    EXPECT_EQ(Table(), cleaned);
}

TEST_F(PaginationTest, TheGridKeysActAsTheDoubleClickAndTheMenu)
{
    UsePageTemplate(4);
    const Rows loaded{"L|L1", "D||d1", "D||d2", "D||d3", "D*||d4", "D*||d5", "L|L2", "D||d6"};
    const int below = form->fgPreView().RowHeight(0) + 1;
    for (int row = 1; row <= 8; ++row) {
        // Every row is tried on two identical loads: the first gives the double-click's result,
        // and the second is used for the keys.
        LoadReport(Report(Join(Group("L1", 5), Group("L2", 1, 6))));
        Select(row);
        form->PreviewDoubleClick();
        const Rows clicked = Table();

        LoadReport(Report(Join(Group("L1", 5), Group("L2", 1, 6))));
        ASSERT_EQ(Table(), loaded);
        // The menu key offers what a right-click on the row offers.
        Select(row);
        form->PreviewMouseUp(shell::kRightButton, 0, 100, below);
        // Copied, because closing the menu and opening it by the key replaces what the form holds.
        const std::vector<shell::ContextMenuItem> offered = form->ContextMenu().items;
        form->DismissContextMenu();
        form->PreviewMenuKey(300, 400);
        EXPECT_TRUE(form->ContextMenu().shown);
        EXPECT_EQ(form->ContextMenu().items, offered) << row;
        EXPECT_EQ(form->ContextMenu().y, 400);
        form->DismissContextMenu();

        // Delete removes a named location, Insert puts a break in or out: each where a
        // double-click would, and nothing on a row of another kind.
        const bool named = preview::IsNamedLocationRow(form->fgPreView(), row);
        if (named) {
            form->PreviewInsertKey();
            EXPECT_EQ(Table(), loaded) << row;
            form->PreviewDeleteKey();
        } else {
            form->PreviewDeleteKey();
            EXPECT_EQ(Table(), loaded) << row;
            form->PreviewInsertKey();
        }
        EXPECT_EQ(Table(), clicked) << row;
    }
    // Insert on a break takes it out again.
    LoadReport(Report(Join(Group("L1", 5), Group("L2", 1, 6))));
    Select(3);
    form->PreviewInsertKey();
    ASSERT_TRUE(preview::IsUnnamedLocationRow(form->fgPreView(), 3));
    // The first press leaves the new break row current, so the second one acts on it.
    form->PreviewInsertKey();
    EXPECT_EQ(Table(), loaded);
    // Without a current row the menu key shows nothing.
    Select(0);
    form->PreviewMenuKey(0, 0);
    EXPECT_FALSE(form->ContextMenu().shown);
}

TEST_F(PaginationTest, CancellingTheFileDialogKeepsThePreviewAsItWas)
{
    UsePageTemplate(3);
    const auto path = LoadReport(Report(Join(Group("Plats 1", 4), Group("Plats 2", 2, 5))));
    const Rows loaded = Table();
    Select(3);
    form->ExecuteCommand(commands::kInsertManualPageBreak);
    // The break has moved "Plats 2" down by one row, so it is looked up and not given as a number.
    Select(RowOf("Plats 2"));
    form->ExecuteCommand(commands::kDeleteLocation);
    const std::vector<std::string> edited = Cells();
    // The default "-" would tell a missing setting from an empty one.
    const std::string stored = form->Settings().ReadSetting(shell::settings::kLastKrdkDmp, "-");

    // No value stands for a dialog that was cancelled. The count of requests below makes sure that
    // the dialog was really reached.
    dialogs.ChooseFile(std::nullopt);
    form->ExecuteCommand(commands::kChooseTextFile);
    ASSERT_EQ(dialogs.openFileRequests.size(), 1u);
    EXPECT_EQ(Cells(), edited);
    EXPECT_EQ(form->cboKrdkDump().text, path.string());
    EXPECT_EQ(form->Settings().ReadSetting(shell::settings::kLastKrdkDmp, "-"), stored);
    // The edits can still be taken back.
    form->ExecuteCommand(commands::kUndoPreviewEdit);
    form->ExecuteCommand(commands::kUndoPreviewEdit);
    EXPECT_EQ(Table(), loaded);
}

// --- Browsing the templates --------------------------------------------------------------------

class BrowsingTest : public PaginationTest {
protected:
    // A folder holding the report's template "Mall.xlsx" with pages of rowsPerPage rows.
    std::string PageFolder(const std::string& name, int rowsPerPage)
    {
        dir.WriteFile(name + "/Mall.xlsx", "not read by the preview");
        // The page runs from row 8 to row 7 + rowsPerPage, both included: for three rows ENDROW is
        // 10, which gives rows 8, 9 and 10.
        dir.WriteFile(name + "/Mall.ini", "[Common]\r\nRitning=C5\r\n[Sheet]\r\nSTARTROW=8\r\nENDROW=" +
                                              std::to_string(7 + rowsPerPage) + "\r\nCOLUMNS=A,B,C\r\n");
        return (dir.Path() / name).string();
    }

    // A break before the data row `before`, then the second location deleted; the table after each.
    std::vector<Rows> Edit(const std::string& before = "d2")
    {
        for (int row = 1; row < form->fgPreView().RowCount(); ++row) {
            if (form->fgPreView().Text(row, 1) == before) {
                Select(row);
            }
        }
        // One row more after the insertion proves that the break went in; a row that refuses it
        // would otherwise leave the tests comparing the wrong tables.
        const std::size_t rows = Table().size();
        form->ExecuteCommand(commands::kInsertManualPageBreak);
        const Rows broken = Table();
        EXPECT_EQ(broken.size(), rows + 1) << "no break before " << before;
        // Looked up after the insertion, which shifts the rows below the break.
        Select(RowOf("Plats 2"));
        form->ExecuteCommand(commands::kDeleteLocation);
        return {broken, Table()};
    }

    void SetUp() override
    {
        form->SetReportId("Mall");
        three = PageFolder("tre", 3);
        five = PageFolder("fem", 5);
        // Two folders without a usable template: one is empty, and the other holds a workbook
        // whose name does not match the report id "Mall".
        fs::create_directories(dir.Path() / "tom");
        dir.WriteFile("annan/Annan.xlsx", "another report's template");
        // What the same edits give with five rows a page.
        form->SetBoxText(shell::SelectionBox::RdsDir, five);
        LoadReport(kReport);
        editedFive = Edit()[1];
        form->SetBoxText(shell::SelectionBox::RdsDir, three);
        // Loading again drops the edits made with five rows a page, so the history that the tests
        // start from holds exactly the two edits made below.
        path = LoadReport(kReport);
        loaded = Table();
        const std::vector<Rows> states = Edit();
        broken = states[0];
        edited = states[1];
    }

    // The table as a fresh reading of the report shows it.
    Rows Reloaded()
    {
        // Compares the table from before the re-reading with the one after it, so a row action
        // that is still in effect shows up as a difference here.
        const Rows shown = Table();
        form->PreviewKrdkDump();
        const Rows fresh = Table();
        EXPECT_EQ(shown, fresh);
        return fresh;
    }

    using Box = shell::SelectionBox;
    // Twelve data rows, numbered throughout, so that a data row's text picks out one row in the
    // whole report.
    static inline const std::string kReport =
        Report(Join(Join(Group("Plats 1", 5), Group("Plats 2", 4, 6)), Group("Plats 3", 3, 10)));
    std::string three;
    std::string five;
    std::filesystem::path path;
    Rows loaded;
    Rows broken;
    Rows edited;
    Rows editedFive;
};

TEST_F(BrowsingTest, TheRowActionsSurviveLookingAtOtherTemplates)
{
    // The two lengths must give different tables, or the steps could not tell whether the marks
    // were worked out anew. After the edits d2 to d5 follow the break: three rows a page end one
    // at d4 and again at d5, five rows only at d5.
    ASSERT_NE(editedFive, edited);
    // The steps run in order, and each starts from the folder the one before left behind, so "and
    // back" needs the step to five rows ahead of it.
    const struct {
        const char* step;
        std::function<void()> change;
        const Rows& shown;
    } steps[] = {
        {"a folder without templates and back",
         [&] {
             form->SetBoxText(Box::RdsDir, (dir.Path() / "tom").string());
             form->SetBoxText(Box::RdsDir, three);
         },
         edited},
        {"a folder without a match and back",
         [&] {
             form->SetBoxText(Box::RdsDir, (dir.Path() / "annan").string());
             form->SetBoxText(Box::RdsDir, three);
         },
         edited},
        {"a template of another page length", [&] { form->SetBoxText(Box::RdsDir, five); }, editedFive},
        {"and back", [&] { form->SetBoxText(Box::RdsDir, three); }, edited},
        {"the same template picked again", [&] { form->SetBoxText(Box::RdsFile, "Mall.xlsx"); }, edited},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(Table(), step.shown) << step.step;
        EXPECT_TRUE(form->CanUndoPreviewEdit()) << step.step;
        EXPECT_FALSE(form->CanRedoPreviewEdit()) << step.step;
    }

    form->ExecuteCommand(commands::kUndoPreviewEdit);
    EXPECT_EQ(Table(), broken);
    form->ExecuteCommand(commands::kUndoPreviewEdit);
    EXPECT_EQ(Table(), loaded);
    EXPECT_FALSE(form->CanUndoPreviewEdit());
    form->ExecuteCommand(commands::kRedoPreviewEdit);
    EXPECT_EQ(Table(), broken);

    // What was undone can be done again after browsing too, on the other page length as well.
    form->SetBoxText(Box::RdsDir, five);
    form->SetBoxText(Box::RdsDir, three);
    EXPECT_EQ(Table(), broken);
    ASSERT_TRUE(form->CanRedoPreviewEdit());
    form->ExecuteCommand(commands::kRedoPreviewEdit);
    EXPECT_EQ(Table(), edited);
    form->ExecuteCommand(commands::kUndoPreviewEdit);
    form->ExecuteCommand(commands::kUndoPreviewEdit);
    // Both edits are undone with three rows a page and redone with five. The marks have to follow
    // the template now in use, not the one the edits were made with.
    form->SetBoxText(Box::RdsDir, five);
    form->ExecuteCommand(commands::kRedoPreviewEdit);
    form->ExecuteCommand(commands::kRedoPreviewEdit);
    EXPECT_EQ(Table(), editedFive);
    EXPECT_FALSE(form->CanRedoPreviewEdit());
}

// A break goes in only where no page ends, yet one that another length's page ends at stays.
TEST_F(BrowsingTest, ABreakWhereAnotherLengthEndsAPageStays)
{
    // Loading drops the edits of the set-up, so the two undos at the end lead all the way back to
    // the loaded table.
    LoadReport(kReport);
    const Rows edited4 = Edit("d4")[1];
    form->SetBoxText(Box::RdsDir, five);
    // The break stands above d4, below the location and d1 to d3, and is still row 5 with five
    // rows a page; the deletion of "Plats 2" has been carried over as well.
    EXPECT_TRUE(preview::IsUnnamedLocationRow(form->fgPreView(), 5));
    EXPECT_EQ(RowOf("Plats 2"), -1);
    form->SetBoxText(Box::RdsDir, three);
    EXPECT_EQ(Table(), edited4);
    form->ExecuteCommand(commands::kUndoPreviewEdit);
    form->ExecuteCommand(commands::kUndoPreviewEdit);
    EXPECT_EQ(Table(), loaded);
}

TEST_F(BrowsingTest, AnotherReadingOfTheReportDropsTheRowActions)
{
    const struct {
        const char* step;
        std::function<void()> change;
    } cases[] = {
        {"the report grew while another folder was shown",
         [&] {
             form->SetBoxText(Box::RdsDir, (dir.Path() / "tom").string());
             dir.WriteFile("krdk_report.txt", kReport + "\td13\r\n");
             form->SetBoxText(Box::RdsDir, three);
         }},
        {"the report rewritten to the same size",
         [&] {
             // The time is moved on by two seconds from the old one, so the rewritten file has a
             // later time even where file times are coarse. Its size is unchanged, as "x4"
             // replaces "d4".
             const auto written = fs::last_write_time(path);
             std::string bytes = kReport;
             bytes.replace(bytes.find("d4"), 2, "x4");
             dir.WriteFile("krdk_report.txt", bytes);
             fs::last_write_time(path, written + std::chrono::seconds(2));
             form->SetBoxText(Box::RdsDir, five);
         }},
        {"the refresh command", [&] { form->ExecuteCommand(commands::kRefreshReport); }},
        {"the report picked again", [&] { form->SetBoxText(Box::KrdkDump, path.string()); }},
    };
    for (const auto& c : cases) {
        // An earlier case may have left the folder with five rows a page, while the table expected
        // below is for three.
        form->SetBoxText(Box::RdsDir, three);
        path = LoadReport(kReport);
        Edit();
        ASSERT_EQ(Table(), edited) << c.step;
        c.change();
        EXPECT_EQ(form->cboKrdkDump().text, path.string()) << c.step;
        // An empty preview would also have nothing to undo and would equal its own reloading, so
        // the rows must be seen to be there.
        EXPECT_GT(form->fgPreView().RowCount(), 10) << c.step;
        EXPECT_FALSE(form->CanUndoPreviewEdit()) << c.step;
        // The comparison inside Reloaded is made before and after the re-reading, so the result
        // does not hang on which of the two arguments here is worked out first.
        EXPECT_EQ(Table(), Reloaded()) << c.step;
    }
}

}  // namespace
}  // namespace fyllark::testing
