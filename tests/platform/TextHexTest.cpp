/*
 * Checks HexDigitValue at the edges of its three digit ranges and on characters outside them,
 * which give -1, and then that both digit tables agree with it from 0 to 15.
 */
#include "platform/TextHex.h"

#include <gtest/gtest.h>

namespace fyllark::platform {
namespace {

TEST(TextHex, DigitsOfEitherCaseAndNothingBesideThem)
{
    const struct {
        char c;
        int value;
    } cases[] = {
        {'0', 0},
        {'9', 9},
        {'a', 10},
        {'f', 15},
        {'A', 10},
        {'F', 15},
        {'c', 12},
        {'D', 13},
        // The neighbours of each range, and bytes that are negative as char.
        {'/', -1},
        {':', -1},
        {'`', -1},
        {'g', -1},
        {'@', -1},
        {'G', -1},
        {'x', -1},
        {' ', -1},
        {'\0', -1},
        {'\x80', -1},
        {'\xFF', -1},
        {'\xB0', -1},
    };
    for (const auto& c : cases) {
        // Going through unsigned char makes a failure on '\x80' print 128, also where char is
        // signed and a direct cast would print -128.
        EXPECT_EQ(HexDigitValue(c.c), c.value) << static_cast<int>(static_cast<unsigned char>(c.c));
    }
    for (int value = 0; value < 16; ++value) {
        EXPECT_EQ(HexDigitValue(kHexDigitsLower[static_cast<std::size_t>(value)]), value);
        EXPECT_EQ(HexDigitValue(kHexDigitsUpper[static_cast<std::size_t>(value)]), value);
    }
}

}  // namespace
}  // namespace fyllark::platform
