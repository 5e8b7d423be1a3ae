#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fyllark::templates {

inline constexpr int kHeaderSlotCount = 30;

// Background of a header text box in use: the system colour of window backgrounds, in the
// controls' encoding (high bit set: a system colour index, not an RGB value).
inline constexpr std::uint32_t kSystemWindowColor = 0x80000005;

// Key codes the header boxes act on.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;

// The text that stands for today's date in a header field.
inline constexpr std::string_view kTodayMark = ".";

// Today's date in the system's short date format; the form takes it from its clock.
using TodayText = std::function<std::string()>;

// One drawing-header slot: caption label and text box.
struct HeaderSlot {
    std::string caption;
    bool captionEnabled = false;
    std::string text;
    bool enabled = false;
    std::uint32_t background = 0;  // COLORREF, or kSystemWindowColor
    // Selection of the text box, in characters.
    std::size_t selectionStart = 0;
    std::size_t selectionLength = 0;
};

using HeaderSlots = std::array<HeaderSlot, kHeaderSlotCount>;

// Puts every slot out of use: label disabled without caption, text box disabled and empty, with
// the main window's background colour.
void ResetHeaderFields(HeaderSlots& slots, std::uint32_t windowBackColor);

// Puts a slot into use with a caption and its starting text ("." becomes today's date).
void PutSlotInUse(HeaderSlot& slot, std::string_view label, std::string_view defaultText, const TodayText& today);

// A slot is in use while its text box is enabled.
bool IsSlotInUse(const HeaderSlot& slot);

// Focus received: the whole text is selected so that typing replaces it.
void HandleFieldFocusReceived(HeaderSlots& slots, int slot);

// Key typed in text box `slot`. Only Enter is acted on: "." becomes today's date, then the slot
// that should get the focus is returned (the next slot when it is in use, else slot 0). nullopt
// when the focus stays where it is: another key, a bad index, or slot 0 itself not in use.
std::optional<int> HandleFieldKeyTyped(HeaderSlots& slots, int slot, int keyCode, const TodayText& today);

// Focus lost: "." becomes today's date.
void HandleFieldFocusLost(HeaderSlots& slots, int slot, const TodayText& today);

// Key typed in the start-number box: true when the key passes (digits, Backspace, Tab, Enter).
bool AcceptsStartNumberKey(int keyCode);

}  // namespace fyllark::templates
