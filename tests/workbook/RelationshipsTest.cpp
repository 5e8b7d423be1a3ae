/*
 * Checks that relationship types survive parsing, lookup, adding and writing without a changed
 * character. Each parameterised case builds a part with one relationship, parses it, finds it by
 * the last segment of its type, writes it back and then adds a second one of the same type. A
 * separate test covers an empty type.
 */
#include "workbook/Relationships.h"

#include <string>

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

}  // namespace
}  // namespace fyllark::workbook
