#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "preview/PreviewTable.h"

namespace fyllark::preview {
namespace {

std::vector<std::string> Column(const PreviewTable& table, int col)
{
    std::vector<std::string> texts;
    for (int row = 0; row < table.RowCount(); ++row) {
        texts.emplace_back(table.Text(row, col));
    }
    return texts;
}

// A table whose rows point into an adopted text, as after a load.
class AdoptedTable : public ::testing::Test {
protected:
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
    table.SetText(2, 0, table.Text(2, 1));
    table.SetText(0, 1, "Kabel ");
    table.SetText(1, 0, std::string(100'000, 'x'));
    table.SetText(2, 1, table.Text(0, 1));
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"", std::string(100'000, 'x'), "dd"}));
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"Kabel ", "b", "Kabel "}));
    // The adopted bytes themselves are never rewritten.
    EXPECT_EQ(std::string_view(text, 11), "aa\tbb\tcc\tdd");
}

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
    EXPECT_FALSE(table.RemoveRow(0));
    EXPECT_FALSE(table.InsertRow(0));

    table.SetCursorRow(2);
    table.SetRowCount(1);
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.CursorRow(), 0);
    EXPECT_EQ(table.Text(0, 0), "Plats");
    EXPECT_TRUE(table.HeadingBold(1));
    table.SetRowCount(3);
    EXPECT_TRUE(table.Text(2, 1).empty());
    EXPECT_EQ(table.Background(2, 1), kStandardColor);
}

TEST_F(AdoptedTable, RemovingRowsByConditionKeepsTheOrder)
{
    for (int i = 0; i < 6; ++i) {
        AppendRow({"", std::to_string(i)});
    }
    const int removed = table.RemoveRowsIf([](int row) { return row % 2 == 1; });
    EXPECT_EQ(removed, 4);
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"", "dd", "1", "3", "5"}));
    table.RemoveRows(2, 2);
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"", "dd", "5"}));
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
    EXPECT_EQ(table.Background(0, 1), PageEndColor);
    EXPECT_EQ(table.Background(2, 0), 40'000u);
}

}  // namespace
}  // namespace fyllark::preview
