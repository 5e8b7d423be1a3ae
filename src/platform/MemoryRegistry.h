#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace fyllark::platform {

// Orders names as the registry does: without regard to case. Transparent, so lookups need no copy.
struct IgnoreCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// One key of a registry tree: values in the order they were first set, subkeys in name order.
// Both are indexed by name, so a key with a great many of either stays quick to fill and search.
class RegistryKey {
public:
    using Subkeys = std::map<std::string, std::unique_ptr<RegistryKey>, IgnoreCaseLess>;

    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    // Takes the tree below apart without recursion: a tree read from a file can be deeper than
    // the stack.
    ~RegistryKey();

    std::string name;  // as first written

    RegistryKey* FindSubkey(std::string_view subkeyName) const;
    RegistryKey& SubkeyOrCreate(std::string_view subkeyName);
    RegistryValue* FindValue(std::string_view valueName);
    const RegistryValue* FindValue(std::string_view valueName) const;
    void SetValue(RegistryValue value);
    bool RemoveValue(std::string_view valueName);
    bool RemoveSubkey(std::string_view subkeyName);

    const std::list<RegistryValue>& Values() const { return m_values; }
    // By name, each under the spelling it was first written with.
    const Subkeys& SubkeysInOrder() const { return m_subkeys; }

private:
    std::list<RegistryValue> m_values;
    std::map<std::string, std::list<RegistryValue>::iterator, IgnoreCaseLess> m_valueIndex;
    Subkeys m_subkeys;
};

// A registry tree per root, held in memory. Tests use it directly; the file-backed hives load
// and save one of these.
class MemoryRegistry : public Registry {
public:
    MemoryRegistry();

    std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view keyPath,
                                           std::string_view valueName) const override;
    bool WriteString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                     std::string_view value) override;
    bool DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName) override;
    bool KeyExists(RegistryRoot root, std::string_view keyPath) const override;
    std::vector<RegistryValue> EnumerateValues(RegistryRoot root, std::string_view keyPath) const override;
    std::vector<std::string> EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const override;
    bool ImportRegScript(std::string_view scriptBytes, std::string* error) override;

    // Any value type, for tests and for the .reg import.
    void SetValue(RegistryRoot root, std::string_view keyPath, RegistryValue value);
    // Removes a key with everything below it; false when it did not exist.
    bool DeleteKey(RegistryRoot root, std::string_view keyPath);

    // Takes the whole tree of the root from the other registry, which is left with an empty one.
    void ReplaceRoot(RegistryRoot root, MemoryRegistry& from);

    RegistryKey& Root(RegistryRoot root);
    const RegistryKey& Root(RegistryRoot root) const;

    const RegistryKey* FindKey(RegistryRoot root, std::string_view keyPath) const;
    RegistryKey& KeyOrCreate(RegistryRoot root, std::string_view keyPath);

private:
    std::map<RegistryRoot, std::unique_ptr<RegistryKey>> m_roots;
};

// Splits "A\B\\C" into its non-empty parts.
std::vector<std::string_view> SplitKeyPath(std::string_view keyPath);

}  // namespace fyllark::platform
