/*
 * Presents two registries as one: each read asks whether the key lies in a scope and, if so,
 * combines the source with the own registry, the source winning on equal names. Writes, deletions
 * and imports pass straight to the own registry. A scoped value that the source also names
 * therefore keeps reading as the source has it, whatever is written or deleted here. Both
 * registries are held by reference and must outlive the overlay.
 */
#include "platform/OverlayRegistry.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/TextCase.h"

namespace fyllark::platform {

OverlayRegistry::OverlayRegistry(Registry& own, const Registry& source, std::vector<RegistryScope> scopes)
    : m_own(own), m_source(source), m_scopes(std::move(scopes))
{
}

bool OverlayRegistry::Overlaid(RegistryRoot root, std::string_view keyPath) const
{
    return InAnyScope(m_scopes, root, keyPath);
}

std::optional<RegistryValue> OverlayRegistry::ReadValue(RegistryRoot root, std::string_view keyPath,
                                                        std::string_view valueName) const
{
    if (Overlaid(root, keyPath)) {
        // The fallback works value by value, not key by key: a key present in the source can still
        // have single values filled in from the own registry.
        if (std::optional<RegistryValue> value = m_source.ReadValue(root, keyPath, valueName)) {
            return value;
        }
    }
    return m_own.ReadValue(root, keyPath, valueName);
}

bool OverlayRegistry::WriteString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                                  std::string_view value)
{
    return m_own.WriteString(root, keyPath, valueName, value);
}

bool OverlayRegistry::DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName)
{
    return m_own.DeleteValue(root, keyPath, valueName);
}

bool OverlayRegistry::KeyExists(RegistryRoot root, std::string_view keyPath) const
{
    return (Overlaid(root, keyPath) && m_source.KeyExists(root, keyPath)) || m_own.KeyExists(root, keyPath);
}

std::vector<RegistryValue> OverlayRegistry::EnumerateValues(RegistryRoot root, std::string_view keyPath) const
{
    std::vector<RegistryValue> own = m_own.EnumerateValues(root, keyPath);
    if (!Overlaid(root, keyPath)) {
        return own;
    }
    std::vector<RegistryValue> values = m_source.EnumerateValues(root, keyPath);
    // Names of the source, found without regard to case in one look each, not by a walk of them all.
    std::unordered_set<std::string> named;
    for (const RegistryValue& value : values) {
        // Upper case serves as the common form for comparing, so "Path" in the source hides "PATH"
        // in the own registry. The values returned keep their own spelling.
        named.insert(ToUpper(value.name));
    }
    for (RegistryValue& value : own) {
        if (named.find(ToUpper(value.name)) == named.end()) {
            values.push_back(std::move(value));
        }
    }
    return values;
}

std::vector<std::string> OverlayRegistry::EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const
{
    std::vector<std::string> names = m_own.EnumerateSubkeys(root, keyPath);
    // The source is asked even for a key outside the scopes, because one of its subkeys may lead
    // into one.
    std::vector<std::string> fromSource = m_source.EnumerateSubkeys(root, keyPath);
    if (fromSource.empty()) {
        return names;
    }
    // Whether a subkey of this key leads into a scope is the same for all of them unless a
    // scope's key lies below it.
    const bool overlaid = Overlaid(root, keyPath);
    std::unordered_set<std::string> known;
    for (const std::string& name : names) {
        known.insert(ToUpper(name));
    }
    // Both lists come in name order: the source's alone need no sorting.
    const bool sorted = names.empty();
    bool merged = false;
    for (std::string& name : fromSource) {
        bool leadsIn = overlaid;
        // With a scope at A\B\C, listing A is outside it. The source's subkey B is kept, since the
        // scope's key lies below A\B, while a subkey X with no scope at or below A\X is left out.
        if (!leadsIn) {
            const std::string path = std::string(keyPath) + "\\" + name;
            // A subkey of an outside key counts only when it leads into a scope.
            leadsIn = Overlaid(root, path) || std::any_of(m_scopes.begin(), m_scopes.end(), [&](const auto& s) {
                          return s.root == root && InScope({root, path}, root, s.keyPath);
                      });
        }
        // The insert both tests and records the name, so a key in both registries is listed once,
        // under the own registry's spelling.
        if (leadsIn && known.insert(ToUpper(name)).second) {
            names.push_back(std::move(name));
            merged = true;
        }
    }
    // Source names were appended behind the own ones, so the list needs sorting only if both
    // contributed.
    if (merged && !sorted) {
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            const int order = CompareIgnoreCase(a, b);
            // Names that compare equal without regard to case fall back to an exact comparison,
            // which keeps their order fixed.
            return order != 0 ? order < 0 : a < b;
        });
    }
    return names;
}

bool OverlayRegistry::ImportRegScript(std::string_view scriptBytes, std::string* error)
{
    return m_own.ImportRegScript(scriptBytes, error);
}

std::vector<std::string> OverlayRegistry::Notices() const
{
    // The own registry's notices come first, followed by the source's.
    std::vector<std::string> notices = m_own.Notices();
    for (std::string& notice : m_source.Notices()) {
        notices.push_back(std::move(notice));
    }
    return notices;
}

}  // namespace fyllark::platform
