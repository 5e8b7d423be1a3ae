#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/SettingsStore.h"

namespace fyllark::shell {

// Window states as they are stored.
inline constexpr int kWindowNormal = 0;
inline constexpr int kWindowMinimised = 1;
inline constexpr int kWindowMaximised = 2;

// The windows that keep a placement, and the minimum sizes (twips) they restore with.
inline constexpr std::string_view kMainWindowName = "frmMain";
inline constexpr std::string_view kWarningWindowName = "frmWarning";
inline constexpr std::string_view kOptionsWindowName = "frmOptions";
inline constexpr std::int32_t kMainMinimumHeight = 5500;
inline constexpr std::int32_t kMainMinimumWidth = 5500;
inline constexpr std::int32_t kWarningMinimumHeight = 4245;
inline constexpr std::int32_t kWarningMinimumWidth = 6270;
inline constexpr std::int32_t kOptionsMinimumHeight = 3900;
inline constexpr std::int32_t kOptionsMinimumWidth = 6930;

// A window's normal-state rectangle (twips) and its state.
struct WindowPlacement {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    int windowState = kWindowNormal;

    bool operator==(const WindowPlacement&) const = default;
};

// The screen, twips.
struct ScreenSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A rectangle of the desktop, twips.
struct DesktopRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    std::int32_t Right() const { return left + width; }
    std::int32_t Bottom() const { return top + height; }
    bool Contains(const DesktopRect& other) const;
    bool operator==(const DesktopRect&) const = default;
};

// How far a window's frame (title bar and borders) reaches past its client rectangle, twips.
struct FrameMargins {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Where windows can go: the available area of every screen (without panels and docks), the
// screen that holds the mouse pointer, and the frame the window has around its client area when
// it is known (a window shown before).
struct Desktop {
    std::vector<DesktopRect> screens;
    std::size_t pointerScreen = 0;
    std::optional<FrameMargins> frame;
};

// The frame taken for a window whose frame is not known yet, when it has to be put onto a screen:
// a title bar and thin borders.
inline constexpr FrameMargins kAssumedFrame{60, 450, 60, 60};

// The main window's size at a first start, twips (1100 x 750 pixels), and what it leaves free at
// each edge of a screen too small for that.
inline constexpr std::int32_t kMainFirstStartWidth = 16500;
inline constexpr std::int32_t kMainFirstStartHeight = 11250;
inline constexpr std::int32_t kFirstStartMargin = 480;

// The settings section of a window: its name without the first three characters ("frmMain"
// gives "Main").
std::string PlacementSection(std::string_view windowName);

// The stored placement, clamped to the screen and to the minimum size. Nothing stored gives the
// screen's top-left corner and exactly the minimum size. A stored text that is not a number
// counts as missing; a window state other than 0, 1 or 2 as normal.
WindowPlacement RestoreWindowPlacement(const SettingsStore& store, std::string_view windowName,
                                       std::int32_t minimumHeight, std::int32_t minimumWidth, ScreenSize screen);

// The stored placement as it stands, without the clamps; nothing when none of "Top", "Left",
// "Height" and "Width" is stored as a number.
std::optional<WindowPlacement> ReadStoredPlacement(const SettingsStore& store, std::string_view windowName,
                                                   std::int32_t minimumHeight, std::int32_t minimumWidth);

// A first start: the usual size, or the screen less a margin when that is smaller (never below the
// minimum), centred with its frame on the screen that holds the pointer.
WindowPlacement FirstStartPlacement(const Desktop& desktop, std::int32_t minimumHeight, std::int32_t minimumWidth);

// A placement whose window, frame included as far as it is known, lies on one screen stays as it is. Any other goes
// onto the screen it overlaps most, shrunk to fit it (never below the minimum) and moved the least that brings it onto
// it; one that overlaps no screen is centred on the pointer's screen.
WindowPlacement FitOntoScreens(const WindowPlacement& placement, const Desktop& desktop, std::int32_t minimumHeight,
                               std::int32_t minimumWidth);

// Where a window was put from and where it was put. A window that is still where it was put
// stores what it was put from, so a start on a smaller or scaled screen that had to move or shrink
// it leaves the stored placement as it was; position and size count apart.
struct KeptPlacement {
    WindowPlacement restored;
    WindowPlacement placed;

    WindowPlacement ToStore(const WindowPlacement& current) const;
};

// Stores "Top", "Left", "Height", "Width" and "WinState", in that order, under the window's section.
void SaveWindowPlacement(SettingsStore& store, std::string_view windowName, const WindowPlacement& placement);

}  // namespace fyllark::shell
