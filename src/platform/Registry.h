#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fyllark::platform {

enum class RegistryRoot {
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    Users,
    CurrentConfig,
};

// "HKEY_CURRENT_USER" / "HKCU" and so on; nullopt for an unknown name.
std::optional<RegistryRoot> ParseRegistryRoot(std::string_view name);
std::string_view RegistryRootName(RegistryRoot root);

enum class RegistryType {
    String,        // REG_SZ
    ExpandString,  // REG_EXPAND_SZ
    Dword,         // REG_DWORD
    Qword,         // REG_QWORD
    Binary,        // REG_BINARY
    MultiString,   // REG_MULTI_SZ
    Other,         // any other hex(n) type; rawType tells which
};

std::string_view RegistryTypeName(RegistryType type);

// One value of a key. Texts are UTF-8; which member is meaningful depends on type.
struct RegistryValue {
    std::string name;  // "" is the key's default value
    RegistryType type = RegistryType::String;
    std::uint32_t rawType = 1;         // the Windows type number (REG_SZ = 1, ...)
    std::string text;                  // String, ExpandString
    std::vector<std::string> strings;  // MultiString
    std::uint64_t number = 0;          // Dword, Qword
    std::vector<std::uint8_t> bytes;   // Binary, Other
};

// Key paths use "\" between their parts; paths and value names compare without regard to case.
class Registry {
public:
    virtual ~Registry() = default;

    virtual std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view keyPath,
                                                   std::string_view valueName) const = 0;
    // Creates the key and its missing parents. False when the store could not be written.
    virtual bool WriteString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                             std::string_view value) = 0;
    // A missing key or value is not an error (returns true).
    virtual bool DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName) = 0;
    virtual bool KeyExists(RegistryRoot root, std::string_view keyPath) const = 0;
    // Values in the order the store holds them.
    virtual std::vector<RegistryValue> EnumerateValues(RegistryRoot root, std::string_view keyPath) const = 0;
    // Names of the direct subkeys, ordered without regard to case.
    virtual std::vector<std::string> EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const = 0;
    // Applies a whole registry script (as Windows' registry editor writes it), HKEY_LOCAL_MACHINE
    // included. A script that does not parse changes nothing. False, with the reason in error
    // (when given), when the script does not parse or the store could not be written; the reason
    // ends by saying what was imported all the same ("Nothing was imported.").
    virtual bool ImportRegScript(std::string_view scriptBytes, std::string* error) = 0;
    // What the user should be told about the store itself (a damaged file, say), one sentence
    // each, oldest first. Stores that cannot be damaged have nothing to tell.
    virtual std::vector<std::string> Notices() const { return {}; }
};

}  // namespace fyllark::platform
