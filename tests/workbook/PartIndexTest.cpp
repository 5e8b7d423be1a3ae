#include "workbook/PartIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "workbook/PartName.h"

namespace fyllark::workbook {
namespace {

// Names added and removed in a mixed order, many more than the table starts with, with its growth, its
// probe runs wrapping around and the gaps erasing leaves: every name is found where a plain map says it is,
// in any case, and no removed one is.
TEST(PartIndex, FindsWhatAMapWouldAfterManyAddsAndRemovals)
{
    PartNames held;
    std::vector<std::string_view> names;
    PartIndex index;
    std::map<std::string, std::size_t> expected;  // by PartKey
    const auto nameOf = [&names](std::size_t at) { return names[at]; };
    std::uint32_t state = 7;
    const auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string name = "xl/worksheets/_rels/Sheet" + std::to_string(next() % 3000) + ".xml.rels";
        if (next() % 3 == 0) {
            EXPECT_EQ(index.Erase(PartKey(name), nameOf), expected.erase(PartKey(name)) == 1) << name;
        } else {
            names.push_back(held.Add(name));
            index.Assign(name, names.size() - 1, nameOf);
            expected[PartKey(name)] = names.size() - 1;
        }
        ASSERT_EQ(index.Size(), expected.size());
    }
    for (int number = 0; number < 3000; ++number) {
        const std::string name = "XL/Worksheets/_Rels/sheet" + std::to_string(number) + ".XML.rels";
        const auto found = expected.find(PartKey(name));
        EXPECT_EQ(index.Find(name, nameOf), found == expected.end() ? PartIndex::kNone : found->second) << name;
    }
    EXPECT_EQ(index.Find("xl/worksheets/_rels/sheet1.xml.rel", nameOf), PartIndex::kNone);
}

// Names are held as they were given, however long, and stay where they are as more are added.
TEST(PartNames, NamesStayAsGivenWhereTheyAre)
{
    PartNames held;
    const std::string longName(40000, 'x');
    std::vector<std::pair<std::string, std::string_view>> added;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = i % 1000 == 500 ? longName + std::to_string(i) : "xl/media/image" + std::to_string(i);
        added.emplace_back(name, held.Add(name));
    }
    added.emplace_back("", held.Add(""));
    for (const auto& [name, view] : added) {
        EXPECT_EQ(view, name);
    }
}

}  // namespace
}  // namespace fyllark::workbook
