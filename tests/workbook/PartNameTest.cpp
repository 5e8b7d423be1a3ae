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

// Targets resolved and made relative segment by segment, as a copied sheet's relationships are: escapes,
// fragments, absolute targets, "." and "..", empty segments, and targets that climb out of the package.
TEST(PartName, TargetsResolveAndBecomeRelativeSegmentBySegment)
{
    struct Case {
        const char* source;
        const char* target;
        const char* expected;
    };
    const Case resolved[] = {
        {"xl/worksheets/sheet1.xml", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
        {"xl/worksheets/sheet1.xml", "/xl/media/image1.png", "xl/media/image1.png"},
        {"xl/worksheets/sheet1.xml", "../../../x.xml", ""},
        {"xl/worksheets/sheet1.xml", "./a/./b/../c.xml", "xl/worksheets/a/c.xml"},
        {"xl/worksheets/sheet1.xml", "sheet2.xml#A1", "xl/worksheets/sheet2.xml"},
        {"xl/worksheets/sheet1.xml", "../media/image%201.png", "xl/media/image 1.png"},
        {"xl/worksheets/sheet1.xml", "%2E%2E/x.xml", "xl/x.xml"},
        {"xl/worksheets/sheet1.xml", "a//b/", "xl/worksheets/a/b"},
        {"xl/worksheets/sheet1.xml", "", "xl/worksheets"},
        {"xl/worksheets/sheet1.xml", "#frag", "xl/worksheets"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"", "../x", ""},
        {"", "/", ""},
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "../docProps/app.xml", "docProps/app.xml"},
        {"a/b/c/d.xml", "../../e/f.xml", "a/e/f.xml"},
        {"a/b/c/d.xml", "../../../../e.xml", ""},
        {"a/b/c/d.xml", "..\\e.xml", "a/b/c/..\\e.xml"},
        {"a/b/c/d.xml", "%zz/e.xml", "a/b/c/%zz/e.xml"},
        {"a/b/c/d.xml", "e%", "a/b/c/e%"},
    };
    for (const Case& each : resolved) {
        EXPECT_EQ(ResolveTarget(each.source, each.target), each.expected) << each.source << " + " << each.target;
    }
    const Case relative[] = {
        {"xl/worksheets/sheet1.xml", "xl/drawings/drawing1.xml", "../drawings/drawing1.xml"},
        {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "sheet2.xml"},
        {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "worksheets/sheet1.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "docProps/app.xml", "../docProps/app.xml"},
        {"a/b/c/d.xml", "a/b/c/d/e.xml", "d/e.xml"},
        {"a/b/c/d.xml", "x.xml", "../../../x.xml"},
        {"a//b/d.xml", "a//c.xml", "../c.xml"},
        {"a/b/d.xml", "a/b/", ""},
        {"a/b/d.xml", "", "../../"},
        {"a/b/d.xml", "a/b", "../b"},
        {"a/d.xml", "a", "../a"},
    };
    for (const Case& each : relative) {
        EXPECT_EQ(RelativeTarget(each.source, each.target), each.expected) << each.source << " -> " << each.target;
        if (*each.target != '\0' && each.target[std::string_view(each.target).size() - 1] != '/') {
            EXPECT_EQ(ResolveTarget(each.source, RelativeTarget(each.source, each.target)),
                      ResolveTarget("", each.target));
        }
    }
    EXPECT_EQ(RelsPartName("xl/worksheets/sheet1.xml"), "xl/worksheets/_rels/sheet1.xml.rels");
    EXPECT_EQ(RelsPartName(""), "_rels/.rels");
    EXPECT_EQ(RelsPartName("workbook.xml"), "_rels/workbook.xml.rels");
}

}  // namespace
}  // namespace fyllark::workbook
