/*
 * Maps registry roots to and from their names, and value types to their REG_ names. Both root
 * functions search the same table, which accepts the long or short form in either case on input
 * but gives only the long form on output.
 */
#include "platform/Registry.h"

#include <array>
#include <utility>

#include "platform/TextCase.h"

namespace fyllark::platform {

namespace {

struct RootName {
    RegistryRoot root;
    std::string_view longName;
    std::string_view shortName;
};

// The array size is fixed, so a new root needs a row here and a larger count.
constexpr std::array<RootName, 5> kRootNames = {{
    {RegistryRoot::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegistryRoot::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegistryRoot::Users, "HKEY_USERS", "HKU"},
    {RegistryRoot::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
}};

}  // namespace

std::optional<RegistryRoot> ParseRegistryRoot(std::string_view name)
{
    for (const auto& entry : kRootNames) {
        if (EqualsIgnoreCase(name, entry.longName) || EqualsIgnoreCase(name, entry.shortName)) {
            return entry.root;
        }
    }
    return std::nullopt;
}

std::string_view RegistryRootName(RegistryRoot root)
{
    for (const auto& entry : kRootNames) {
        if (entry.root == root) {
            return entry.longName;
        }
    }
    // Reached only for a root that has no row in the table.
    return {};
}

std::string_view RegistryTypeName(RegistryType type)
{
    switch (type) {
    case RegistryType::String: return "REG_SZ";
    case RegistryType::ExpandString: return "REG_EXPAND_SZ";
    case RegistryType::Dword: return "REG_DWORD";
    case RegistryType::Qword: return "REG_QWORD";
    case RegistryType::Binary: return "REG_BINARY";
    case RegistryType::MultiString: return "REG_MULTI_SZ";
    case RegistryType::Other: return "REG_OTHER";
    }
    // Reached only for a number outside the enumerators; with no default label, compilers can warn
    // when a new type lacks a case.
    return "REG_OTHER";
}

}  // namespace fyllark::platform
