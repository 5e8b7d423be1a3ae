#include "workbook/ContentTypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace fyllark::workbook {
namespace {

// Overrides are found without regard to ASCII case, a removed one set again is written where it is set
// again, and a copy finds its overrides by their own names once the types it came from are gone.
TEST(ContentTypes, OverridesAreFoundWithoutRegardToCaseAndSurviveACopy)
{
    auto original = std::make_unique<ContentTypes>();
    original->EnsureDefault("xml", "application/xml");
    original->SetOverride("xl/worksheets/sheet1.xml", content_type::kWorksheet);
    original->SetOverride("a.bin", "application/x-short");
    original->SetOverride("XL/Worksheets/Sheet1.XML", content_type::kTable);  // the same part: its type changes
    original->RemoveOverride("A.BIN");
    original->SetOverride("A.bin", "application/x-again");
    EXPECT_EQ(original->TypeOf("xl/worksheets/SHEET1.xml"), content_type::kTable);
    EXPECT_EQ(original->TypeOf("xl/other.xml"), "application/xml");

    ContentTypes copy(*original);
    ContentTypes assigned;
    assigned = *original;
    original.reset();
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                                 "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" +
                                 std::string(content_type::kTable) +
                                 "\"/>"
                                 "<Override PartName=\"/A.bin\" ContentType=\"application/x-again\"/>"
                                 "</Types>";
    for (ContentTypes* types : {&copy, &assigned}) {
        EXPECT_TRUE(types->HasOverride("a.BIN"));
        EXPECT_EQ(types->Override("a.bin"), "application/x-again");
        EXPECT_EQ(types->TypeOf("XL/WORKSHEETS/SHEET1.XML"), content_type::kTable);
        EXPECT_FALSE(types->HasOverride("xl/worksheets/sheet1.xm"));
        EXPECT_EQ(types->Serialize(), expected);
    }
    copy.RemoveOverride("xl/worksheets/sheet1.xml");
    EXPECT_FALSE(copy.HasOverride("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(assigned.HasOverride("xl/worksheets/sheet1.xml")) << "copies are their own";
}

}  // namespace
}  // namespace fyllark::workbook
