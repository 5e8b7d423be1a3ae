#include "platform/MemoryRegistry.h"

#include <algorithm>

#include "platform/RegFile.h"
#include "platform/TextCase.h"

namespace fyllark::platform {

std::vector<std::string_view> SplitKeyPath(std::string_view keyPath)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= keyPath.size()) {
        const std::size_t end = keyPath.find('\\', start);
        const std::string_view part =
            keyPath.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

RegistryKey* RegistryKey::FindSubkey(std::string_view subkeyName) const
{
    for (const auto& key : subkeys) {
        if (EqualsIgnoreCase(key->name, subkeyName)) {
            return key.get();
        }
    }
    return nullptr;
}

RegistryKey& RegistryKey::SubkeyOrCreate(std::string_view subkeyName)
{
    if (RegistryKey* existing = FindSubkey(subkeyName)) {
        return *existing;
    }
    auto key = std::make_unique<RegistryKey>();
    key->name = std::string(subkeyName);
    subkeys.push_back(std::move(key));
    return *subkeys.back();
}

RegistryValue* RegistryKey::FindValue(std::string_view valueName)
{
    for (auto& value : values) {
        if (EqualsIgnoreCase(value.name, valueName)) {
            return &value;
        }
    }
    return nullptr;
}

const RegistryValue* RegistryKey::FindValue(std::string_view valueName) const
{
    return const_cast<RegistryKey*>(this)->FindValue(valueName);
}

void RegistryKey::SetValue(RegistryValue value)
{
    if (RegistryValue* existing = FindValue(value.name)) {
        // Keep the stored spelling of the name, as Windows does.
        value.name = existing->name;
        *existing = std::move(value);
        return;
    }
    values.push_back(std::move(value));
}

bool RegistryKey::RemoveValue(std::string_view valueName)
{
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const RegistryValue& v) { return EqualsIgnoreCase(v.name, valueName); });
    if (it == values.end()) {
        return false;
    }
    values.erase(it);
    return true;
}

bool RegistryKey::RemoveSubkey(std::string_view subkeyName)
{
    const auto it = std::find_if(subkeys.begin(), subkeys.end(), [&](const std::unique_ptr<RegistryKey>& k) {
        return EqualsIgnoreCase(k->name, subkeyName);
    });
    if (it == subkeys.end()) {
        return false;
    }
    subkeys.erase(it);
    return true;
}

MemoryRegistry::MemoryRegistry()
{
    for (const RegistryRoot root : {RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser, RegistryRoot::LocalMachine,
                                    RegistryRoot::Users, RegistryRoot::CurrentConfig}) {
        auto key = std::make_unique<RegistryKey>();
        key->name = std::string(RegistryRootName(root));
        m_roots.emplace(root, std::move(key));
    }
}

RegistryKey& MemoryRegistry::Root(RegistryRoot root)
{
    return *m_roots.at(root);
}

const RegistryKey& MemoryRegistry::Root(RegistryRoot root) const
{
    return *m_roots.at(root);
}

const RegistryKey* MemoryRegistry::FindKey(RegistryRoot root, std::string_view keyPath) const
{
    const RegistryKey* key = &Root(root);
    for (const std::string_view part : SplitKeyPath(keyPath)) {
        key = key->FindSubkey(part);
        if (key == nullptr) {
            return nullptr;
        }
    }
    return key;
}

RegistryKey& MemoryRegistry::KeyOrCreate(RegistryRoot root, std::string_view keyPath)
{
    RegistryKey* key = &Root(root);
    for (const std::string_view part : SplitKeyPath(keyPath)) {
        key = &key->SubkeyOrCreate(part);
    }
    return *key;
}

std::optional<RegistryValue> MemoryRegistry::ReadValue(RegistryRoot root, std::string_view keyPath,
                                                       std::string_view valueName) const
{
    const RegistryKey* key = FindKey(root, keyPath);
    if (key == nullptr) {
        return std::nullopt;
    }
    const RegistryValue* value = key->FindValue(valueName);
    if (value == nullptr) {
        return std::nullopt;
    }
    return *value;
}

bool MemoryRegistry::WriteString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                                 std::string_view value)
{
    RegistryValue v;
    v.name = std::string(valueName);
    v.type = RegistryType::String;
    v.rawType = 1;
    v.text = std::string(value);
    SetValue(root, keyPath, std::move(v));
    return true;
}

bool MemoryRegistry::DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName)
{
    const RegistryKey* key = FindKey(root, keyPath);
    if (key != nullptr) {
        const_cast<RegistryKey*>(key)->RemoveValue(valueName);
    }
    return true;
}

bool MemoryRegistry::KeyExists(RegistryRoot root, std::string_view keyPath) const
{
    return FindKey(root, keyPath) != nullptr;
}

std::vector<RegistryValue> MemoryRegistry::EnumerateValues(RegistryRoot root, std::string_view keyPath) const
{
    const RegistryKey* key = FindKey(root, keyPath);
    return key == nullptr ? std::vector<RegistryValue>{} : key->values;
}

std::vector<std::string> MemoryRegistry::EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const
{
    std::vector<std::string> names;
    if (const RegistryKey* key = FindKey(root, keyPath)) {
        for (const auto& sub : key->subkeys) {
            names.push_back(sub->name);
        }
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareIgnoreCase(a, b) < 0; });
    return names;
}

bool MemoryRegistry::ImportRegScript(std::string_view scriptBytes, std::string* error)
{
    const RegParseResult parsed = ParseRegScript(scriptBytes);
    if (parsed.error) {
        if (error != nullptr) {
            *error = DescribeRegFileError(*parsed.error);
        }
        return false;
    }
    ApplyRegScript(parsed.script, *this);
    return true;
}

void MemoryRegistry::SetValue(RegistryRoot root, std::string_view keyPath, RegistryValue value)
{
    KeyOrCreate(root, keyPath).SetValue(std::move(value));
}

bool MemoryRegistry::DeleteKey(RegistryRoot root, std::string_view keyPath)
{
    const auto parts = SplitKeyPath(keyPath);
    if (parts.empty()) {
        return false;
    }
    RegistryKey* parent = &Root(root);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        parent = parent->FindSubkey(parts[i]);
        if (parent == nullptr) {
            return false;
        }
    }
    return parent->RemoveSubkey(parts.back());
}

}  // namespace fyllark::platform
