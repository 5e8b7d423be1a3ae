/*
 * Pins down how settings are read and written as registry texts, using an in-memory registry
 * instead of the real one. A read gives back the caller's default unless a non-empty string value
 * is stored, and a number read adds one more condition, that the text parses as a 32-bit number.
 * Some tests write through the store and others put values straight into the registry, which is
 * how types and contents the store would not write itself are reached.
 */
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

    // An empty text is stored here, yet the read gives "2": callers cannot tell an empty value
    // from a missing one.
    store.WriteSetting(settings::kTheme, "");
    EXPECT_EQ(store.ReadSetting(settings::kTheme, "2"), "2");

    // Set directly in the registry because WriteSetting takes text. The value 3 must not come
    // through as "3".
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
    // The key is looked up in a different case from kAppKey, and the section as "main", so
    // creation and case-blind lookup are checked together.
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
    // The length 11 is needed to keep the embedded NUL: six characters of path, the NUL and four
    // of "junk". Without it the string would end at the NUL and the test would prove nothing.
    registry.WriteString(RegistryRoot::CurrentUser, kAppKey, "LastRdsDir", std::string("C:\\RDS\0junk", 11));
    SettingsStore store(registry);
    EXPECT_EQ(store.ReadSetting(settings::kLastRdsDir, ""), "C:\\RDS");
}

TEST(SettingsStore, StoredNumbers)
{
    constexpr std::int32_t kMax = 2147483647;
    // Halves go to the even neighbour, so 12.5 gives 12 and 13.5 gives 14, and a comma counts as a
    // decimal point. The range is checked after rounding: 2147483647.5 would become 2147483648,
    // which does not fit, so there is no number. Exponents, hex and trailing characters reject the
    // whole text.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"0", 0},
        {" 42\t", 42},
        {"-60", -60},
        {"+7", 7},
        {"0012", 12},
        {"12.5", 12},
        {"13.5", 14},
        {"12.51", 13},
        {"-12.5", -12},
        {"-13.5", -14},
        {"1,5", 2},
        {"5.", 5},
        {".5", 0},
        {"2147483647", kMax},
        {"-2147483648", -kMax - 1},
        {"2147483647.5", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.5x", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseSettingNumber(text), expected) << '"' << text << '"';
    }

    platform::MemoryRegistry registry;
    SettingsStore store(registry);
    EXPECT_EQ(store.ReadNumberSetting(settings::kPageNoLen, 1), 1);
    store.WriteSetting(settings::kPageNoLen, "3");
    EXPECT_EQ(store.ReadNumberSetting(settings::kPageNoLen, 1), 3);
    store.WriteSetting(settings::kTheme, "Office");
    // "Office" is stored but does not parse, so the default 2 comes back instead of 0 or an error.
    EXPECT_EQ(store.ReadNumberSetting(settings::kTheme, 2), 2);
}

}  // namespace
}  // namespace fyllark::shell
