/*
 * Switches the drawing-header slots on and off and answers the focus and key events of their text
 * boxes. The state lives in the caller's HeaderSlots array: ResetHeaderFields disables the slots,
 * PutSlotInUse enables one, and the event handlers then change its text or selection. A text that
 * is exactly "." gives way to the date at three moments: when the slot is filled, on Enter and on
 * focus loss.
 */
#include "template/HeaderFields.h"

#include "template/TextUnits.h"

namespace fyllark::templates {

namespace {

bool IsSlotIndex(int slot)
{
    return slot >= 0 && slot < kHeaderSlotCount;
}

std::string TodayOr(const TodayText& today, std::string_view fallback)
{
    // With no clock callback set the fallback comes back, so "." stays as it is; calling an empty
    // std::function would throw.
    return today ? today() : std::string(fallback);
}

void ReplaceTodayMark(HeaderSlot& slot, const TodayText& today)
{
    if (slot.text == kTodayMark) {
        slot.text = TodayOr(today, slot.text);
    }
}

}  // namespace

void ResetHeaderFields(HeaderSlots& slots, std::uint32_t windowBackColor)
{
    for (HeaderSlot& slot : slots) {
        slot = HeaderSlot{};
        slot.background = windowBackColor;
    }
}

void PutSlotInUse(HeaderSlot& slot, std::string_view label, std::string_view defaultText, const TodayText& today)
{
    slot.caption = std::string(label);
    slot.captionEnabled = true;
    slot.text = defaultText == kTodayMark ? TodayOr(today, defaultText) : std::string(defaultText);
    slot.enabled = true;
    slot.background = kSystemWindowColor;
    slot.selectionStart = 0;
    slot.selectionLength = 0;
}

bool IsSlotInUse(const HeaderSlot& slot)
{
    return slot.enabled;
}

void HandleFieldFocusReceived(HeaderSlots& slots, int slot)
{
    if (!IsSlotIndex(slot)) {
        return;
    }
    HeaderSlot& field = slots[static_cast<std::size_t>(slot)];
    field.selectionStart = 0;
    field.selectionLength = text::CountCharacters(field.text);
}

std::optional<int> HandleFieldKeyTyped(HeaderSlots& slots, int slot, int keyCode, const TodayText& today)
{
    if (keyCode != kKeyEnter || !IsSlotIndex(slot)) {
        return std::nullopt;
    }
    ReplaceTodayMark(slots[static_cast<std::size_t>(slot)], today);
    const int next = slot + 1;
    // From slot 29 next is 30, which fails the range test before it can be used as an index, so
    // Enter there wraps to slot 0.
    if (next < kHeaderSlotCount && IsSlotInUse(slots[static_cast<std::size_t>(next)])) {
        return next;
    }
    // Wrapping to the first slot; when that one is out of use the focus stays where it is.
    if (!IsSlotInUse(slots[0])) {
        return std::nullopt;
    }
    return 0;
}

void HandleFieldFocusLost(HeaderSlots& slots, int slot, const TodayText& today)
{
    if (IsSlotIndex(slot)) {
        ReplaceTodayMark(slots[static_cast<std::size_t>(slot)], today);
    }
}

bool AcceptsStartNumberKey(int keyCode)
{
    return keyCode == kKeyBackspace || keyCode == kKeyTab || keyCode == kKeyEnter || (keyCode >= '0' && keyCode <= '9');
}

}  // namespace fyllark::templates
