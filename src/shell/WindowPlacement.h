#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The settings section of a window: its name without the first three characters ("frmMain"
// gives "Main").
std::string PlacementSection(std::string_view windowName);

// The stored placement, clamped to the screen and to the minimum size. Nothing stored gives the
// screen's top-left corner and exactly the minimum size. A stored text that is not a number
// counts as missing; a window state other than 0, 1 or 2 as normal.
WindowPlacement RestoreWindowPlacement(const SettingsStore& store, std::string_view windowName,
                                       std::int32_t minimumHeight, std::int32_t minimumWidth, ScreenSize screen);

// Stores "Top", "Left", "Height", "Width" and "WinState", in that order, under the window's section.
void SaveWindowPlacement(SettingsStore& store, std::string_view windowName, const WindowPlacement& placement);

}  // namespace fyllark::shell
