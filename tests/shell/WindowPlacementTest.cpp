/*
 * Covers the life of a window's placement: reading it from its own registry section, choosing one
 * at first start, fitting it onto the present screens, and deciding what to store at close.
 * Lengths are in twips throughout, with helpers that let the tables be written in pixels. Most
 * behaviour is given as tables of named cases, and each failure prints the case's name. Restoring
 * clamps against one screen size, while the first start and the fitting work with a list of
 * screens, the pointer's screen and the window frame.
 */
#include "shell/WindowPlacement.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "platform/MemoryRegistry.h"
#include "shell/SettingKeys.h"

namespace fyllark::shell {

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WindowPlacement. Inside the unnamed namespace it would not be found, and failures would print
// less readable values.
void PrintTo(const WindowPlacement& p, std::ostream* out)
{
    *out << "top " << p.top << " left " << p.left << " height " << p.height << " width " << p.width << " state "
         << p.windowState;
}

namespace {

constexpr ScreenSize kScreen{28800, 16200};  // 1920 x 1080 pixels

TEST(WindowPlacement, SectionIsTheNameWithoutItsFirstThreeCharacters)
{
    EXPECT_EQ(PlacementSection(kMainWindowName), "Main");
    EXPECT_EQ(PlacementSection(kWarningWindowName), "Warning");
    EXPECT_EQ(PlacementSection(kOptionsWindowName), "Options");
    // A name shorter than three characters gives an empty section instead of an out-of-range
    // error.
    EXPECT_EQ(PlacementSection("fr"), "");
}

TEST(WindowPlacement, RestoreReadsAndClampsInItsOrder)
{
    // The minimum is applied after the screen size and so wins: on a screen 3000 high a stored
    // 9000 is cut to 3000, then raised to 5500. Negative positions become 0, but there is no upper
    // limit for them, so a top of 20000 stays although the screen ends at 16200.
    const struct {
        const char* what;
        std::map<std::string, std::string> stored;  // under "Main"
        ScreenSize screen;
        // In the order top, left, height, width, state, which differs from the usual x before y. A
        // stored state outside 0 to 2 becomes normal.
        WindowPlacement expected;
    } cases[] = {
        {"nothing stored", {}, kScreen, {0, 0, 5500, 5500, kWindowNormal}},
        {"as stored",
         {{"Top", "300"}, {"Left", "450"}, {"Height", "9000"}, {"Width", "12000"}, {"WinState", "1"}},
         kScreen,
         {300, 450, 9000, 12000, kWindowMinimised}},
        {"closed maximised",
         {{"Top", "-60"}, {"Left", "-60"}, {"WinState", "2"}},
         kScreen,
         {0, 0, 5500, 5500, kWindowMaximised}},
        {"wider and higher than the screen",
         {{"Height", "99999"}, {"Width", "40000"}},
         kScreen,
         {0, 0, 16200, 28800, kWindowNormal}},
        {"below the minimum", {{"Height", "100"}, {"Width", "5499"}}, kScreen, {0, 0, 5500, 5500, kWindowNormal}},
        {"a screen smaller than the minimum",
         {{"Height", "9000"}, {"Width", "9000"}},
         {4000, 3000},
         {0, 0, 5500, 5500, kWindowNormal}},
        {"past the right and bottom edges",
         {{"Top", "20000"}, {"Left", "40000"}},
         kScreen,
         {20000, 40000, 5500, 5500, kWindowNormal}},
        {"empty texts are the defaults", {{"Top", ""}, {"Height", ""}}, kScreen, {0, 0, 5500, 5500, kWindowNormal}},
        {"texts that are no numbers are the defaults",
         {{"Top", "abc"}, {"Left", "1e3"}, {"Height", "x"}, {"Width", "12 000"}, {"WinState", "max"}},
         kScreen,
         {0, 0, 5500, 5500, kWindowNormal}},
        {"fractions round to the even neighbour",
         {{"Top", "12.5"}, {"Left", "13,5"}, {"Width", "6000.4"}},
         kScreen,
         {12, 14, 5500, 6000, kWindowNormal}},
        {"unknown window states are normal", {{"WinState", "3"}}, kScreen, {0, 0, 5500, 5500, kWindowNormal}},
        {"negative window states are normal", {{"WinState", "-1"}}, kScreen, {0, 0, 5500, 5500, kWindowNormal}},
    };
    for (const auto& c : cases) {
        // A new registry for each case, so that a value stored by one row cannot fill a gap in the
        // next.
        platform::MemoryRegistry registry;
        SettingsStore store(registry);
        for (const auto& [key, value] : c.stored) {
            store.WriteSetting(key, value, settings::kSectionMain);
        }
        EXPECT_EQ(RestoreWindowPlacement(store, kMainWindowName, kMainMinimumHeight, kMainMinimumWidth, c.screen),
                  c.expected)
            << c.what;
    }
}

TEST(WindowPlacement, OnlyTheWindowsOwnSectionCounts)
{
    platform::MemoryRegistry registry;
    SettingsStore store(registry);
    store.WriteSetting(settings::kTop, "700");                             // top level: the main window at close
    store.WriteSetting(settings::kTop, "800", settings::kSectionOptions);  // another window
    platform::RegistryValue dword;
    dword.name = "Width";
    dword.type = platform::RegistryType::Dword;
    dword.rawType = 4;
    dword.number = 9000;
    // This value is in the right section but has the wrong type, while the two above have the
    // right type in the wrong place. None of the three may show in the result.
    registry.SetValue(platform::RegistryRoot::CurrentUser, SettingsStore::KeyPath("Warning"), dword);
    const WindowPlacement warning =
        RestoreWindowPlacement(store, kWarningWindowName, kWarningMinimumHeight, kWarningMinimumWidth, kScreen);
    EXPECT_EQ(warning, (WindowPlacement{0, 0, 4245, 6270, kWindowNormal})) << "a dword reads as the default";
}

TEST(WindowPlacement, SaveWritesTheFiveValuesInOrderAndRestoreReadsThemBack)
{
    platform::MemoryRegistry registry;
    SettingsStore store(registry);
    const WindowPlacement placement{120, 2400, 7000, 9100, kWindowMaximised};
    SaveWindowPlacement(store, kOptionsWindowName, placement);

    // The path is spelled out instead of taken from KeyPath, so a change to where settings are
    // kept makes this test fail.
    const auto values =
        registry.EnumerateValues(platform::RegistryRoot::CurrentUser, "Software\\KVIB\\Fyllark\\Options");
    std::vector<std::pair<std::string, std::string>> stored;
    for (const auto& v : values) {
        EXPECT_EQ(v.type, platform::RegistryType::String);
        stored.emplace_back(v.name, v.text);
    }
    // A vector and not a map, because the order of writing is part of what is checked.
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{
                          {"Top", "120"}, {"Left", "2400"}, {"Height", "7000"}, {"Width", "9100"}, {"WinState", "2"}}));
    // Equality holds because the sample values lie inside the clamps; a top of -60, for instance,
    // would come back as 0.
    EXPECT_EQ(RestoreWindowPlacement(store, kOptionsWindowName, kOptionsMinimumHeight, kOptionsMinimumWidth, kScreen),
              placement);
}

