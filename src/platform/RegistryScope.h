#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace fyllark::platform {

// A key and everything below it.
struct RegistryScope {
    RegistryRoot root = RegistryRoot::LocalMachine;
    std::string keyPath;  // "" is the whole root
};

// True when the key lies in the scope: the scope's key itself or a key below it (names compare
// without regard to case; doubled or outer "\" do not count).
bool InScope(const RegistryScope& scope, RegistryRoot root, std::string_view keyPath);
bool InAnyScope(const std::vector<RegistryScope>& scopes, RegistryRoot root, std::string_view keyPath);

}  // namespace fyllark::platform
