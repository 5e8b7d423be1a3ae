/*
 * Reads and writes settings as registry strings and turns stored text into numbers. SettingsStore
 * adds the current user's root and the program's key path, then hands over to the free functions,
 * which work on any root and key. Numbers take the same way: they are read as text and parsed
 * afterwards, so missing, empty and malformed values all end in the caller's default.
 */
#include "shell/SettingsStore.h"

#include <limits>

#include "shell/SettingKeys.h"

namespace fyllark::shell {

std::string ReadRegistryString(const platform::Registry& registry, platform::RegistryRoot root,
                               std::string_view keyPath, std::string_view valueName, std::string_view defaultValue)
{
    std::string result;
    if (const auto value = registry.ReadValue(root, keyPath, valueName)) {
        // Only a plain string counts; an expand string or a number reads as the default.
        if (value->type == platform::RegistryType::String) {
            // Cuts the text at the first null character; without one, find gives npos and substr
            // keeps it all.
            result = value->text.substr(0, value->text.find('\0'));
        }
    }
    // An empty stored string cannot be told from a missing value: both give the default.
    if (result.empty()) {
        return std::string(defaultValue);
    }
    return result;
}

void WriteRegistryString(platform::Registry& registry, platform::RegistryRoot root, std::string_view keyPath,
                         std::string_view valueName, std::string_view value)
{
    (void)registry.WriteString(root, keyPath, valueName, value);
}

void DeleteRegistryValue(platform::Registry& registry, platform::RegistryRoot root, std::string_view keyPath,
                         std::string_view valueName)
{
    (void)registry.DeleteValue(root, keyPath, valueName);
}

std::optional<std::int32_t> ParseSettingNumber(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // One more than the largest 32-bit number, so that -2147483648 can still be read. Stopping at
    // this limit inside the loop also keeps the 64-bit sum from overflowing on long digit strings.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        whole = whole * 10 + (text[i] - '0');
        if (whole > kLimit) {
            return std::nullopt;
        }
    }
    const std::size_t wholeDigits = i;
    std::string_view fraction;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        fraction = text.substr(i + 1);
        for (const char c : fraction) {
            if (!isDigit(c)) {
                return std::nullopt;
            }
        }
    } else if (i != text.size()) {
        return std::nullopt;
    }
    // Rejects a lone sign or separator and blank text, while "5," reads as 5 and ",5" as 0.
    if (wholeDigits == 0 && fraction.empty()) {
        return std::nullopt;
    }
    if (!fraction.empty()) {
        // Looks for a non-zero digit after the first, which puts the fraction above one half. So
        // "2,5" gives 2, "3,5" gives 4 and "2,51" gives 3.
        const bool beyondHalf = fraction.find_first_not_of('0', 1) != std::string_view::npos;
        if (fraction[0] > '5' || (fraction[0] == '5' && (beyondHalf || whole % 2 != 0))) {
            ++whole;
        }
    }
    // The sign is applied after rounding, so "-3,5" gives -4. The range is tested last because
    // rounding can leave it: "2147483647,5" becomes 2147483648 and is refused.
    const std::int64_t value = negative ? -whole : whole;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

SettingsStore::SettingsStore(platform::Registry& registry) : m_registry(registry)
{
}

std::string SettingsStore::KeyPath(std::string_view section)
{
    std::string path = "Software\\";
    path += settings::kCompanyName;
    path += '\\';
    path += settings::kProductName;
    // An empty section adds no backslash, so the path is the program's own key.
    if (!section.empty()) {
        path += '\\';
        path += section;
    }
    return path;
}

std::string SettingsStore::ReadSetting(std::string_view key, std::string_view defaultValue,
                                       std::string_view section) const
{
    return ReadRegistryString(m_registry, platform::RegistryRoot::CurrentUser, KeyPath(section), key, defaultValue);
}

std::int32_t SettingsStore::ReadNumberSetting(std::string_view key, std::int32_t defaultValue,
                                              std::string_view section) const
{
    // Reads with an empty default, which does not parse, so that a missing setting falls through
    // to defaultValue.
    return ParseSettingNumber(ReadSetting(key, "", section)).value_or(defaultValue);
}

void SettingsStore::WriteSetting(std::string_view key, std::string_view value, std::string_view section)
{
    WriteRegistryString(m_registry, platform::RegistryRoot::CurrentUser, KeyPath(section), key, value);
}

void SettingsStore::RemoveSetting(std::string_view key, std::string_view section)
{
    DeleteRegistryValue(m_registry, platform::RegistryRoot::CurrentUser, KeyPath(section), key);
}

}  // namespace fyllark::shell
