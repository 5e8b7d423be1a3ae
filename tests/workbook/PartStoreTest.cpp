#include "workbook/PartStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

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

// Names are looked up without regard to ASCII case only; a store copied or moved away from finds its
// parts by their own names once the one it came from is gone (short names, kept inside their strings,
// among them).
TEST(PartStore, NamesAreFoundWithoutRegardToAsciiCaseInCopiesAndMovedStores)
{
    auto original = std::make_unique<PartStore>();
    original->Set("a.xml", "short");
    original->Set("xl/worksheets/sheet1.xml", "<worksheet/>");
    original->Set("xl/media/\xC3\xA5.png", "png");  // not ASCII: compared as it is
    original->Remove("a.xml");
    original->Set("A.XML", "again");
    EXPECT_EQ(*original->Data("a.xml"), "again");
    EXPECT_EQ(original->NameOf("a.Xml"), "A.XML");
    EXPECT_EQ(original->Data("xl/media/\xC3\x85.png"), nullptr);

    PartStore copy(*original);
    PartStore assigned;
    assigned = *original;
    original.reset();
    for (PartStore* store : {&copy, &assigned}) {
        ASSERT_NE(store->Data("XL/Worksheets/Sheet1.xml"), nullptr);
        EXPECT_EQ(*store->Data("XL/Worksheets/Sheet1.xml"), "<worksheet/>");
        EXPECT_EQ(*store->Data("a.xml"), "again");
        EXPECT_TRUE(store->Has("xl/media/\xC3\xA5.png"));
        EXPECT_FALSE(store->Has("xl/worksheets/sheet1.xm"));
    }
    PartStore moved(std::move(copy));
    moved.Set("xl/worksheets/SHEET1.xml", "<worksheet>changed</worksheet>");
    EXPECT_EQ(*moved.Data("xl/worksheets/sheet1.xml"), "<worksheet>changed</worksheet>");
    EXPECT_EQ(moved.NameOf("xl/worksheets/SHEET1.XML"), "xl/worksheets/sheet1.xml");
    std::size_t live = 0;
    for (const PartStore::Part& part : moved.Parts()) {
        live += part.removed ? 0 : 1;
    }
    EXPECT_EQ(live, 3U);
}

}  // namespace
}  // namespace fyllark::workbook
