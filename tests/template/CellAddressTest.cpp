#include "template/CellAddress.h"
#include "template/WholeNumber.h"

#include <gtest/gtest.h>

#include <optional>

namespace fyllark::templates {
namespace {

TEST(ParseCellAddress, Cases)
{
    struct Case {
        const char* text;
        int row;
        int column;
    };
    const Case cases[] = {
        {"a1", 1, 1},
        {"B12", 12, 2},
        {"ac7", 7, 29},
        {"AZ3", 3, 52},
        {"ZZ9", 9, 702},
        {"A 5", 5, 1},  // the rest " 5" reads as a number
        {"A5 ", 5, 1},
        {"A-3", -3, 1},  // read, and refused by every caller
        {"!1", 1, SkipColumn},
        {"@1", 1, 0},  // the character before A
        {"?1", 1, -1},
        {"H2.5", 2, 8},  // halves to even
        {"H3.5", 4, 8},
        {"A32767", 32767, 1},
        {"Ä1", 1, 0xC4 - 64},  // column characters are not validated: their 8-bit code counts
        {"AE1", 1, 31},        // "E1" is no number: no exponent without digits before it
        {"A1E1", 10, 1},
        // No valid split: row and column -1.
        {"AB", -1, -1},
        {"5", -1, -1},
        {"ABC5", -1, -1},
        {"A 5B", -1, -1},
        {"", -1, -1},
        {"A", -1, -1},
        {"A32768", -1, -1},  // beyond 16 bits
        {"A-32769", -1, -1},
        {"A1e9", -1, -1},
        {"A1,5", -1, -1},  // no thousands or locale separators
    };
    for (const Case& c : cases) {
        const CellAddress cell = ParseCellAddress(c.text);
        EXPECT_EQ(cell.row, c.row) << '"' << c.text << '"';
        EXPECT_EQ(cell.column, c.column) << '"' << c.text << '"';
    }
    std::int16_t row = 0;
    std::int16_t column = 0;
    ParseCellAddress("C5", row, column);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(column, 3);
}

TEST(WholeNumber, ReadsAndRounds)
{
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"8", 8},
        {" 40 ", 40},
        {"\t7", 7},
        {"+3", 3},
        {"-12", -12},
        {"0.5", 0},
        {"1.5", 2},
        {"2.5", 2},
        {"-2.5", -2},
        {"2.51", 3},
        {".5", 0},
        {"5.", 5},
        {"1e2", 100},
        {"1E+2", 100},
        {"25e-1", 2},
        {"32767", 32767},
        {"-32768", -32768},
        {"32767.5", std::nullopt},
        {"40000", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+", std::nullopt},
        {".", std::nullopt},
        {"1,5", std::nullopt},
        {"1 000", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"--1", std::nullopt},
        {"8a", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto value = ParseWholeNumber(c.text);
        ASSERT_EQ(value.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (value) {
            EXPECT_EQ(*value, *c.value) << '"' << c.text << '"';
        }
    }
    // A number beyond 16 bits still reads as a number; it is the whole-number step that refuses it.
    EXPECT_TRUE(ReadsAsNumber("40000"));
    EXPECT_FALSE(ReadsAsNumber("1,5"));
}

}  // namespace
}  // namespace fyllark::templates
