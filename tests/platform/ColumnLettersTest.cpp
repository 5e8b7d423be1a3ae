/*
 * Checks the conversion between column numbers and letters both ways: where a letter is added,
 * over the whole three-letter range, and for input that names no column.
 */
#include "platform/ColumnLetters.h"

#include <gtest/gtest.h>

namespace fyllark::platform {
namespace {

TEST(ColumnLetters, NamesAndNumbersAtTheLetterBoundaries)
{
    const struct {
        int column;
        const char* letters;
    } cases[] = {
        {1, "A"},    {26, "Z"},    {27, "AA"},   {52, "AZ"},     {53, "BA"},
        {702, "ZZ"}, {703, "AAA"}, {728, "AAZ"}, {16384, "XFD"}, {18278, "ZZZ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColumnLetters(c.column), c.letters) << c.column;
        EXPECT_EQ(ColumnNumber(c.letters), c.column) << c.letters;
    }
    EXPECT_EQ(ColumnNumber("xfd"), 16384);
    EXPECT_EQ(ColumnNumber("aB"), 28);
}

TEST(ColumnLetters, EveryColumnOfThreeLettersReadsBack)
{
    // One to three letters name 26 + 676 + 17576 = 18278 columns.
    for (int column = 1; column <= 18278; ++column) {
        ASSERT_EQ(ColumnNumber(ColumnLetters(column)), column) << column;
    }
}

TEST(ColumnLetters, NoLettersForNoColumnAndNoColumnForOtherText)
{
    EXPECT_EQ(ColumnLetters(0), "");
    EXPECT_EQ(ColumnLetters(-3), "");
    // The characters just outside A to Z and a to z in ASCII catch a range check that is off by
    // one.
    for (const char* text : {"", "AAAA", "A1", "1", "$A", "A ", "@", "[", "`", "{", "\xC3\x85"}) {
        EXPECT_EQ(ColumnNumber(text), 0) << text;
    }
}

}  // namespace
}  // namespace fyllark::platform
