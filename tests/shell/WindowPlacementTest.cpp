#include "shell/WindowPlacement.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/MemoryRegistry.h"
#include "shell/SettingKeys.h"

namespace fyllark::shell {
namespace {

constexpr ScreenSize kScreen{28800, 16200};  // 1920 x 1080 pixels

TEST(WindowPlacement, SectionIsTheNameWithoutItsFirstThreeCharacters)
{
    EXPECT_EQ(PlacementSection(kMainWindowName), "Main");
    EXPECT_EQ(PlacementSection(kWarningWindowName), "Warning");
    EXPECT_EQ(PlacementSection(kOptionsWindowName), "Options");
    EXPECT_EQ(PlacementSection("fr"), "");
}

TEST(WindowPlacement, RestoreReadsAndClampsInItsOrder)
{
    const struct {
        const char* what;
        std::map<std::string, std::string> stored;  // under "Main"
        ScreenSize screen;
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

    const auto values =
        registry.EnumerateValues(platform::RegistryRoot::CurrentUser, "Software\\KVIB\\Fyllark\\Options");
    std::vector<std::pair<std::string, std::string>> stored;
    for (const auto& v : values) {
        EXPECT_EQ(v.type, platform::RegistryType::String);
        stored.emplace_back(v.name, v.text);
    }
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{
                          {"Top", "120"}, {"Left", "2400"}, {"Height", "7000"}, {"Width", "9100"}, {"WinState", "2"}}));
    EXPECT_EQ(RestoreWindowPlacement(store, kOptionsWindowName, kOptionsMinimumHeight, kOptionsMinimumWidth, kScreen),
              placement);
}

}  // namespace
}  // namespace fyllark::shell