TEST(WindowPlacement, StoredPlacementIsReadWithoutClampsAndOnlyWhenStored)
{
    platform::MemoryRegistry registry;
    SettingsStore store(registry);
    EXPECT_EQ(ReadStoredPlacement(store, kMainWindowName, kMainMinimumHeight, kMainMinimumWidth), std::nullopt);
    store.WriteSetting(settings::kWinState, "2", settings::kSectionMain);
    store.WriteSetting(settings::kTop, "abc", settings::kSectionMain);
    EXPECT_EQ(ReadStoredPlacement(store, kMainWindowName, kMainMinimumHeight, kMainMinimumWidth), std::nullopt)
        << "a window state alone, or a text that is no number, is no placement";
    // With a numeric width and left there is a placement. Top is still "abc" and reads as 0, and
    // the missing height takes 5500, but -60 and 40000 stay as stored, where
    // RestoreWindowPlacement would give 0 and the screen's width.
    store.WriteSetting(settings::kWidth, "40000", settings::kSectionMain);
    store.WriteSetting(settings::kLeft, "-60", settings::kSectionMain);
    EXPECT_EQ(ReadStoredPlacement(store, kMainWindowName, kMainMinimumHeight, kMainMinimumWidth),
              (WindowPlacement{0, -60, 5500, 40000, kWindowMaximised}));
}

