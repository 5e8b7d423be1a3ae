#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryScope.h"

namespace fyllark::platform {

// The program's own registry with a second, read-only source for some keys. Inside the scopes a
// key reads as the union of both: a value is taken from the source first and from the own
// registry when the source lacks it, and subkeys of either are listed. Outside the scopes, and
// for every write, only the own registry counts, so nothing is ever written into the source.
class OverlayRegistry final : public Registry {
public:
    OverlayRegistry(Registry& own, const Registry& source, std::vector<RegistryScope> scopes);

    std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view keyPath,
                                           std::string_view valueName) const override;
    bool WriteString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                     std::string_view value) override;
    bool DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName) override;
    bool KeyExists(RegistryRoot root, std::string_view keyPath) const override;
    // The source's values in its order, then the own registry's that the source does not name.
    std::vector<RegistryValue> EnumerateValues(RegistryRoot root, std::string_view keyPath) const override;
    // Both lists merged, without regard to case, in name order.
    std::vector<std::string> EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const override;
    bool ImportRegScript(std::string_view scriptBytes, std::string* error) override;
    std::vector<std::string> Notices() const override;

private:
    bool Overlaid(RegistryRoot root, std::string_view keyPath) const;

    Registry& m_own;
    const Registry& m_source;
    std::vector<RegistryScope> m_scopes;
};

}  // namespace fyllark::platform
