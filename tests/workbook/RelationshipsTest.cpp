#include "workbook/Relationships.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fyllark::workbook {
namespace {

// Leaves the root element open; each test appends its relationships and the closing tag. Serialize
// is compared with the whole text, so this must be spelled exactly as the engine writes it.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

struct TypeCase {
    const char* name;
    std::string typeAsWritten;  // escaped, as in the part
    std::string typeUri;        // as read
    const char* typeName;
};

// testing here is GoogleTest's namespace. A header that declares fyllark::workbook::testing, as
// PackageTestSupport.h does, would hide it.
class RelationshipTypes : public testing::TestWithParam<TypeCase> {};

// Types the process shares one copy of and types it does not know must both come back exactly as written.
TEST_P(RelationshipTypes, ComeBackAsWrittenAndAreFoundByTheirLastSegment)
{
    const TypeCase& c = GetParam();
    const std::string part = kHead + "<Relationship Id=\"rId3\" Type=\"" + c.typeAsWritten +
                             "\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    auto rels = Relationships::Parse(part, "xl/_rels/workbook.xml.rels");
    ASSERT_TRUE(rels);
    ASSERT_EQ(rels->Items().size(), 1U);
    EXPECT_EQ(rels->Items()[0].type.View(), c.typeUri);
    const Relationship* found = rels->FindByType(c.typeName);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, "rId3");
    // Must run before Add, since part holds only the first relationship.
    EXPECT_EQ(rels->Serialize(), part);

    // An added relationship of the same type holds the same text, apart from its own.
    const std::string id = rels->Add(c.typeUri, "worksheets/sheet2.xml");
    // The new id follows the highest one in use, so rId3 gives rId4 although rId1 is free.
    EXPECT_EQ(id, "rId4");
    EXPECT_EQ(rels->Find(id)->type.View(), c.typeUri);
    EXPECT_EQ(rels->Find("rId3")->type.View(), c.typeUri);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The trailing space in the last case must keep that type apart from the known
// one it resembles.
INSTANTIATE_TEST_SUITE_P(
    Relationships, RelationshipTypes,
    testing::Values(TypeCase{"Transitional",
                             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
                             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
                             "worksheet"},
                    TypeCase{"Strict", "http://purl.oclc.org/ooxml/officeDocument/relationships/drawing",
                             "http://purl.oclc.org/ooxml/officeDocument/relationships/drawing", "drawing"},
                    TypeCase{"KnownNameUnderAnotherPrefix", "urn:example:relationships/worksheet",
                             "urn:example:relationships/worksheet", "worksheet"},
                    TypeCase{"UnknownWithEscapes", "http://example.com/r?a=1&amp;b=&quot;2&quot;/customThing",
                             "http://example.com/r?a=1&b=\"2\"/customThing", "customThing"},
                    TypeCase{"KnownUriWithATrailingSpace",
                             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles ",
                             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles ", "styles "}),
    [](const testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

// The attribute is present but has no value, and it must be written back rather than left out.
TEST(Relationships, AMissingTypeIsEmptyAndWrittenEmpty)
{
    const std::string part = kHead + "<Relationship Id=\"rId1\" Type=\"\" Target=\"a.xml\"/></Relationships>";
    auto rels = Relationships::Parse(part, "_rels/.rels");
    ASSERT_TRUE(rels);
    EXPECT_TRUE(rels->Items()[0].type.View().empty());
    EXPECT_EQ(rels->Serialize(), part);
}

// Many relationships (the workbook's, one a sheet) are searched through an index: a copy made after the
// search finds what is added to it and not what is added to the original, and a removal is seen.
TEST(Relationships, ACopyOfManyIsSearchedByItsOwnIds)
{
    Relationships rels;
    for (int i = 0; i < 40; ++i) {
        rels.Add(rel_type::kWorksheetUri, "worksheets/sheet" + std::to_string(i + 1) + ".xml");
    }
    ASSERT_NE(rels.Find("rId40"), nullptr);
    Relationships copy = rels;
    const std::string added = copy.Add(rel_type::kWorksheetUri, "worksheets/sheet41.xml");
    EXPECT_EQ(added, "rId41");
    ASSERT_NE(copy.Find("rId41"), nullptr);
    EXPECT_EQ(copy.Find("rId41")->target, "worksheets/sheet41.xml");
    EXPECT_EQ(rels.Find("rId41"), nullptr);
    copy.Remove("rId3");
    EXPECT_EQ(copy.Find("rId3"), nullptr);
    ASSERT_NE(copy.Find("rId4"), nullptr);
    EXPECT_EQ(copy.Find("rId4")->target, "worksheets/sheet4.xml");
    rels = copy;
    EXPECT_EQ(rels.Find("rId3"), nullptr);
    ASSERT_NE(rels.Find("rId41"), nullptr);
}

// Copies share their relationships until one changes them: whichever way either changes, the other stays as it
// was, and a target set to what it is already changes nothing. Repeated ids are found as the first of them,
// through the index as without it.
TEST(Relationships, CopiesChangeOnlyThemselves)
{
    for (const int count : {3, 40}) {
        std::string part = kHead;
        for (int i = 1; i <= count; ++i) {
            part += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + std::string(rel_type::kWorksheetUri) +
                    "\" Target=\"worksheets/sheet" + std::to_string(i) + ".xml\"/>";
        }
        part += "<Relationship Id=\"rId2\" Type=\"http://example.com/other\" Target=\"repeated.xml\"/>";
        part += "</Relationships>";
        auto parsed = Relationships::Parse(part, "xl/_rels/workbook.xml.rels");
        ASSERT_TRUE(parsed);
        const Relationships& original = parsed.Value();
        ASSERT_NE(original.Find("rId2"), nullptr);
        EXPECT_EQ(original.Find("rId2")->target, "worksheets/sheet2.xml") << count;

        const std::vector<std::function<void(Relationships&)>> changes = {
            [](Relationships& rels) { rels.SetTarget("rId1", "worksheets/other.xml"); },
            [](Relationships& rels) { rels.SetTargetOfType("worksheet", "worksheets/other.xml"); },
            [](Relationships& rels) { rels.Add(rel_type::kStylesUri, "styles.xml"); },
            [](Relationships& rels) { rels.Remove("rId1"); },
        };
        for (const auto& change : changes) {
            Relationships copy = original;
            copy.SetTarget("rId1", "worksheets/sheet1.xml");
            EXPECT_EQ(&copy.Items(), &original.Items()) << "still shared";
            change(copy);
            EXPECT_NE(copy.Serialize(), part);
            EXPECT_EQ(original.Serialize(), part) << count;
            ASSERT_NE(original.Find("rId1"), nullptr);
            EXPECT_EQ(original.Find("rId1")->target, "worksheets/sheet1.xml");
        }
    }
}

}  // namespace
}  // namespace fyllark::workbook
