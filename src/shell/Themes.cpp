/*
 * Answers which colours and widget style belong to a theme number or a command id, from one table
 * that is built on first use and kept until the program ends. The lookups return pointers into
 * that table, or null when nothing matches. ReadStartTheme and ThemeBackColorFor fall back on
 * kDefaultTheme, so that number has to stay in the table. FollowsTheme needs no table and decides
 * by a control's name alone.
 */
#include "shell/Themes.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/TextCase.h"
#include "shell/CommandIds.h"
#include "shell/SettingKeys.h"

namespace fyllark::shell {

namespace {

// Red goes into the lowest byte: Rgb(219, 216, 209) gives 0x00D1D8DB. Nothing is masked, so each
// part must be 0 to 255.
constexpr ThemeColour Rgb(int r, int g, int b)
{
    return static_cast<ThemeColour>(r) | (static_cast<ThemeColour>(g) << 8) | (static_cast<ThemeColour>(b) << 16);
}

constexpr ThemeColour kBlack = Rgb(0, 0, 0);
constexpr ThemeColour kWhite = Rgb(255, 255, 255);

// The rows stand in checking order, not by number: 1 comes before 0, and there is no 5.
std::vector<Theme> BuildThemes()
{
    using namespace commands;
    return {
        {1,
         kThemeOfficeXp,
         "Office XP",
         {"Fusion", Rgb(219, 216, 209), kBlack, kWhite, Rgb(239, 237, 232), Rgb(182, 189, 210), kBlack}},
        {0,
         kThemeStandard,
         "Standard",
         {"Windows", Rgb(212, 208, 200), kBlack, kWhite, Rgb(212, 208, 200), Rgb(10, 36, 106), kWhite}},
        {2,
         kThemeOffice2003,
         "Office 2003",
         {"Fusion", Rgb(216, 228, 248), kBlack, kWhite, Rgb(196, 218, 250), Rgb(255, 238, 194), kBlack}},
        {3,
         kThemeNormalXp,
         "Normal XP",
         {"Windows", Rgb(236, 233, 216), kBlack, kWhite, Rgb(244, 243, 238), Rgb(49, 106, 197), kWhite}},
        {4,
         kThemeVisualStudio2005,
         "Visual Studio 2005",
         {"Fusion", Rgb(238, 237, 229), kBlack, kWhite, Rgb(229, 229, 215), Rgb(193, 210, 238), kBlack}},
        {6,
         kThemeOffice2007,
         "Office 2007",
         {"Fusion", Rgb(191, 219, 255), Rgb(21, 66, 139), kWhite, Rgb(218, 233, 255), Rgb(255, 213, 140), kBlack}},
    };
}

constexpr std::array<std::string_view, 19> kOwnColourPrefixes = {
    "cmd", "sli", "txt", "img", "lin", "cbo", "com", "fg_", "sta", "mnu",
    "fgf", "fgs", "fgt", "fgd", "tim", "sys", "tra", "pop", "tab",
};

}  // namespace

const std::vector<Theme>& Themes()
{
    static const std::vector<Theme> themes = BuildThemes();
    return themes;
}

const Theme* ThemeForCommand(int commandId)
{
    const auto& themes = Themes();
    const auto it =
        std::find_if(themes.begin(), themes.end(), [&](const Theme& t) { return t.commandId == commandId; });
    return it == themes.end() ? nullptr : &*it;
}

const Theme* ThemeByNumber(int number)
{
    const auto& themes = Themes();
    const auto it = std::find_if(themes.begin(), themes.end(), [&](const Theme& t) { return t.number == number; });
    return it == themes.end() ? nullptr : &*it;
}

int ReadStartTheme(const SettingsStore& settings)
{
    const int stored = settings.ReadNumberSetting(settings::kTheme, kDefaultTheme);
    // The upper limit catches 6, which has a look but is not accepted at start-up; the lookup
    // catches 5 and negatives, which have none.
    if (stored > kHighestStartTheme || ThemeByNumber(stored) == nullptr) {
        return kDefaultTheme;
    }
    return stored;
}

ThemeColour ThemeBackColorFor(int number)
{
    const Theme* theme = ThemeByNumber(number);
    return (theme ? theme : ThemeByNumber(kDefaultTheme))->look.window;
}

bool FollowsTheme(std::string_view controlName)
{
    // The prefixes are lower case, so "cmdOK" becomes "cmdok" and is refused, while "lblTitle"
    // matches none and follows. An empty name also follows.
    const std::string lower = platform::ToLower(controlName);
    return std::none_of(kOwnColourPrefixes.begin(), kOwnColourPrefixes.end(),
                        [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

}  // namespace fyllark::shell