// Twips of a pixel rectangle, to keep the tables readable.
constexpr std::int32_t Px(std::int32_t pixels)
{
    // A twip is 1/1440 inch, so at 96 pixels to the inch one pixel is 15 twips.
    return pixels * 15;
}

// Rectangles are left, top, width, height. The two screens share the edge at 1366 pixels, which
// the cases of a window lying across both depend on.
constexpr DesktopRect kLaptop{0, 0, Px(1366), Px(738)};           // a panel of 30 px below
constexpr DesktopRect kMonitor{Px(1366), 0, Px(2560), Px(1410)};  // right of it
// The frame is added outside the placement: with 1 pixel at the left, right and bottom and 20 at
// the top, a window of 1364 x 717 takes up the laptop's whole 1366 x 738.
constexpr FrameMargins kFrame{Px(1), Px(20), Px(1), Px(1)};
constexpr FrameMargins kNoFrame{};

WindowPlacement PxPlacement(int left, int top, int width, int height, int state = kWindowNormal)
{
    // The arguments come as left, top, width, height and are swapped here into the member order of
    // WindowPlacement. Rows written with plain braces use that member order directly.
    return {Px(top), Px(left), Px(height), Px(width), state};
}

// The usual size is 1100 x 750 pixels. On the monitor that leaves (2560 - 1100) / 2 = 730 at the
// left and (1410 - 750) / 2 = 330 at the top, and 1366 is added because the monitor begins there.
TEST(WindowPlacement, FirstStartIsTheUsualSizeCentredOnThePointersScreen)
{
    // On the laptop the height is cut to 738 - 64 = 674, since the margin of 960 twips is 64
    // pixels, and the top is (738 - 674) / 2 = 32. With the frame, 21 more go off the height,
    // giving 653. The framed window is what gets centred, so its top edge is still at 32 and the
    // placement begins 20 lower, at 52.
    const struct {
        const char* what;
        Desktop desktop;
        // An unknown frame counts as 450 twips at the top and 60 on the other sides, hence the 510
        // and the 16620 = 16500 + 120. A pointer index past the end of the list falls back to a
        // screen that exists, and an empty list gives the usual size at 0, 0.
        WindowPlacement expected;
    } cases[] = {
        {"a large screen", {{kMonitor}, 0, kNoFrame}, PxPlacement(1366 + 730, 330, 1100, 750)},
        {"the frame counts in the centring",
         {{kMonitor}, 0, kFrame},
         {(Px(1410) - Px(771)) / 2 + Px(20), Px(1366 + 730), Px(750), Px(1100), kWindowNormal}},
        {"the pointer's screen, not the first",
         {{kLaptop, kMonitor}, 1, kNoFrame},
         PxPlacement(1366 + 730, 330, 1100, 750)},
        {"a smaller screen less its margin", {{kLaptop}, 0, kNoFrame}, PxPlacement(133, 32, 1100, 674)},
        {"a smaller screen less margin and frame", {{kLaptop}, 0, kFrame}, PxPlacement(133, 52, 1100, 653)},
        {"a screen below the minimum", {{{0, 0, Px(320), Px(240)}}, 0, kNoFrame}, {0, 0, 5500, 5500, kWindowNormal}},
        {"a pointer screen that is gone", {{kMonitor}, 3, kNoFrame}, PxPlacement(1366 + 730, 330, 1100, 750)},
        {"a frame not known yet is taken as a title bar and borders",
         {{kLaptop}, 0, std::nullopt},
         {(Px(738) - (Px(738) - 960)) / 2 + 450, (Px(1366) - 16620) / 2 + 60, Px(738) - 960 - 510, 16500,
          kWindowNormal}},
        {"no screen at all", {}, {0, 0, kMainFirstStartHeight, kMainFirstStartWidth, kWindowNormal}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstStartPlacement(c.desktop, kMainMinimumHeight, kMainMinimumWidth), c.expected) << c.what;
    }
}

