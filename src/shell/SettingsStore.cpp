#include "shell/SettingsStore.h"

#include "shell/SettingKeys.h"

namespace fyllark::shell {

std::string ReadRegistryString(const platform::Registry& registry, platform::RegistryRoot root,
                               std::string_view keyPath, std::string_view valueName, std::string_view defaultValue)
{
    std::string result;
    if (const auto value = registry.ReadValue(root, keyPath, valueName)) {
        // Only a plain string counts; an expand string or a number reads as the default.
        if (value->type == platform::RegistryType::String) {
            result = value->text.substr(0, value->text.find('\0'));
        }
    }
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

SettingsStore::SettingsStore(platform::Registry& registry) : m_registry(registry)
{
}

std::string SettingsStore::KeyPath(std::string_view section)
{
    std::string path = "Software\\";
    path += settings::kCompanyName;
    path += '\\';
    path += settings::kProductName;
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

void SettingsStore::WriteSetting(std::string_view key, std::string_view value, std::string_view section)
{
    WriteRegistryString(m_registry, platform::RegistryRoot::CurrentUser, KeyPath(section), key, value);
}

void SettingsStore::RemoveSetting(std::string_view key, std::string_view section)
{
    DeleteRegistryValue(m_registry, platform::RegistryRoot::CurrentUser, KeyPath(section), key);
}

}  // namespace fyllark::shell
