#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileIdentity.h"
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
inline constexpr std::uintmax_t kMaxWineHiveMegabytes = 256;
inline constexpr std::uintmax_t kMaxWineHiveBytes = kMaxWineHiveMegabytes * 1024 * 1024;

// How long one look at a registry file holds: reads within it take the tree as it was.
inline constexpr std::chrono::milliseconds kWineHiveLookInterval{50};

// What the user is told of a prefix whose registry cannot be read: the start, the file or
// folder, the middle, why, the end.
inline constexpr std::string_view kWineHiveNoticeStart = "Wines registerfil ";
inline constexpr std::string_view kWineHiveDamagedMiddle = " är skadad (";
inline constexpr std::string_view kWineHiveUnreadableMiddle = " kan inte läsas (";
inline constexpr std::string_view kWineHiveNoticeEnd = "); KRETSDOK:s värden i den läses som tomma.";
inline constexpr std::string_view kWinePrefixNoticeStart = "Wine-prefixet ";
inline constexpr std::string_view kWinePrefixNoticeEnd = "); KRETSDOK:s värden i det läses som tomma.";
// Why a file is damaged.
inline constexpr std::string_view kWineHiveEmptyText = "filen är tom";
inline constexpr std::string_view kWineHiveCutShortText = "filen slutar mitt i en rad";
inline constexpr std::string_view kWineHiveNotWinesText = "första raden är inte \"WINE REGISTRY Version 2\"";
inline constexpr std::string_view kWineHiveLineText = "rad ";
inline constexpr std::string_view kWineHiveTooDeepText = ": en nyckel i fler nivåer än ";
inline constexpr std::string_view kWineHiveTooLargeText = "filen är större än ";
inline constexpr std::string_view kMegabyteUnit = " MB";
inline constexpr std::string_view kFolderText = "det är en mapp";

struct WineHiveParse {
    bool valid = false;  // false: not a Wine registry file; nothing was read
    std::string arch;    // "win32" or "win64" from the "#arch=" line; empty when absent
    std::string damage;  // why the file cannot be taken as it stands (the tree is then to be dropped)
};

// Reads one of Wine's registry files into the root of the registry. Keys are taken only when
// they lie in one of the scopes (all keys when there are none). Lines Wine would not read
// either (a value before any key, unknown data) are passed over, as Wine does. A file that is
// empty, not Wine's, cut short in a line or holding a key deeper than kMaxRegKeyDepth is damaged.
WineHiveParse ParseWineHive(std::string_view bytes, RegistryRoot root, const std::vector<RegistryScope>& scopes,
                            MemoryRegistry& into);

// A Wine prefix's registry, read only: HKEY_LOCAL_MACHINE from system.reg, HKEY_CURRENT_USER
// from user.reg. Only keys inside the scopes are kept. A file is read again when it changes (it is
// looked at once per kWineHiveLookInterval), so a running program sees what Wine wrote since.
// HKEY_LOCAL_MACHINE\Software\X is read as a 32-bit program sees it: from Software\Wow6432Node\X when that key is there
// (a 64-bit prefix), else from Software\X (a 32-bit prefix). Nothing is ever written.
class WineRegistry final : public Registry {
public:
    using NoticeSink = std::function<void(const std::string&)>;

    // A file or the prefix that cannot be read is told once, to the sink and in Notices().
    WineRegistry(std::filesystem::path prefix, std::vector<RegistryScope> scopes, NoticeSink sink = {});

    std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view keyPath,
                                           std::string_view valueName) const override;
    bool WriteString(RegistryRoot, std::string_view, std::string_view, std::string_view) override { return false; }
    bool DeleteValue(RegistryRoot, std::string_view, std::string_view) override { return false; }
    bool KeyExists(RegistryRoot root, std::string_view keyPath) const override;
    std::vector<RegistryValue> EnumerateValues(RegistryRoot root, std::string_view keyPath) const override;
    std::vector<std::string> EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const override;
    bool ImportRegScript(std::string_view scriptBytes, std::string* error) override;

    const std::filesystem::path& Prefix() const { return m_prefix; }
    std::vector<std::string> Notices() const override;

private:
    struct Hive {
        std::filesystem::path file;
        std::optional<FileIdentity> identity;  // of the file the tree was read from
        std::optional<std::chrono::steady_clock::time_point> lookedAt;
        std::shared_ptr<const MemoryRegistry> tree;
    };

    struct FoundKey {
        std::shared_ptr<const MemoryRegistry> tree;  // holds the key
        const RegistryKey* key = nullptr;
    };
    struct LastFound {
        std::shared_ptr<const MemoryRegistry> tree;
        RegistryRoot root = RegistryRoot::LocalMachine;
        std::string path;
        const RegistryKey* key = nullptr;
    };

    // The key as a 32-bit program sees it in the current tree; null when there is none.
    FoundKey Find(RegistryRoot root, std::string_view keyPath) const;
    // The current tree of the root's file, read again when the file changed.
    std::shared_ptr<const MemoryRegistry> Tree(RegistryRoot root) const;
    // The key path as the tree holds it (the 32-bit view applied).
    std::string ViewPath(const MemoryRegistry& tree, RegistryRoot root, std::string_view keyPath) const;
    // Reads the file into a fresh tree; a file that cannot be taken is told of and gives none.
    std::shared_ptr<const MemoryRegistry> Load(const Hive& hive, RegistryRoot root, std::uintmax_t size) const;
    void Tell(const std::string& about, std::string text) const;

    std::filesystem::path m_prefix;
    std::vector<RegistryScope> m_scopes;
    mutable std::mutex m_mutex;
    mutable Hive m_machine;
    mutable Hive m_user;
    mutable LastFound m_lastFound;
    NoticeSink m_sink;
    mutable std::vector<std::string> m_notices;
    mutable std::set<std::string> m_told;
};

}  // namespace fyllark::platform
