#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace fyllark::shell {

// Registry primitives on any root and key. None of them reports a failure.
std::string ReadRegistryString(const platform::Registry& registry, platform::RegistryRoot root,
                               std::string_view keyPath, std::string_view valueName, std::string_view defaultValue);
void WriteRegistryString(platform::Registry& registry, platform::RegistryRoot root, std::string_view keyPath,
                         std::string_view valueName, std::string_view value);
void DeleteRegistryValue(platform::Registry& registry, platform::RegistryRoot root, std::string_view keyPath,
                         std::string_view valueName);

// The whole number a stored text reads as: optional blanks around, an optional sign, digits and
// an optional fraction after "." or "," (rounded, halves to the even neighbour). nullopt for any
// other text and for numbers beyond 32 bits. Such texts only get there by editing the registry
// by hand; readers take them as their default.
std::optional<std::int32_t> ParseSettingNumber(std::string_view text);

// The program's own settings: string values under HKEY_CURRENT_USER\Software\KVIB\Fyllark,
// directly (empty section) or in a subkey named by the section. No cache: every call goes to
// the registry.
class SettingsStore {
public:
    explicit SettingsStore(platform::Registry& registry);

    std::string ReadSetting(std::string_view key, std::string_view defaultValue, std::string_view section = {}) const;
    // The setting as a whole number; the default when it is missing, empty or not a number.
    std::int32_t ReadNumberSetting(std::string_view key, std::int32_t defaultValue,
                                   std::string_view section = {}) const;
    void WriteSetting(std::string_view key, std::string_view value, std::string_view section = {});
    void RemoveSetting(std::string_view key, std::string_view section = {});

    // The key path a setting lives under.
    static std::string KeyPath(std::string_view section);

    platform::Registry& Registry() const { return m_registry; }

private:
    platform::Registry& m_registry;
};

}  // namespace fyllark::shell
