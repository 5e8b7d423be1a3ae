/*
 * Checks PreviewTable as a grid whose row 0 is a heading, and whose cells may point into a text
 * buffer the table has adopted. The first tests take one kind of edit at a time: texts, rows,
 * columns, colours and pictures. The large random test makes the same edits on the table and on
 * DenseModel, a plain grid, and compares every cell after each step, so it covers orders of edits
 * that the others do not. PreviewTableClock lets some of those runs start with the paint counter
 * close to its end. The last test bounds the memory that narrow rows take in a wide table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextCase.h"
#include "preview/PreviewTable.h"

namespace fyllark::preview {
namespace {

// The first entry is the heading's text, so expected lists have one entry more than there are
// report rows. The texts are copied, so later edits do not touch them.
std::vector<std::string> Column(const PreviewTable& table, int col)
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(table.RowCount()));
    for (int row = 0; row < table.RowCount(); ++row) {
        texts.emplace_back(table.Text(row, col));
    }
    return texts;
}

// A table whose rows point into an adopted text, as after a load.
class AdoptedTable : public ::testing::Test {
protected:
    // The buffer holds 11 bytes without a closing zero, and the fields start at 0, 3, 6 and 9. The
    // table then has the heading, row 1 with aa and bb, and row 2 with cc and dd.
    AdoptedTable()
    {
        const std::string_view source = "aa\tbb\tcc\tdd";
        auto bytes = std::make_unique<char[]>(source.size());
        std::memcpy(bytes.get(), source.data(), source.size());
        text = table.AdoptText(std::move(bytes), source.size());
        AppendRow({{text, 2}, {text + 3, 2}});
        AppendRow({{text + 6, 2}, {text + 9, 2}});
    }

    void AppendRow(std::vector<std::string_view> fields) { table.AppendRow(fields, kStandardColor); }

    PreviewTable table;
    char* text = nullptr;
};

TEST_F(AdoptedTable, EditsNeverDisturbOtherCells)
{
    // Shorter (a suffix cut), another cell's text, a longer foreign text, a text of the table's
    // own heading: each lands in its cell only.
    table.SetText(1, 1, table.Text(1, 1).substr(0, 1));
    // The new text is a view of another cell in the same table, so both cells then read dd and
    // must still be separate for later edits.
    table.SetText(2, 0, table.Text(2, 1));
    table.SetText(0, 1, "Kabel ");
    table.SetText(1, 0, std::string(100'000, 'x'));
    // The source is the heading cell's text, which the table got through SetText and not from the
    // adopted buffer. The trailing space has to come along, as SetText does not trim.
    table.SetText(2, 1, table.Text(0, 1));
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"", std::string(100'000, 'x'), "dd"}));
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"Kabel ", "b", "Kabel "}));
    // The adopted bytes themselves are never rewritten.
    EXPECT_EQ(std::string_view(text, 11), "aa\tbb\tcc\tdd");
}

// After the insertion the rows are heading, aa/bb, new, cc/dd. Removing row 1 moves the painted
// row up to 1 and its colour has to follow, while the row below it stays unpainted.
TEST_F(AdoptedTable, RowsMoveAsAWholeAndClearingKeepsTheHeading)
{
    table.SetText(0, 0, "Plats");
    table.SetHeadingFont(1, true, 10);
    ASSERT_TRUE(table.InsertRow(2));
    table.SetText(2, 1, "new");
    table.SetBackground(2, 0, 2, 1, LocationRowColor);
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"", "bb", "new", "dd"}));
    EXPECT_EQ(table.Background(3, 0), kStandardColor);
    EXPECT_TRUE(table.RemoveRow(1));
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"Plats", "", "cc"}));
    EXPECT_EQ(table.Background(1, 1), LocationRowColor);
    // Row 0 is the heading: it cannot be removed, and nothing can be put above it.
    EXPECT_FALSE(table.RemoveRow(0));
    EXPECT_FALSE(table.InsertRow(0));

    table.SetCursorRow(2);
    // Cutting down to one row keeps the heading's text and font, and the cursor, which stood on a
    // row now gone, falls back to 0.
    table.SetRowCount(1);
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.CursorRow(), 0);
    EXPECT_EQ(table.Text(0, 0), "Plats");
    EXPECT_TRUE(table.HeadingBold(1));
    // Growing again has to give blank rows, not the texts and colours the old rows had.
    table.SetRowCount(3);
    EXPECT_TRUE(table.Text(2, 1).empty());
    EXPECT_EQ(table.Background(2, 1), kStandardColor);
}

TEST_F(AdoptedTable, RemovingRowsByConditionKeepsTheOrder)
{
    for (int i = 0; i < 6; ++i) {
        // The number is a temporary string that is gone after this call, so the table must copy
        // texts that lie outside its adopted buffer.
        AppendRow({"", std::to_string(i)});
    }
    // The condition is asked about row numbers as they were before the removal. Rows 1, 3, 5 and 7
    // go, which are bb, 0, 2 and 4; numbers shifting during the removal would pick others.
    const int removed = table.RemoveRowsIf([](int row) { return row % 2 == 1; });
    EXPECT_EQ(removed, 4);
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"", "dd", "1", "3", "5"}));
    // The arguments are first row and count: rows 2 and 3, holding 1 and 3, go.
    table.RemoveRows(2, 2);
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"", "dd", "5"}));
}

TEST_F(AdoptedTable, RowsTakenOutComeBackAsTheyWere)
{
    for (int i = 0; i < 4; ++i) {
        AppendRow({"", std::to_string(i)});
    }
    table.SetBackground(4, 0, 4, 1, LocationRowColor);
    table.SetText(3, 1, "edited");
    // Takes out rows 3 and 4, the edited one and the painted one. The handles are all that is
    // needed to put them back.
    const std::vector<PreviewTable::RowHandle> taken = table.TakeRows(3, 2);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"", "bb", "dd", "2", "3"}));
    // A column painted while they are out shows on them too, as on every report row.
    table.SetBackground(1, 1, table.RowCount() - 1, 1, MarkedColumnColor);
    ASSERT_TRUE(table.PutBackRows(3, taken));
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"", "bb", "dd", "edited", "1", "2", "3"}));
    EXPECT_EQ(Column(table, 0)[1], "aa");
    // Column 0 was not painted while the rows were out, so row 4 has its old colour there. In
    // column 1 the later paint wins.
    EXPECT_EQ(table.Background(4, 0), LocationRowColor);
    EXPECT_EQ(table.Background(3, 0), kStandardColor);
    EXPECT_EQ(table.Background(4, 1), MarkedColumnColor);

    // Out of the table, or a row that is not one, is refused; nothing is taken beyond the end.
    EXPECT_FALSE(table.PutBackRows(0, taken));
    EXPECT_FALSE(table.PutBackRows(table.RowCount() + 1, taken));
    const PreviewTable::RowHandle heading = 0;
    EXPECT_FALSE(table.PutBackRows(1, std::span(&heading, 1)));
    // Row 6 is the last of seven, so asking for five gives one. After that row 6 does not exist
    // and nothing is taken.
    EXPECT_EQ(table.TakeRows(6, 5).size(), 1u);
    EXPECT_TRUE(table.TakeRows(6, 1).empty());
}

TEST(PreviewTable, MovingAColumnTakesEverythingOfItAlong)
{
    PreviewTable table;
    std::vector<std::string_view> fields{"0", "1", "2", "3"};
    table.AppendRow(fields, kStandardColor);
    table.SetText(0, 3, "caption");
    table.SetColumnWidth(3, 777);
    table.SetBackground(1, 3, 1, 3, MarkedColumnColor);
    table.SetPicture(1, 3, CellPicture::PageBreak);
    // The second argument is the place the column ends up in, and those between shift by one: 0 1
    // 2 3 becomes 3 0 1 2. Moving 0 to 2 afterwards gives 0 1 3 2.
    table.MoveColumn(3, 0);
    EXPECT_EQ(table.Text(0, 0), "caption");
    EXPECT_EQ(table.Text(1, 0), "3");
    EXPECT_EQ(table.Text(1, 1), "0");
    EXPECT_EQ(table.Text(1, 3), "2");
    EXPECT_EQ(table.ColumnWidth(0), 777);
    EXPECT_EQ(table.Background(1, 0), MarkedColumnColor);
    EXPECT_EQ(table.Picture(1, 0), CellPicture::PageBreak);
    table.MoveColumn(0, 2);
    EXPECT_EQ(table.Text(1, 2), "3");
    EXPECT_EQ(table.Text(1, 0), "0");
}

TEST(PreviewTable, ColoursAndPicturesAreKeptApart)
{
    PreviewTable table;
    table.SetRowCount(3);
    table.SetColCount(2);
    table.SetPicture(1, 0, CellPicture::PageBreak);
    // More distinct colours over time than a cell's style can index at once.
    for (Colorref colour = 1; colour <= 40'000; ++colour) {
        // Each pass repaints the same four cells, so only the latest colour is still in use.
        // Styles left behind by older ones must not use up the room, nor may the picture in one of
        // the cells get lost.
        table.SetBackground(1, 0, 2, 1, colour);
    }
    EXPECT_EQ(table.Background(1, 0), 40'000u);
    EXPECT_EQ(table.Background(2, 1), 40'000u);
    EXPECT_EQ(table.Picture(1, 0), CellPicture::PageBreak);
    EXPECT_EQ(table.Picture(2, 0), CellPicture::None);
    table.SetPicture(1, 0, CellPicture::Blank);
    EXPECT_EQ(table.Background(1, 0), 40'000u);
    // A rectangle beyond the table is cut to it.
    table.SetBackground(-5, 1, 99, 99, PageEndColor);
    // The rectangle starts at row -5, so cutting it to the table takes in the heading. It starts
    // at column 1, so column 0 keeps its colour.
    EXPECT_EQ(table.Background(0, 1), PageEndColor);
    EXPECT_EQ(table.Background(2, 0), 40'000u);
}

}  // namespace
}  // namespace fyllark::preview

namespace fyllark::preview {

// The paint counter, set for a test of what happens when it wraps.
class PreviewTableClock {
public:
    // The class stands outside the unnamed namespace so that PreviewTable can name it as a friend.
    // It is called on a new table, before anything has been painted.
    static void Set(PreviewTable& table, std::uint32_t value) { table.m_clock = value; }
};

namespace {

// The table as a plain grid of cells, each written when it is painted: what every paint of the
// real table, however it stores it, must read back as.
class DenseModel {
public:
    // The defaults are what a cell that nobody has touched must read as in the real table.
    struct Cell {
        std::string text;
        Colorref background = kStandardColor;
        CellPicture picture = CellPicture::None;
    };

    int Rows() const { return static_cast<int>(m_rows.size()); }
    int Cols() const { return m_cols; }
    // Neither this nor the setters for one cell check the bounds; the random test picks rows and
    // columns that exist.
    const Cell& At(int row, int col) const { return m_rows[row][col]; }

    // The heading remains even when no rows are asked for. Rows cut off are gone, and new ones
    // start with default cells.
    void SetRowCount(int rows) { m_rows.resize(std::max(rows, 1), std::vector<Cell>(m_cols)); }
    void SetColCount(int cols)
    {
        m_cols = std::max(cols, 1);
        for (auto& row : m_rows) {
            row.resize(m_cols);
        }
    }
    void SetText(int row, int col, std::string_view text) { m_rows[row][col].text = text; }
    void SetPicture(int row, int col, CellPicture picture) { m_rows[row][col].picture = picture; }
    // Cut to the grid, as the real table must do. A rectangle that starts after it ends paints
    // nothing.
    void SetBackground(int row1, int col1, int row2, int col2, Colorref colour)
    {
        for (int r = std::max(row1, 0); r <= std::min(row2, Rows() - 1); ++r) {
            for (int c = std::max(col1, 0); c <= std::min(col2, m_cols - 1); ++c) {
                m_rows[r][c].background = colour;
            }
        }
    }
    void AppendRow(const std::vector<std::string_view>& fields, Colorref colour)
    {
        // A row with more fields than there are columns widens the whole table first, so that all
        // rows keep the same width.
        if (static_cast<int>(fields.size()) > m_cols) {
            SetColCount(static_cast<int>(fields.size()));
        }
        std::vector<Cell> row(m_cols);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            row[i].text = fields[i];
        }
        // The colour covers the full width and not only the fields given: two fields in a table of
        // five columns colour all five cells.
        for (Cell& cell : row) {
            cell.background = colour;
        }
        m_rows.push_back(std::move(row));
    }
    // The place must be from 1 to Rows(), where Rows() means after the last row. The new row has
    // the standard colour, whatever its neighbours have.
    void InsertRow(int row) { m_rows.insert(m_rows.begin() + row, std::vector<Cell>(m_cols)); }
    void RemoveRow(int row) { m_rows.erase(m_rows.begin() + row); }
    void MoveColumn(int from, int to)
    {
        // Only the stretch between the two places is turned. From 1 to 3, the cells 0 1 2 3 become
        // 0 2 3 1; from 3 to 0 they become 3 0 1 2.
        for (auto& row : m_rows) {
            if (from < to) {
                std::rotate(row.begin() + from, row.begin() + from + 1, row.begin() + to + 1);
            } else {
                std::rotate(row.begin() + to, row.begin() + from, row.begin() + from + 1);
            }
        }
    }

private:
    // Has to match the length of each row in m_rows, which starts with the heading alone.
    int m_cols = 1;
    std::vector<std::vector<Cell>> m_rows{std::vector<Cell>(1)};
};

// The sizes are compared first because the loops index both grids by them. A failed ASSERT leaves
// only this function, so the caller has to ask whether one failed.
void ExpectSame(const PreviewTable& table, const DenseModel& model, int step)
{
    ASSERT_EQ(table.RowCount(), model.Rows()) << "step " << step;
    ASSERT_EQ(table.ColCount(), model.Cols()) << "step " << step;
    for (int row = 0; row < model.Rows(); ++row) {
        ASSERT_LE(table.UsedColumns(row), model.Cols());
        for (int col = 0; col < model.Cols(); ++col) {
            const DenseModel::Cell& cell = model.At(row, col);
            ASSERT_EQ(table.Text(row, col), cell.text) << "step " << step << " cell " << row << "," << col;
            ASSERT_EQ(table.Background(row, col), cell.background) << "step " << step << " cell " << row << "," << col;
            ASSERT_EQ(table.Picture(row, col), cell.picture) << "step " << step << " cell " << row << "," << col;
            // Text past UsedColumns would be missed by code that stops there. The count may be too
            // high but must not be too low.
            if (col >= table.UsedColumns(row)) {
                ASSERT_TRUE(cell.text.empty());
            }
        }
    }
}

// Random edits of every kind, the table checked against the plain grid after each. Whole-row
// and whole-column paints come often, as the loader, the column marks and the page marks make
// them, in every order with partial paints, new rows, new and moved columns.
TEST(PreviewTable, ReadsBackLikeAPlainGridAfterAnyEdits)
{
    const Colorref colours[] = {kStandardColor, LocationRowColor, PageEndColor, MarkedColumnColor,
                                WindowBackgroundColor};
    // Letters for texts, then a line of fields with spaces around some of them.
    const std::string_view source = "abcdefghijklmnopqrstuvwxyz a\tbb \t\t  c d \t   \tee\tf\t\t g\t";
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // The standard fixes the numbers mt19937 gives for a seed, so the seed and step in a
        // failure message are enough to repeat the run.
        std::mt19937 random(seed);
        // Gives 0 to n - 1. n must be above 0, since the remainder is taken by it.
        const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        PreviewTable table;
        if (seed % 4 == 0) {
            // The paint counter wraps within the run and is renumbered without changing any colour.
            PreviewTableClock::Set(table, std::numeric_limits<std::uint32_t>::max() - 150);
        }
        DenseModel model;
        std::deque<std::string> foreign;  // stays where it is as it grows
        // The table takes over the buffer, so each adoption needs a fresh copy of the source.
        const auto adopt = [&table, source] {
            auto bytes = std::make_unique<char[]>(source.size());
            std::memcpy(bytes.get(), source.data(), source.size());
            return table.AdoptText(std::move(bytes), source.size());
        };
        char* adopted = adopt();
        for (int step = 0; step < 300; ++step) {
            // The sizes before the edit; the choices below are made from them, even after a case
            // has added a row.
            const int rows = table.RowCount();
            const int cols = table.ColCount();
            const Colorref colour = colours[pick(5)];
            // Cases 0 to 11 and the default for 12. Appending a row and painting within one row
            // have two numbers each, and so come up twice as often as the rest.
            switch (pick(13)) {
            case 0:
            case 1: {
                // From no fields at all to two more than the table has columns, so some rows widen
                // it.
                std::vector<std::string_view> fields(static_cast<std::size_t>(pick(cols + 3)));
                for (std::string_view& field : fields) {
                    if (pick(3) == 0) {
                        continue;  // an empty field, often a trailing one
                    }
                    // The start is at most 19 and the length at most 5, so the view stays within
                    // the 26 letters of the source.
                    const int at = pick(20);
                    field = pick(4) == 0 ? std::string_view(foreign.emplace_back(3, static_cast<char>('A' + at)))
                                         : std::string_view(adopted + at, 1 + static_cast<std::size_t>(pick(5)));
                }
                table.AppendRow(fields, colour);
                model.AppendRow(fields, colour);
                break;
            }
            // With only the heading left, row1 may be 1 while the last row is 0: an empty
            // rectangle, which must paint nothing.
            case 2: {  // whole report rows, sometimes with the heading, over some or all columns
                const int col1 = pick(2) == 0 ? 0 : pick(cols);
                const int col2 = pick(2) == 0 ? cols - 1 : col1 + pick(cols - col1);
                const int row1 = pick(2);
                table.SetBackground(row1, col1, rows - 1, col2, colour);
                model.SetBackground(row1, col1, rows - 1, col2, colour);
                break;
            }
            case 3:
            case 4: {  // one row, to its end or part of it
                const int row = pick(rows);
                const int col1 = pick(3) == 0 ? pick(cols) : std::min(pick(2), cols - 1);
                const int col2 = pick(2) == 0 ? cols - 1 : col1 + pick(cols - col1);
                table.SetBackground(row, col1, row, col2, colour);
                model.SetBackground(row, col1, row, col2, colour);
                break;
            }
            case 5: {
                const int row1 = pick(rows);
                const int row2 = row1 + pick(rows - row1);
                const int col = pick(cols);
                // May lie one past the last column, which tries the cutting at the right edge.
                const int col2 = col + pick(2);
                table.SetBackground(row1, col, row2, col2, colour);
                model.SetBackground(row1, col, row2, col2, colour);
                break;
            }
            case 6: {
                const int row = pick(rows);
                const int col = pick(cols);
                const std::string text = pick(3) == 0 ? std::string() : std::string(1 + pick(4), 'z');
                table.SetText(row, col, text);
                model.SetText(row, col, text);
                break;
            }
            case 7: {
                const int row = pick(rows);
                const int col = pick(cols);
                const auto picture = static_cast<CellPicture>(pick(3));
                table.SetPicture(row, col, picture);
                model.SetPicture(row, col, picture);
                break;
            }
            case 8: {
                // From 1 to rows, where rows means after the last one.
                const int row = 1 + pick(rows);
                table.InsertRow(row);
                model.InsertRow(row);
                if (rows > 1 && pick(2) == 0) {
                    // The table has one row more by now, so this can reach the last row as well as
                    // the one just inserted, but not the heading.
                    const int gone = 1 + pick(rows);
                    table.RemoveRow(gone);
                    model.RemoveRow(gone);
                }
                break;
            }
            case 9: {
                const int from = pick(cols);
                const int to = pick(2) == 0 ? 0 : pick(cols);
                // The table is also told to move a column to its own place, which must change
                // nothing; the model simply skips it.
                table.MoveColumn(from, to);
                if (from != to) {
                    model.MoveColumn(from, to);
                }
                break;
            }
            case 10: {
                // Up to two columns fewer or more, but at least one. A column cut off and added
                // again later must come back empty.
                const int wanted = std::max(1, cols + pick(5) - 2);
                table.SetColCount(wanted);
                model.SetColCount(wanted);
                break;
            }
            case 11: {  // a line as the loader cuts it, or fields from anywhere, each to be trimmed
                std::vector<std::string_view> fields;
                const char* at = adopted + 26 + pick(10);
                const char* const end = adopted + source.size();
                for (int n = 1 + pick(cols + 3); n > 0 && at < end; --n) {
                    // The source ends with a tab, so one is always found, and the step past it
                    // goes no further than the end.
                    const char* tab = std::find(at, end, '\t');
                    fields.emplace_back(at, static_cast<std::size_t>(tab - at));
                    at = tab + 1;
                }
                if (pick(4) == 0) {
                    fields.emplace_back(foreign.emplace_back("  " + std::string(1 + pick(3), 'q') + " "));
                }
                // The table gets the fields with their spaces and has to trim them itself. They
                // are trimmed for the model only afterwards; the other order would leave the table
                // nothing to do.
                table.AppendTrimmedRow(fields, colour);
                for (std::string_view& field : fields) {
                    field = platform::TrimSpaces(field);
                }
                model.AppendRow(fields, colour);
                break;
            }
            default: {
                // One time in eight all but the heading is dropped; otherwise the table keeps its
                // rows or grows by one or two.
                const int wanted = pick(8) == 0 ? 1 : rows + pick(3);
                table.SetRowCount(wanted);
                model.SetRowCount(wanted);
                if (wanted == 1) {
                    adopted = adopt();  // a cleared table lets go of the texts it was given
                }
                break;
            }
            }
            ExpectSame(table, model, step);
            // Stops the whole test at the first difference, since each later step would only
            // repeat it.
            if (::testing::Test::HasFatalFailure()) {
                FAIL() << "seed " << seed;
            }
        }
    }
}

TEST(PreviewTable, AppendingNarrowRowsToAWideTableCostsTheirOwnCells)
{
    PreviewTable table;
    std::vector<std::string_view> wide(20'000, "x");
    table.AppendRow(wide, kStandardColor);
    table.SetBackground(1, 0, 1, table.ColCount() - 1, LocationRowColor);
    // Measured after the wide row and its paint, so only what the narrow rows add is counted.
    const std::size_t before = table.AllocatedBytes();
    std::vector<std::string_view> narrow{"", "-W1", "EKK"};
    for (int i = 0; i < 100'000; ++i) {
        // The bound of 100 bytes a row allows about 10 MB in all. Storing the full width would
        // mean 100,000 * 20,000, or two billion cells.
        table.AppendRow(narrow, kStandardColor);
    }
    // Three cells, a row record and a place in the row order each, with room to grow.
    EXPECT_LT(table.AllocatedBytes() - before, std::size_t{100'000} * 100);
    // Row 0 is the heading and row 1 the wide one, so the last narrow row is 100,001.
    EXPECT_EQ(table.Text(100'001, 2), "EKK");
    // This cell lies far beyond the three fields of its row and must still have a colour to read,
    // unaffected by the paint on row 1.
    EXPECT_EQ(table.Background(100'001, 19'999), kStandardColor);
    EXPECT_EQ(table.Background(1, 19'999), LocationRowColor);
}

}  // namespace
}  // namespace fyllark::preview
