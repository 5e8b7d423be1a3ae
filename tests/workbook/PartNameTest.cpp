#include "workbook/PartName.h"

#include <gtest/gtest.h>

#include <string>

namespace fyllark::workbook {
namespace {

// Names are hashed and compared a word at a time: at every length and position, names that differ only in
// the case of an ASCII letter are one key with one hash, and names that differ in any other way (bytes 0x20
// apart that are not letters among them, and bytes past ASCII) are not.
TEST(PartName, KeysIgnoreTheCaseOfAsciiLettersOnlyAtEveryLengthAndPosition)
{
    const PartKeyHash hash;
    const PartKeyEqual equal;
    struct Pair {
        char a;
        char b;
        bool same;
    };
    const Pair pairs[] = {
        {'a', 'A', true},        {'z', 'Z', true},        {'m', 'm', true},        {'@', '`', false},
        {'[', '{', false},       {'^', '~', false},       {'1', '2', false},       {'a', 'b', false},
        {'\xE1', '\xC1', false}, {'\xFA', '\xDA', false}, {'\x7F', '\x5F', false},
    };
    for (std::size_t length = 1; length <= 24; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const Pair& pair : pairs) {
                std::string first(length, 'q');
                std::string second = first;
                first[at] = pair.a;
                second[at] = pair.b;
                // The rest of the name in another case is still the same key.
                for (std::size_t i = 0; i < length; ++i) {
                    if (i != at && i % 3 == 0) {
                        second[i] = 'Q';
                    }
                }
                SCOPED_TRACE("length " + std::to_string(length) + ", at " + std::to_string(at) + ": " + first + " / " +
                             second);
                EXPECT_EQ(equal(first, second), pair.same);
                EXPECT_EQ(equal(second, first), pair.same);
                EXPECT_EQ(PartKey(first) == PartKey(second), pair.same);
                if (pair.same) {
                    EXPECT_EQ(hash(first), hash(second));
                }
            }
        }
    }
    EXPECT_FALSE(equal("xl/a.xml", "xl/a.xm"));
    EXPECT_TRUE(equal("", ""));
}

}  // namespace
}  // namespace fyllark::workbook
