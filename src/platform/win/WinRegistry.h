#pragma once

#ifdef _WIN32

#include "platform/Registry.h"

namespace fyllark::platform {

// The Windows registry through the Win32 API. HKEY_LOCAL_MACHINE is always used in its 32-bit
// view, as KRETSDOK, a 32-bit program, sees it. As with the file hives, the program's own writes
// never go to HKEY_LOCAL_MACHINE; only ImportRegScript writes there (and needs the rights to).
class WinRegistry final : public Registry {
public:
    std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view keyPath,
                                           std::string_view valueName) const override;
    bool WriteString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                     std::string_view value) override;
    bool DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName) override;
    bool KeyExists(RegistryRoot root, std::string_view keyPath) const override;
    std::vector<RegistryValue> EnumerateValues(RegistryRoot root, std::string_view keyPath) const override;
    std::vector<std::string> EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const override;
    // Applies the operations one by one; the registry has no transaction across keys, so a
    // failure part-way leaves what was applied before it.
    bool ImportRegScript(std::string_view scriptBytes, std::string* error) override;
};

}  // namespace fyllark::platform

#endif  // _WIN32
