#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MemoryRegistry.h"
#include "platform/Registry.h"
#include "platform/RegistryScope.h"

namespace fyllark::platform {

// The first line of the files in which Wine keeps a prefix's registry.
inline constexpr std::string_view kWineRegistryHeader = "WINE REGISTRY Version 2";
inline constexpr std::string_view kWineMachineHive = "system.reg";
inline constexpr std::string_view kWineUserHive = "user.reg";
// Where a 64-bit prefix keeps what 32-bit programs see of HKEY_LOCAL_MACHINE\Software.
inline constexpr std::string_view kWow6432Node = "Wow6432Node";
// Larger files are not read (a prefix's system.reg is a few megabytes).
inline constexpr std::uintmax_t kMaxWineHiveBytes = std::uintmax_t{256} * 1024 * 1024;

struct WineHiveParse {
    bool valid = false;  // false: not a Wine registry file; nothing was read
    std::string arch;    // "win32" or "win64" from the "#arch=" line; empty when absent
};

// Reads one of Wine's registry files into the root of the registry. Keys are taken only when
// they lie in one of the scopes (all keys when there are none). Lines Wine would not read
// either (a value before any key, unknown data) are passed over, as Wine does.
WineHiveParse ParseWineHive(std::string_view bytes, RegistryRoot root, const std::vector<RegistryScope>& scopes,
                            MemoryRegistry& into);

// A Wine prefix's registry, read only: HKEY_LOCAL_MACHINE from system.reg, HKEY_CURRENT_USER
// from user.reg. Only keys inside the scopes are kept. A file is read again when its time or size
// changes, so a running program sees what Wine wrote since. HKEY_LOCAL_MACHINE\Software\X is
// read as a 32-bit program sees it: from Software\Wow6432Node\X when that key is there (a 64-bit
// prefix), else from Software\X (a 32-bit prefix). Nothing is ever written.
class WineRegistry final : public Registry {
public:
    WineRegistry(std::filesystem::path prefix, std::vector<RegistryScope> scopes);

    std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view keyPath,
                                           std::string_view valueName) const override;
    bool WriteString(RegistryRoot, std::string_view, std::string_view, std::string_view) override { return false; }
    bool DeleteValue(RegistryRoot, std::string_view, std::string_view) override { return false; }
    bool KeyExists(RegistryRoot root, std::string_view keyPath) const override;
    std::vector<RegistryValue> EnumerateValues(RegistryRoot root, std::string_view keyPath) const override;
    std::vector<std::string> EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const override;
    bool ImportRegScript(std::string_view scriptBytes, std::string* error) override;

    const std::filesystem::path& Prefix() const { return m_prefix; }

private:
    struct Hive {
        std::filesystem::path file;
        std::optional<std::filesystem::file_time_type> time;
        std::uintmax_t size = 0;
        std::shared_ptr<const MemoryRegistry> tree;
    };

    // The current tree of the root's file, read again when the file changed.
    std::shared_ptr<const MemoryRegistry> Tree(RegistryRoot root) const;
    // The key path as the tree holds it (the 32-bit view applied).
    std::string ViewPath(const MemoryRegistry& tree, RegistryRoot root, std::string_view keyPath) const;

    std::filesystem::path m_prefix;
    std::vector<RegistryScope> m_scopes;
    mutable std::mutex m_mutex;
    mutable Hive m_machine;
    mutable Hive m_user;
};

}  // namespace fyllark::platform
