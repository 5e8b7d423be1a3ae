#include "workbook/ShortText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace fyllark::workbook {
namespace {

// Texts on both sides of what fits inside the object come back as they were, ended by a 0 byte, through copies,
// moves and assignments of one kind onto the other.
TEST(ShortText, TextsOfEverySizeComeBackThroughCopiesAndMoves)
{
    std::vector<std::string> texts = {"", "a", std::string("nul\0inside", 10)};
    for (const std::size_t size :
         {ShortText::kInline - 1, ShortText::kInline, ShortText::kInline + 1, std::size_t{500}}) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) {
            text += static_cast<char>('a' + i % 26);
        }
        texts.push_back(text);
    }
    for (const std::string& first : texts) {
        for (const std::string& second : texts) {
            ShortText held(first);
            EXPECT_EQ(held.View(), first);
            EXPECT_EQ(held.size(), first.size());
            EXPECT_EQ(held.c_str()[first.size()], '\0');
            ShortText copy = held;
            ShortText other(second);
            other = copy;
            EXPECT_EQ(other.View(), first);
            ShortText moved(std::move(copy));
            EXPECT_EQ(moved.View(), first);
            EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
            ShortText target(second);
            target = std::move(moved);
            EXPECT_EQ(target.View(), first);
            target = std::string_view(target);  // from its own text
            EXPECT_EQ(target.View(), first);
            target = second;
            EXPECT_EQ(target.View(), second);
            EXPECT_EQ(held == second.c_str(), first == std::string(second.c_str()));
        }
    }
}

}  // namespace
}  // namespace fyllark::workbook
