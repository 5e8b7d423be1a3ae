/*
 * Checks the row of header fields a user fills in: which slots are in use, where the Enter key
 * leads, how a single dot turns into today's date and which keys a start number accepts. The
 * fixture resets the slots and then puts the first three in use, and each test works on its own
 * fresh copy. The handlers change the slots in place, and the key handler also returns the slot
 * that should get the focus, or nothing if it stays.
 */
#include "template/HeaderFields.h"

#include <gtest/gtest.h>

namespace fyllark::templates {
namespace {

// Has to differ from kSystemWindowColor, or the background checks could not tell a slot in use
// from one out of use.
constexpr std::uint32_t kThemeBack = 0x00F0E0D0;
// A fixed date makes the expected texts constant whenever the tests run.
const TodayText kToday = [] { return std::string("2026-12-18"); };

class HeaderFieldsTest : public ::testing::Test {
protected:
    HeaderFieldsTest()
    {
        // The reset comes first, as it would take the three slots out of use again if it ran after
        // them.
        ResetHeaderFields(slots, kThemeBack);
        PutSlotInUse(slots[0], "Projekt", "Norra", kToday);
        PutSlotInUse(slots[1], "Datum", ".", kToday);
        PutSlotInUse(slots[2], "Rev", "Åa", kToday);
    }
    HeaderSlots slots;
};

TEST_F(HeaderFieldsTest, ResetPutsEverySlotOutOfUse)
{
    // Dirties the last slot first, so that the checks prove the reset clears old contents and
    // covers the whole range.
    slots[29].text = "typed";
    slots[29].enabled = true;
    ResetHeaderFields(slots, kThemeBack);
    for (const HeaderSlot& slot : slots) {
        EXPECT_FALSE(IsSlotInUse(slot));
        EXPECT_FALSE(slot.captionEnabled);
        EXPECT_EQ(slot.caption, "");
        EXPECT_EQ(slot.text, "");
        EXPECT_EQ(slot.background, kThemeBack);
    }
}

TEST_F(HeaderFieldsTest, SlotInUseShowsItsLabelAndStartingText)
{
    EXPECT_TRUE(IsSlotInUse(slots[0]));
    EXPECT_TRUE(slots[0].captionEnabled);
    EXPECT_EQ(slots[0].caption, "Projekt");
    EXPECT_EQ(slots[0].text, "Norra");
    EXPECT_EQ(slots[0].background, kSystemWindowColor);
    EXPECT_EQ(slots[1].text, "2026-12-18");  // "." as default text is today's date
    EXPECT_FALSE(IsSlotInUse(slots[3]));
    EXPECT_EQ(slots[3].background, kThemeBack);
}

TEST_F(HeaderFieldsTest, EnterMovesToTheNextSlotInUseOrBackToTheFirst)
{
    EXPECT_EQ(HandleFieldKeyTyped(slots, 0, kKeyEnter, kToday), 1);
    EXPECT_EQ(HandleFieldKeyTyped(slots, 1, kKeyEnter, kToday), 2);
    EXPECT_EQ(HandleFieldKeyTyped(slots, 2, kKeyEnter, kToday), 0);  // slot 3 is not in use
    PutSlotInUse(slots[29], "Sist", "", kToday);
    // There is no slot after 29, so Enter wraps round to slot 0.
    EXPECT_EQ(HandleFieldKeyTyped(slots, 29, kKeyEnter, kToday), 0);
    // Other keys are typed normally and move nothing.
    EXPECT_EQ(HandleFieldKeyTyped(slots, 0, 'a', kToday), std::nullopt);
    EXPECT_EQ(HandleFieldKeyTyped(slots, 0, kKeyTab, kToday), std::nullopt);
    // Out-of-range slots are ignored rather than read.
    EXPECT_EQ(HandleFieldKeyTyped(slots, 30, kKeyEnter, kToday), std::nullopt);
    EXPECT_EQ(HandleFieldKeyTyped(slots, -1, kKeyEnter, kToday), std::nullopt);
}

TEST_F(HeaderFieldsTest, FocusStaysWhenTheFirstSlotIsOutOfUse)
{
    // Takes the fixture's three slots out of use as well. Enter in slot 4 then finds slot 5 out of
    // use, falls back to slot 0 and finds that one out of use too, so no move is returned.
    ResetHeaderFields(slots, kThemeBack);
    PutSlotInUse(slots[4], "Rev", "A", kToday);
    EXPECT_EQ(HandleFieldKeyTyped(slots, 4, kKeyEnter, kToday), std::nullopt);
}

TEST_F(HeaderFieldsTest, ASingleDotBecomesTodayOnEnterOrLeaving)
{
    // Must not equal any key code in the table, because the loop uses it to choose between the two
    // handlers.
    constexpr int kFocusLost = -1;  // leaving the field instead of a key
    const struct {
        int slot;
        const char* text;
        int event;
        const char* expected;
    } cases[] = {
        {0, ".", kFocusLost, "2026-12-18"},
        {2, ".", kKeyEnter, "2026-12-18"},
        {0, "..", kFocusLost, ".."},
        {0, " .", kKeyEnter, " ."},
        {0, ".", '.', "."},  // typing the dot itself changes nothing yet
    };
    // Setting the text anew for each case keeps the cases independent, although several share slot
    // 0. Only a text that is exactly one dot is replaced: ".." and " ." stay as typed.
    for (const auto& c : cases) {
        HeaderSlot& slot = slots[static_cast<std::size_t>(c.slot)];
        slot.text = c.text;
        if (c.event == kFocusLost) {
            HandleFieldFocusLost(slots, c.slot, kToday);
        } else {
            HandleFieldKeyTyped(slots, c.slot, c.event, kToday);
        }
        EXPECT_EQ(slot.text, c.expected) << '"' << c.text << "\" " << c.event;
    }
}

TEST_F(HeaderFieldsTest, FocusSelectsTheWholeTextInCharacters)
{
    // Starts from a position other than 0, so that the check below shows the handler really sets
    // it.
    slots[2].selectionStart = 1;
    HandleFieldFocusReceived(slots, 2);
    EXPECT_EQ(slots[2].selectionStart, 0u);
    EXPECT_EQ(slots[2].selectionLength, 2u);  // "Åa": two characters, three bytes
}

TEST(StartNumberKeys, OnlyDigitsAndEditingKeysPass)
{
    for (const int key : std::initializer_list<int>{'0', '5', '9', kKeyBackspace, kKeyTab, kKeyEnter}) {
        EXPECT_TRUE(AcceptsStartNumberKey(key)) << key;
    }
    // The characters '/' and ':' sit directly below '0' and above '9' in the character table, so
    // they catch a digit range that is one too wide at either end.
    for (const int key : std::initializer_list<int>{'a', 'Z', ' ', '-', ':', ';', '/', '.', 0, 27, 127, 0xE5}) {
        EXPECT_FALSE(AcceptsStartNumberKey(key)) << key;
    }
}

}  // namespace
}  // namespace fyllark::templates
