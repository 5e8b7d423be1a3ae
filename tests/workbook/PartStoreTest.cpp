#include "workbook/PartStore.h"

#include <gtest/gtest.h>

namespace fyllark::workbook {
namespace {

// A copy made with SetCopyOf holds the source's bytes once; replacing either part's bytes leaves the other's.
TEST(PartStore, ACopySharesTheBytesUntilEitherIsReplaced)
{
    PartStore parts;
    parts.Set("xl/drawings/drawing1.xml", "<wsDr>logo</wsDr>");
    parts.SetCopyOf("xl/drawings/drawing2.xml", "XL/Drawings/Drawing1.xml");
    ASSERT_NE(parts.Data("xl/drawings/drawing2.xml"), nullptr);
    EXPECT_EQ(*parts.Data("xl/drawings/drawing2.xml"), "<wsDr>logo</wsDr>");
    EXPECT_EQ(parts.Data("xl/drawings/drawing2.xml"), parts.Data("xl/drawings/drawing1.xml")) << "held once";

    parts.Set("xl/drawings/drawing2.xml", "<wsDr>copy</wsDr>");
    EXPECT_EQ(*parts.Data("xl/drawings/drawing1.xml"), "<wsDr>logo</wsDr>");
    EXPECT_EQ(*parts.Data("xl/drawings/drawing2.xml"), "<wsDr>copy</wsDr>");

    parts.Remove("xl/drawings/drawing1.xml");
    EXPECT_EQ(parts.Data("xl/drawings/drawing1.xml"), nullptr);
    EXPECT_EQ(*parts.Data("xl/drawings/drawing2.xml"), "<wsDr>copy</wsDr>");

    // A copy of a part that is not there is an empty part, as Set with no bytes makes one.
    parts.SetCopyOf("xl/drawings/drawing3.xml", "xl/drawings/missing.xml");
    ASSERT_NE(parts.Data("xl/drawings/drawing3.xml"), nullptr);
    EXPECT_EQ(*parts.Data("xl/drawings/drawing3.xml"), "");
}

// Parts read with the same bytes are held once; replacing one of them changes none of the others.
TEST(PartStore, PartsReadWithTheSameBytesAreHeldOnce)
{
    PartStore parts;
    PartStore::SeenBytes seen;
    parts.SetSharing("xl/drawings/drawing1.xml", "<wsDr>logo</wsDr>", seen);
    parts.SetSharing("xl/drawings/drawing2.xml", "<wsDr>logo</wsDr>", seen);
    parts.SetSharing("xl/drawings/drawing3.xml", "<wsDr>other</wsDr>", seen);
    parts.SetSharing("xl/empty.bin", "", seen);
    EXPECT_EQ(parts.Data("xl/drawings/drawing1.xml"), parts.Data("xl/drawings/drawing2.xml"));
    EXPECT_EQ(*parts.Data("xl/drawings/drawing3.xml"), "<wsDr>other</wsDr>");
    EXPECT_EQ(*parts.Data("xl/empty.bin"), "");

    parts.Set("xl/drawings/drawing2.xml", "<wsDr>changed</wsDr>");
    EXPECT_EQ(*parts.Data("xl/drawings/drawing1.xml"), "<wsDr>logo</wsDr>");
    EXPECT_EQ(*parts.Data("xl/drawings/drawing2.xml"), "<wsDr>changed</wsDr>");
}

}  // namespace
}  // namespace fyllark::workbook
