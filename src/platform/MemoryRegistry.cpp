/*
 * Keeps registry trees in memory and finds keys by walking a backslash-separated path from one of
 * the fixed roots, ignoring case. Reads go through FindKey, which creates nothing, while writes go
 * through KeyOrCreate, which fills in missing keys on the way. Within a key, a list holds the
 * values in order and a map of list iterators finds them by name, so the two must change together.
 * An import parses the whole script before it touches a tree.
 */
#include "platform/MemoryRegistry.h"

#include <iterator>
#include <utility>

#include "platform/RegFile.h"
#include "platform/TextCase.h"

namespace fyllark::platform {

std::vector<std::string_view> SplitKeyPath(std::string_view keyPath)
{
    // The parts are views into keyPath, so they are valid only as long as the caller's text is.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= keyPath.size()) {
        const std::size_t end = keyPath.find('\\', start);
        const std::string_view part =
            keyPath.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Empty parts are dropped, so doubled, leading and trailing backslashes do not matter: in
        // "A\B\\C" the third search starts at 4 and ends at 4, adds nothing, and the next one
        // yields "C".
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

bool IgnoreCaseLess::operator()(std::string_view a, std::string_view b) const
{
    return CompareIgnoreCase(a, b) < 0;
}

RegistryKey::~RegistryKey()
{
    // Keys still to be destroyed wait in this heap list instead of on the call stack.
    std::vector<std::unique_ptr<RegistryKey>> pending;
    const auto detach = [&pending](Subkeys& subkeys) {
        for (auto& entry : subkeys) {
            pending.push_back(std::move(entry.second));
        }
        subkeys.clear();
    };
    detach(m_subkeys);
    while (!pending.empty()) {
        const std::unique_ptr<RegistryKey> key = std::move(pending.back());
        pending.pop_back();
        // The children move to the list before key goes out of scope, so its own destructor finds
        // no subkeys and the nesting stays one level deep however deep the tree is.
        detach(key->m_subkeys);
    }
}

RegistryKey* RegistryKey::FindSubkey(std::string_view subkeyName) const
{
    const auto it = m_subkeys.find(subkeyName);
    return it == m_subkeys.end() ? nullptr : it->second.get();
}

RegistryKey& RegistryKey::SubkeyOrCreate(std::string_view subkeyName)
{
    auto it = m_subkeys.find(subkeyName);
    if (it == m_subkeys.end()) {
        auto key = std::make_unique<RegistryKey>();
        key->name = std::string(subkeyName);
        // The map key is copied from the name inside the heap object, which stays where it is when
        // the pointer moves. Later inserts do not move the key either, so returned references last
        // until it is removed.
        it = m_subkeys.emplace(key->name, std::move(key)).first;
    }
    return *it->second;
}

RegistryValue* RegistryKey::FindValue(std::string_view valueName)
{
    const auto it = m_valueIndex.find(valueName);
    return it == m_valueIndex.end() ? nullptr : &*it->second;
}

const RegistryValue* RegistryKey::FindValue(std::string_view valueName) const
{
    const auto it = m_valueIndex.find(valueName);
    return it == m_valueIndex.end() ? nullptr : &*it->second;
}

void RegistryKey::SetValue(RegistryValue value)
{
    // lower_bound gives the first name not less than the new one. If the new name is not less than
    // that one either, the two are equal without regard to case; otherwise the position serves as
    // the insertion hint.
    const auto at = m_valueIndex.lower_bound(value.name);
    if (at != m_valueIndex.end() && !m_valueIndex.key_comp()(value.name, at->first)) {
        // Keep the stored spelling of the name, as Windows does.
        value.name = at->second->name;
        *at->second = std::move(value);
        return;
    }
    // An overwritten value keeps its place in the list, and only a new name goes to the end. List
    // iterators survive other inserts and erases, which is why the index can store them.
    m_values.push_back(std::move(value));
    // The name is read from the stored element because value has already been moved from.
    m_valueIndex.emplace_hint(at, m_values.back().name, std::prev(m_values.end()));
}

bool RegistryKey::RemoveValue(std::string_view valueName)
{
    const auto it = m_valueIndex.find(valueName);
    if (it == m_valueIndex.end()) {
        return false;
    }
    // The list element goes first, since the index entry holds the iterator needed to erase it.
    m_values.erase(it->second);
    m_valueIndex.erase(it);
    return true;
}

bool RegistryKey::RemoveSubkey(std::string_view subkeyName)
{
    const auto it = m_subkeys.find(subkeyName);
    if (it == m_subkeys.end()) {
        return false;
    }
    // Erasing the entry destroys the whole subtree, so pointers to keys or values below it become
    // invalid.
    m_subkeys.erase(it);
    return true;
}

MemoryRegistry::MemoryRegistry()
{
    // Every root listed here exists from the start, so Root can use at() and path walks always
    // have a key to begin from.
    for (const RegistryRoot root : {RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser, RegistryRoot::LocalMachine,
                                    RegistryRoot::Users, RegistryRoot::CurrentConfig}) {
        auto key = std::make_unique<RegistryKey>();
        key->name = std::string(RegistryRootName(root));
        m_roots.emplace(root, std::move(key));
    }
}

void MemoryRegistry::ReplaceRoot(RegistryRoot root, MemoryRegistry& from)
{
    // Replacing a root with itself would otherwise swap nothing and then put an empty tree in its
    // place.
    if (&from != this) {
        std::swap(m_roots.at(root), from.m_roots.at(root));
        auto fresh = std::make_unique<RegistryKey>();
        // After the swap the other registry holds this one's old root, whose name the fresh key
        // takes over before the old tree is destroyed.
        fresh->name = from.m_roots.at(root)->name;
        from.m_roots.at(root) = std::move(fresh);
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
    // Part by part as SplitKeyPath cuts them, without a list: every read of a walk comes here.
    const RegistryKey* key = &Root(root);
    std::size_t start = 0;
    // An empty path returns the root itself, and a missing part ends the walk with null. For "A\"
    // the end is 1, start becomes 2, the size of the path, and the result is "A".
    while (key != nullptr && start < keyPath.size()) {
        std::size_t end = keyPath.find('\\', start);
        if (end == std::string_view::npos) {
            end = keyPath.size();
        }
        if (end > start) {
            key = key->FindSubkey(keyPath.substr(start, end - start));
        }
        start = end + 1;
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
    // A missing key and a missing value both give nullopt, so a caller who must tell them apart
    // needs KeyExists as well.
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
        // FindKey is used rather than KeyOrCreate so that deleting never creates keys. An absent
        // key or value still counts as success.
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
    if (key == nullptr) {
        return {};
    }
    return {key->Values().begin(), key->Values().end()};
}

std::vector<std::string> MemoryRegistry::EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const
{
    std::vector<std::string> names;
    if (const RegistryKey* key = FindKey(root, keyPath)) {
        names.reserve(key->SubkeysInOrder().size());
        for (const auto& [subkeyName, sub] : key->SubkeysInOrder()) {
            names.push_back(sub->name);
        }
    }
    return names;
}

bool MemoryRegistry::ImportRegScript(std::string_view scriptBytes, std::string* error)
{
    // A script that fails to parse returns before anything is applied, so the trees stay as they
    // were. The caller may pass null for error to skip the message.
    const RegParseResult parsed = ParseRegScript(scriptBytes);
    if (parsed.error) {
        if (error != nullptr) {
            *error = DescribeImportFailure(DescribeRegFileError(*parsed.error));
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
    // A path without any parts names the root, which cannot be deleted.
    if (parts.empty()) {
        return false;
    }
    RegistryKey* parent = &Root(root);
    // Stops one part early to reach the parent: for "A\B\C" it walks A and B, and C is then
    // removed from B. A missing part on the way means there is nothing to delete.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        parent = parent->FindSubkey(parts[i]);
        if (parent == nullptr) {
            return false;
        }
    }
    return parent->RemoveSubkey(parts.back());
}

}  // namespace fyllark::platform