// A placement that fits with its frame comes back untouched, state included. Otherwise the screen
// holding most of the window is chosen: from 1200 to 2100, 166 pixels lie on the laptop and 734 on
// the monitor, so the window moves to 1366 + 1 = 1367. From 900 to 1800 the laptop has more, and
// the window moves left to 1366 - 1 - 900 = 465.
TEST(WindowPlacement, APlacementThatNoLongerFitsIsMovedAndShrunkOntoAScreen)
{
    const Desktop both{{kLaptop, kMonitor}, 0, kFrame};
    // A window that touches no screen is centred on the pointer's: (2560 - 600) / 2 = 980 and
    // (1410 - 400) / 2 = 505. One too large is shrunk to the screen less its frame, 640 x 497
    // giving 638 x 476, but not below the minimum, even if it then sticks out.
    const struct {
        const char* what;
        Desktop desktop;
        WindowPlacement stored;
        // With an unknown frame, a placement that exactly fills the laptop is left alone. Once it
        // has to change, as at 1400 pixels wide, room for the assumed frame is taken off as well.
        WindowPlacement expected;
    } cases[] = {
        {"on the laptop", both, PxPlacement(100, 80, 900, 500, kWindowMaximised),
         PxPlacement(100, 80, 900, 500, kWindowMaximised)},
        {"on the monitor", both, PxPlacement(2000, 300, 1800, 1000), PxPlacement(2000, 300, 1800, 1000)},
        {"flush with the laptop's edges", both, PxPlacement(1, 20, 1364, 717), PxPlacement(1, 20, 1364, 717)},
        {"the title bar above the screen", both, PxPlacement(100, 10, 900, 500), PxPlacement(100, 20, 900, 500)},
        {"across both screens, most on the monitor", both, PxPlacement(1200, 100, 900, 500),
         PxPlacement(1367, 100, 900, 500)},
        {"across both screens, most on the laptop", both, PxPlacement(900, 100, 900, 500),
         PxPlacement(465, 100, 900, 500)},
        {"the monitor is gone",
         {{kLaptop}, 0, kFrame},
         PxPlacement(2000, 300, 1800, 1000),
         PxPlacement(1, 20, 1364, 717)},
        {"off every screen, to the pointer's",
         {{kLaptop, kMonitor}, 1, kNoFrame},
         PxPlacement(-5000, -5000, 600, 400),
         PxPlacement(1366 + 980, 505, 600, 400)},
        {"scaled by two: the screen is half as large",
         {{{0, 0, Px(640), Px(497)}}, 0, kFrame},
         PxPlacement(90, 137, 1100, 750),
         PxPlacement(1, 20, 638, 476)},
        {"a frame not known yet is left out of the test",
         {{kLaptop}, 0, std::nullopt},
         PxPlacement(0, 0, 1366, 738),
         PxPlacement(0, 0, 1366, 738)},
        {"a frame not known yet is given room when the window is moved",
         {{kLaptop}, 0, std::nullopt},
         PxPlacement(0, 0, 1400, 738),
         {450, 60, Px(738) - 510, Px(1366) - 120, kWindowNormal}},
        {"the minimum wins over a small screen",
         {{{0, 0, Px(320), Px(240)}}, 0, kNoFrame},
         PxPlacement(50, 50, 400, 400),
         {0, 0, 5500, 5500, kWindowNormal}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitOntoScreens(c.stored, c.desktop, kMainMinimumHeight, kMainMinimumWidth), c.expected) << c.what;
    }
}

TEST(WindowPlacement, AWindowLeftWhereItWasPutStoresWhatItWasPutFrom)
{
    // The first placement is the stored one, the second is where the window was put after fitting.
    // Keeping both lets a window shrunk for a small screen regain its old size on a larger one.
    const KeptPlacement kept{PxPlacement(90, 137, 1100, 750), PxPlacement(1, 20, 638, 476)};
    const struct {
        const char* what;
        WindowPlacement current;
        // Position and size are judged apart, and a part the user left alone keeps its stored
        // value. Size counts as a whole: a new width of 500 stores the current height 476 too, not
        // the older 750. The state is taken from the current placement.
        WindowPlacement expected;
    } cases[] = {
        {"untouched", PxPlacement(1, 20, 638, 476), PxPlacement(90, 137, 1100, 750)},
        {"untouched, closed maximised", PxPlacement(1, 20, 638, 476, kWindowMaximised),
         PxPlacement(90, 137, 1100, 750, kWindowMaximised)},
        {"moved", PxPlacement(40, 60, 638, 476), PxPlacement(40, 60, 1100, 750)},
        {"resized", PxPlacement(1, 20, 500, 476), PxPlacement(90, 137, 500, 476)},
        {"moved and resized", PxPlacement(40, 60, 500, 400), PxPlacement(40, 60, 500, 400)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kept.ToStore(c.current), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace fyllark::shell
