#include "workbook/PartIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "workbook/ContentTypes.h"
#include "workbook/PartName.h"
#include "workbook/PartStore.h"
#include "workbook/Relationships.h"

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

// A store, its content types and its relationship parts hold the names of a copy's parts once between them,
// and each keeps them for as long as it needs them, whichever goes first.
TEST(PartNames, NamesSharedBetweenHoldersOutliveAnyOfThem)
{
    ContentTypes types;
    types.SetOverride("xl/workbook.xml", content_type::kWorkbook);
    RelationshipParts rels;
    rels.Set("xl/_rels/workbook.xml.rels", Relationships());
    {
        auto parts = std::make_unique<PartStore>();
        parts->Set("xl/workbook.xml", "");
        types.HoldNamesIn(parts->Names());
        rels.HoldNamesIn(parts->Names());
        for (int page = 1; page <= 3000; ++page) {
            const std::string sheet = "xl/worksheets/sheet" + std::to_string(page) + ".xml";
            parts->Set(sheet, "");
            types.SetOverride(sheet, content_type::kWorksheet);
            parts->Set(RelsPartName(sheet), "");
            rels.Set(RelsPartName(sheet), Relationships());
        }
        const std::string_view held = parts->Parts().back().name;
        const std::string again(held);
        EXPECT_EQ(parts->Names()->Add(again).data(), held.data()) << "a name given again is held once";
    }
    EXPECT_EQ(types.TypeOf("XL/workbook.xml"), content_type::kWorkbook);
    EXPECT_EQ(types.TypeOf("xl/worksheets/sheet2999.xml"), content_type::kWorksheet);
    EXPECT_EQ(types.PartsOfType(content_type::kWorksheet).back(), "xl/worksheets/sheet3000.xml");
    EXPECT_NE(rels.Find("xl/_rels/workbook.xml.rels"), nullptr);
    EXPECT_NE(rels.Find("xl/worksheets/_rels/sheet1.xml.rels"), nullptr);
    EXPECT_EQ(rels.Find("xl/worksheets/_rels/sheet3001.xml.rels"), nullptr);
}

}  // namespace
}  // namespace fyllark::workbook
