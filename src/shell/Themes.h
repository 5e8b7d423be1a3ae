#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/SettingsStore.h"

namespace fyllark::shell {

using ThemeColour = std::uint32_t;  // COLORREF, 0x00BBGGRR

// The colours and widget style of one look; the window turns them into a palette.
struct ThemeLook {
    std::string_view style;  // a widget style every Qt build carries: "Fusion" or "Windows"
    ThemeColour window = 0;  // the theme's face colour: backgrounds of windows, frames, labels
    ThemeColour windowText = 0;
    ThemeColour base = 0;  // text boxes and the grid
    ThemeColour button = 0;
    ThemeColour highlight = 0;
    ThemeColour highlightedText = 0;
};

struct Theme {
    int number = 0;     // what the "Theme" setting stores
    int commandId = 0;  // the command that chooses it
    std::string_view caption;
    ThemeLook look;
};

inline constexpr int kDefaultTheme = 2;  // "Office 2003"
inline constexpr int kHighestStartTheme = 5;

// In the order the theme items are checked.
const std::vector<Theme>& Themes();
const Theme* ThemeForCommand(int commandId);
const Theme* ThemeByNumber(int number);

// The theme to start with: "Theme" (default 2); a stored number above 5 becomes 2, and so does a
// number no look exists for (5, negatives) or a text that is not a number.
int ReadStartTheme(const SettingsStore& settings);

// The theme's face colour (the background of the main window and of windows coloured by the
// theme); the default theme's for a number without a look.
ThemeColour ThemeBackColorFor(int number);

// Whether a control, by its name, takes the theme's background: labels, frames and check boxes
// do; names that begin with a prefix of buttons, text boxes, pictures, lists, grids, bars and
// the like do not (compared in lower case).
bool FollowsTheme(std::string_view controlName);

}  // namespace fyllark::shell
