#include "shell/SettingsStore.h"

#include <gtest/gtest.h>

#include "platform/MemoryRegistry.h"
#include "shell/SettingKeys.h"

namespace fyllark::shell {
namespace {

using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;

constexpr std::string_view kAppKey = "Software\\KVIB\\Fyllark";

TEST(SettingsStore, MissingEmptyAndNonStringValuesReadAsTheDefault)
{
    platform::MemoryRegistry registry;
    SettingsStore store(registry);
    EXPECT_EQ(store.ReadSetting("Nothing", "dflt"), "dflt");
    EXPECT_EQ(store.ReadSetting("Nothing", ""), "");

    store.WriteSetting(settings::kTheme, "");
    EXPECT_EQ(store.ReadSetting(settings::kTheme, "2"), "2");

    RegistryValue dword;
    dword.name = "PageNoLen";
    dword.type = RegistryType::Dword;
    dword.rawType = 4;
    dword.number = 3;
    registry.SetValue(RegistryRoot::CurrentUser, kAppKey, dword);
    EXPECT_EQ(store.ReadSetting(settings::kPageNoLen, "1"), "1");

    RegistryValue expand;
    expand.name = "DumpPath";
    expand.type = RegistryType::ExpandString;
    expand.rawType = 2;
    expand.text = "%TEMP%";
    registry.SetValue(RegistryRoot::CurrentUser, kAppKey, expand);
    EXPECT_EQ(store.ReadSetting(settings::kDumpPath, "d"), "d");
}

TEST(SettingsStore, WriteCreatesTheSectionAndNamesCompareWithoutCase)
{
    platform::MemoryRegistry registry;
    SettingsStore store(registry);
    store.WriteSetting(settings::kTop, "120", settings::kSectionMain);
    EXPECT_TRUE(registry.KeyExists(RegistryRoot::CurrentUser, "SOFTWARE\\kvib\\FYLLARK\\main"));
    EXPECT_EQ(store.ReadSetting("top", "0", "MAIN"), "120");
    EXPECT_EQ(store.ReadSetting(settings::kTop, "0"), "0") << "top level is not the section";
}

TEST(SettingsStore, RemoveMakesTheDefaultComeBack)
{
    platform::MemoryRegistry registry;
    SettingsStore store(registry);
    store.WriteSetting(settings::kLayout, "bars");
    store.RemoveSetting(settings::kLayout);
    store.RemoveSetting(settings::kLayout);  // a missing value is fine
    store.RemoveSetting("x", "NoSuchSection");
    EXPECT_EQ(store.ReadSetting(settings::kLayout, "none"), "none");
}

TEST(SettingsStore, TextEndsAtTheFirstNul)
{
    platform::MemoryRegistry registry;
    registry.WriteString(RegistryRoot::CurrentUser, kAppKey, "LastRdsDir", std::string("C:\\RDS\0junk", 11));
    SettingsStore store(registry);
    EXPECT_EQ(store.ReadSetting(settings::kLastRdsDir, ""), "C:\\RDS");
}

}  // namespace
}  // namespace fyllark::shell
