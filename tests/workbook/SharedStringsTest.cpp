#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "workbook/SharedStrings.h"

namespace fyllark::workbook {
namespace {

// Enough texts, one of them longer than the table's text blocks, that the table's storage has to grow
// several times while earlier entries are looked up again.
std::vector<std::string> ManyTexts()
{
    std::vector<std::string> texts;
    texts.reserve(40000);
    for (int i = 0; i < 40000; ++i) {
        texts.push_back("text " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 23), 'x'));
    }
    texts[20000] = std::string(std::size_t{600} * 1024, 'L');
    texts[30000] = "  spaced <&> ";
    return texts;
}

TEST(SharedStringsTest, ManyTextsKeepTheirIndexAndTextAsTheTableGrows)
{
    const std::vector<std::string> texts = ManyTexts();
    SharedStrings table;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(table.Add(texts[i]), static_cast<int>(i));
        // An early entry is found again, not added twice.
        ASSERT_EQ(table.Add(texts[i / 2]), static_cast<int>(i / 2));
    }
    ASSERT_EQ(table.Size(), static_cast<int>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(table.Text(static_cast<int>(i)), texts[i]) << "entry " << i;
    }
    EXPECT_EQ(table.Text(static_cast<int>(texts.size())), "");
    EXPECT_EQ(table.Text(-1), "");

    auto reread = SharedStrings::Parse(table.Serialize(static_cast<std::int64_t>(texts.size())), "sst.xml");
    ASSERT_TRUE(reread) << reread.GetError().message;
    ASSERT_EQ(reread->Size(), table.Size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(reread->Text(static_cast<int>(i)), texts[i]) << "entry " << i;
    }
    EXPECT_EQ(reread->Add(texts[39999]), 39999);
}

}  // namespace
}  // namespace fyllark::workbook
