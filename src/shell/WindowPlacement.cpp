/*
 * Turns stored window placements into ones that fit the present screens, and back into settings.
 * ReadValues marks missing numbers with kNotStored and WithDefaults replaces them;
 * RestoreWindowPlacement then clamps the result to one screen size, while ReadStoredPlacement
 * leaves it as it is for FitOntoScreens to handle. Placements describe the client rectangle in
 * twips, but fitting works on the outer rectangle, so the frame is added first and taken off again
 * at the end. KeptPlacement then decides which numbers are worth saving.
 */
#include "shell/WindowPlacement.h"

#include <algorithm>
#include <limits>

#include "shell/SettingKeys.h"

namespace fyllark::shell {

std::string PlacementSection(std::string_view windowName)
{
    // substr throws when its start lies past the end, so a name under three characters starts at
    // its own length and gives an empty section.
    return std::string(windowName.substr(windowName.size() < 3 ? windowName.size() : 3));
}

namespace {

// Marks a value that is missing or no number.
constexpr std::int32_t kNotStored = std::numeric_limits<std::int32_t>::min();

struct StoredValues {
    std::int32_t top = kNotStored;
    std::int32_t left = kNotStored;
    std::int32_t height = kNotStored;
    std::int32_t width = kNotStored;
    int windowState = kWindowNormal;
};

StoredValues ReadValues(const SettingsStore& store, std::string_view windowName)
{
    const std::string section = PlacementSection(windowName);
    StoredValues v;
    v.top = store.ReadNumberSetting(settings::kTop, kNotStored, section);
    v.left = store.ReadNumberSetting(settings::kLeft, kNotStored, section);
    v.height = store.ReadNumberSetting(settings::kHeight, kNotStored, section);
    v.width = store.ReadNumberSetting(settings::kWidth, kNotStored, section);
    v.windowState = store.ReadNumberSetting(settings::kWinState, kWindowNormal, section);
    if (v.windowState != kWindowNormal && v.windowState != kWindowMinimised && v.windowState != kWindowMaximised) {
        v.windowState = kWindowNormal;
    }
    return v;
}

WindowPlacement WithDefaults(const StoredValues& v, std::int32_t minimumHeight, std::int32_t minimumWidth)
{
    auto or_ = [](std::int32_t value, std::int32_t fallback) { return value == kNotStored ? fallback : value; };
    return {or_(v.top, 0), or_(v.left, 0), or_(v.height, minimumHeight), or_(v.width, minimumWidth), v.windowState};
}

// The window with its frame.
DesktopRect Outer(const WindowPlacement& p, const FrameMargins& frame)
{
    // With kAssumedFrame a client of 5500 by 5500 at 0, 0 becomes 5620 by 6010 at left -60, top
    // -450.
    return {p.left - frame.left, p.top - frame.top, p.width + frame.left + frame.right,
            p.height + frame.top + frame.bottom};
}

std::int64_t OverlapArea(const DesktopRect& a, const DesktopRect& b)
{
    const std::int64_t w = std::min(a.Right(), b.Right()) - std::max(a.left, b.left);
    const std::int64_t h = std::min(a.Bottom(), b.Bottom()) - std::max(a.top, b.top);
    // Both sides must be positive, or two negative gaps would multiply to a false overlap. The
    // product is 64-bit because 57600 by 43200 twips already exceeds a signed 32-bit number.
    return w > 0 && h > 0 ? w * h : 0;
}

// The start of a span of the given length inside [first, first + room): as near to `wanted` as
// it fits, at `first` when it does not fit at all.
std::int32_t Inside(std::int32_t wanted, std::int32_t length, std::int32_t first, std::int32_t room)
{
    // With first 0 and room 28800, a length of 6000 wanted at 25000 starts at 22800; a length of
    // 30000 would give -1200 and is held at 0.
    return std::max(first, std::min(wanted, first + room - length));
}

// The frame to leave room for when putting a window onto a screen.
FrameMargins PlacingFrame(const Desktop& desktop)
{
    return desktop.frame.value_or(kAssumedFrame);
}

const DesktopRect* PointerScreen(const Desktop& desktop)
{
    if (desktop.screens.empty()) {
        return nullptr;
    }
    // An index past the end of the list means the first screen.
    return &desktop.screens[desktop.pointerScreen < desktop.screens.size() ? desktop.pointerScreen : 0];
}

// The size that fits the screen with its frame, never below the minimum.
void ShrinkTo(WindowPlacement& p, const DesktopRect& screen, const FrameMargins& frame, std::int32_t minimumHeight,
              std::int32_t minimumWidth)
{
    // The minimum is applied last, so the result can still be larger than the screen; Inside then
    // pins it to the left or top edge.
    p.width = std::max(minimumWidth, std::min(p.width, screen.width - frame.left - frame.right));
    p.height = std::max(minimumHeight, std::min(p.height, screen.height - frame.top - frame.bottom));
}

void CentreOn(WindowPlacement& p, const DesktopRect& screen, const FrameMargins& frame)
{
    // Needs the final size, so ShrinkTo has to run first.
    const DesktopRect outer = Outer(p, frame);
    p.left =
        Inside(screen.left + (screen.width - outer.width) / 2, outer.width, screen.left, screen.width) + frame.left;
    p.top =
        Inside(screen.top + (screen.height - outer.height) / 2, outer.height, screen.top, screen.height) + frame.top;
}

}  // namespace

bool DesktopRect::Contains(const DesktopRect& other) const
{
    return other.left >= left && other.top >= top && other.Right() <= Right() && other.Bottom() <= Bottom();
}

WindowPlacement RestoreWindowPlacement(const SettingsStore& store, std::string_view windowName,
                                       std::int32_t minimumHeight, std::int32_t minimumWidth, ScreenSize screen)
{
    WindowPlacement p = WithDefaults(ReadValues(store, windowName), minimumHeight, minimumWidth);
    // In this order: the minimum wins over a screen that is smaller than it.
    if (p.top < 0) {
        p.top = 0;
    }
    if (p.left < 0) {
        p.left = 0;
    }
    if (p.width > screen.width) {
        p.width = screen.width;
    }
    // With a minimum of 5500 and a screen of 4800, a stored 9000 goes down to 4800 and then up to
    // 5500.
    if (p.width < minimumWidth) {
        p.width = minimumWidth;
    }
    if (p.height > screen.height) {
        p.height = screen.height;
    }
    if (p.height < minimumHeight) {
        p.height = minimumHeight;
    }
    return p;
}

std::optional<WindowPlacement> ReadStoredPlacement(const SettingsStore& store, std::string_view windowName,
                                                   std::int32_t minimumHeight, std::int32_t minimumWidth)
{
    const StoredValues v = ReadValues(store, windowName);
    // One stored number is enough: with only a width of 9000 the others come from WithDefaults. A
    // window state alone does not count.
    if (v.top == kNotStored && v.left == kNotStored && v.height == kNotStored && v.width == kNotStored) {
        return std::nullopt;
    }
    return WithDefaults(v, minimumHeight, minimumWidth);
}

WindowPlacement FirstStartPlacement(const Desktop& desktop, std::int32_t minimumHeight, std::int32_t minimumWidth)
{
    WindowPlacement p{0, 0, std::max(minimumHeight, kMainFirstStartHeight),
                      std::max(minimumWidth, kMainFirstStartWidth), kWindowNormal};
    const DesktopRect* screen = PointerScreen(desktop);
    if (screen == nullptr) {
        return p;
    }
    const DesktopRect room{screen->left + kFirstStartMargin, screen->top + kFirstStartMargin,
                           screen->width - 2 * kFirstStartMargin, screen->height - 2 * kFirstStartMargin};
    // The size is cut to the room inside the margins, but centring uses the whole screen. With the
    // assumed frame, a screen of 15360 by 11520 gives a client of 14280 by 10050 and an outer size
    // of 14400 by 10560, which leaves 480 free on each side.
    ShrinkTo(p, room, PlacingFrame(desktop), minimumHeight, minimumWidth);
    CentreOn(p, *screen, PlacingFrame(desktop));
    return p;
}

WindowPlacement FitOntoScreens(const WindowPlacement& placement, const Desktop& desktop, std::int32_t minimumHeight,
                               std::int32_t minimumWidth)
{
    // An unknown frame is left out of the test, so a window closed flush with an edge stays there.
    const DesktopRect outer = Outer(placement, desktop.frame.value_or(FrameMargins{}));
    const DesktopRect* target = nullptr;
    std::int64_t most = 0;
    for (const DesktopRect& screen : desktop.screens) {
        if (screen.Contains(outer)) {
            return placement;
        }
        // A tie keeps the earlier screen; no overlap at all leaves target null.
        if (const std::int64_t overlap = OverlapArea(screen, outer); overlap > most) {
            most = overlap;
            target = &screen;
        }
    }
    // From here on an unknown frame counts as kAssumedFrame, so that the title bar gets room.
    const FrameMargins frame = PlacingFrame(desktop);
    WindowPlacement p = placement;
    if (target == nullptr) {
        target = PointerScreen(desktop);
        if (target == nullptr) {
            return placement;
        }
        ShrinkTo(p, *target, frame, minimumHeight, minimumWidth);
        CentreOn(p, *target, frame);
        return p;
    }
    ShrinkTo(p, *target, frame, minimumHeight, minimumWidth);
    const DesktopRect shrunk = Outer(p, frame);
    // On a screen 28800 wide starting at 0, a client of 6000 at 25000 with side borders of 60 has
    // its outer edge at 24940, which is moved to 22680; adding the border back gives 22740.
    p.left = Inside(shrunk.left, shrunk.width, target->left, target->width) + frame.left;
    p.top = Inside(shrunk.top, shrunk.height, target->top, target->height) + frame.top;
    return p;
}

WindowPlacement KeptPlacement::ToStore(const WindowPlacement& current) const
{
    WindowPlacement kept = current;
    // Left and top are judged as a pair. If a stored left of 25000 was placed at 22740 and the
    // window is still there, 25000 is kept; a move in one direction takes both current values. The
    // window state is always the current one.
    if (current.left == placed.left && current.top == placed.top) {
        kept.left = restored.left;
        kept.top = restored.top;
    }
    if (current.width == placed.width && current.height == placed.height) {
        kept.width = restored.width;
        kept.height = restored.height;
    }
    return kept;
}

void SaveWindowPlacement(SettingsStore& store, std::string_view windowName, const WindowPlacement& placement)
{
    const std::string section = PlacementSection(windowName);
    store.WriteSetting(settings::kTop, std::to_string(placement.top), section);
    store.WriteSetting(settings::kLeft, std::to_string(placement.left), section);
    store.WriteSetting(settings::kHeight, std::to_string(placement.height), section);
    store.WriteSetting(settings::kWidth, std::to_string(placement.width), section);
    store.WriteSetting(settings::kWinState, std::to_string(placement.windowState), section);
}

}  // namespace fyllark::shell
